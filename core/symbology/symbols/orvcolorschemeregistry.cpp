/*
 * Keeps lists of shared colour schemes, among them the application's list, which is built on first
 * use. A raw pointer enters through addColorScheme(), where shareOf() gives it one reference count
 * for all registries, and populateFromInstance() copies such shares. Removal moves a share to a
 * process-wide list, so raw pointers handed out by schemes() outlive it. The mutexes guard the
 * global data, not a registry's own mSchemes.
 */
#include "symbology/symbols/orvcolorschemeregistry.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace
{
  QMutex sInstanceMutex;
  OrvColorSchemeRegistry *sInstance = nullptr;

  // Schemes removed from a registry: somebody may still refer to them. Kept
  // for the whole run and never destroyed: a scheme written in Python must
  // not be deleted after the interpreter has gone.
  QMutex sRetiredMutex;
  QList<QSharedPointer<OrvColorScheme>> *sRetired = new QList<QSharedPointer<OrvColorScheme>>();

  // Every scheme some registry holds, so that a scheme given to a second
  // registry joins the share of the first instead of getting an owner of
  // its own.
  QMutex sSharedMutex;
  // Weak pointers, so the table itself keeps no scheme alive; the deleter made in shareOf() takes
  // the entry out.
  QHash<OrvColorScheme *, QWeakPointer<OrvColorScheme>> *sShared = new QHash<OrvColorScheme *, QWeakPointer<OrvColorScheme>>();

  QSharedPointer<OrvColorScheme> shareOf( OrvColorScheme *scheme )
  {
    QMutexLocker locker( &sSharedMutex );
    if ( QSharedPointer<OrvColorScheme> existing = sShared->value( scheme ).toStrongRef() )
      return existing;
    // The entry goes before the object does, since a later scheme may be allocated at the same
    // address. The inner block ends the lock before the delete, because a scheme's destructor may
    // run code that comes back here and the mutex is not recursive.
    QSharedPointer<OrvColorScheme> shared( scheme, []( OrvColorScheme *s ) {
      {
        QMutexLocker l( &sSharedMutex );
        sShared->remove( s );
      }
      delete s;
    } );
    sShared->insert( scheme, shared.toWeakRef() );
    return shared;
  }
}

OrvColorSchemeRegistry *OrvColorSchemeRegistry::instance()
{
  QMutexLocker locker( &sInstanceMutex );
  if ( !sInstance )
  {
    sInstance = new OrvColorSchemeRegistry();
    // Both calls run with sInstanceMutex held, so nothing they reach may call instance(): it would
    // wait for itself.
    sInstance->addDefaultSchemes();
    sInstance->addUserSchemes();
  }
  return sInstance;
}

void OrvColorSchemeRegistry::populateFromInstance()
{
  OrvColorSchemeRegistry *app = instance();
  if ( app == this )
    return;
  for ( const QSharedPointer<OrvColorScheme> &scheme : qAsConst( app->mSchemes ) )
  {
    bool held = false;
    for ( const QSharedPointer<OrvColorScheme> &mine : qAsConst( mSchemes ) )
      held = held || mine == scheme;
    if ( !held )
      mSchemes << scheme;
  }
}

void OrvColorSchemeRegistry::addDefaultSchemes()
{
  addColorScheme( new OrvRecentColorScheme() );
  addColorScheme( new OrvCustomColorScheme() );
  addColorScheme( new OrvProjectColorScheme() );
}

void OrvColorSchemeRegistry::addUserSchemes()
{
  const QDir dir( OrvUserColorScheme::palettesDir() );
  if ( !dir.exists() )
    return;
  const QStringList files = dir.entryList( { QStringLiteral( "*.gpl" ) }, QDir::Files | QDir::Readable, QDir::Name );
  for ( const QString &file : files )
    addColorScheme( new OrvUserColorScheme( file ) );
}

void OrvColorSchemeRegistry::addColorScheme( OrvColorScheme *scheme )
{
  if ( !scheme )
    return;
  for ( const QSharedPointer<OrvColorScheme> &mine : qAsConst( mSchemes ) )
    if ( mine.data() == scheme )
      return;
  // From here the registries own the scheme, and the caller must not delete it.
  mSchemes << shareOf( scheme );
}

bool OrvColorSchemeRegistry::removeColorScheme( OrvColorScheme *scheme )
{
  for ( int i = 0; i < mSchemes.size(); ++i )
  {
    if ( mSchemes.at( i ).data() != scheme )
      continue;
    {
      // The retired list takes its share before removeAt() drops this one, so the count cannot
      // fall to zero in between.
      QMutexLocker locker( &sRetiredMutex );
      *sRetired << mSchemes.at( i );
    }
    mSchemes.removeAt( i );
    return true;
  }
  return false;
}

QList<OrvColorScheme *> OrvColorSchemeRegistry::schemes() const
{
  QList<OrvColorScheme *> list;
  for ( const QSharedPointer<OrvColorScheme> &s : mSchemes )
    list << s.data();
  return list;
}

QList<OrvColorScheme *> OrvColorSchemeRegistry::schemes( OrvColorScheme::SchemeFlag flag ) const
{
  QList<OrvColorScheme *> list;
  for ( const QSharedPointer<OrvColorScheme> &s : mSchemes )
    if ( s->flags().testFlag( flag ) )
      list << s.data();
  return list;
}
