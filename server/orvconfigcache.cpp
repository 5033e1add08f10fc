#include "server/orvconfigcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "server/orvserverprojectparser.h"
#include "server/orvwcsprojectparser.h"
#include "server/orvwfsprojectparser.h"
#include "server/orvwmsprojectparser.h"

struct OrvConfigCache::Entry
{
  QDomDocument doc;
  QDateTime modified;
  qint64 size = -1;
  bool loaded = false;
  bool valid = false;
  QString error;
  //! The version of the project the parsers answer for.
  quint64 version = 0;
  std::unique_ptr<OrvServerProjectParser> server;
  QHash<const OrvAccessControl *, OrvWMSProjectParser *> wms;
  QHash<const OrvAccessControl *, OrvWFSProjectParser *> wfs;
  QHash<const OrvAccessControl *, OrvWCSProjectParser *> wcs;
};

struct OrvConfigCache::RequestScope::Record
{
  //! Read and written with the cache's lock held.
  QSet<QString> lookedAt;
};

namespace
{
  //! The record of the request the thread works for.
  std::shared_ptr<OrvConfigCache::RequestScope::Record> &lookedAtHere()
  {
    thread_local std::shared_ptr<OrvConfigCache::RequestScope::Record> record;
    return record;
  }

  // Threads that work for a request see the files as the request does.
  [[maybe_unused]] const int sHandedLookedAt = OrvWorkHandOver::addKind( &lookedAtHere );
}

OrvConfigCache *OrvConfigCache::instance()
{
  static OrvConfigCache *sInstance = new OrvConfigCache();
  return sInstance;
}

OrvConfigCache::Entry *OrvConfigCache::entry( const QString &filePath )
{
  const QString path = QDir::cleanPath( QFileInfo( filePath ).absoluteFilePath() );
  Entry *&e = mEntries[path];
  if ( !e )
    e = new Entry();
  mOrder.removeOne( path );
  mOrder << path;
  while ( mOrder.size() > MAX_PROJECTS )
    unload( mOrder.takeFirst() );
  const QFileInfo info( path );
  // Within a request a file is looked at once.
  OrvConfigCache::RequestScope::Record *record = lookedAtHere().get();
  const bool settled = record && record->lookedAt.contains( path );
  if ( record )
    record->lookedAt.insert( path );
  if ( e->loaded && ( settled || ( info.exists() && info.lastModified() == e->modified && info.size() == e->size ) ) )
    return e->valid ? e : nullptr;

  e->loaded = true;
  e->modified = info.lastModified();
  e->size = info.size();
  // Read once, whole, and parsed from memory: the file may change meanwhile.
  QDomDocument doc;
  QFile file( path );
  QByteArray bytes;
  QString message;
  int line = 0;
  QString error;
  if ( !info.isFile() || !file.open( QIODevice::ReadOnly ) )
    error = QStringLiteral( "cannot open the project file" );
  else if ( bytes = file.readAll(), file.error() != QFileDevice::NoError )
    error = QStringLiteral( "cannot read the project file: %1" ).arg( file.errorString() );
  else if ( !doc.setContent( bytes, &message, &line ) )
    error = QStringLiteral( "the project file is not XML (line %1: %2)" ).arg( line ).arg( message );
  else if ( doc.documentElement().tagName() != QLatin1String( "orvo-project" ) )
    error = QStringLiteral( "the file is not a project" );
  e->error = error;
  // A project read whole stays until another one is read whole.
  if ( !error.isEmpty() && e->valid )
    return e;
  e->valid = error.isEmpty();
  e->version = mNextVersion++;
  // The parsers read the entry's document: a new one replaces it in place.
  e->doc = e->valid ? doc : QDomDocument();
  if ( e->server )
    *e->server = OrvServerProjectParser( &e->doc, path );
  else
    e->server.reset( new OrvServerProjectParser( &e->doc, path ) );
  return e->valid ? e : nullptr;
}

OrvServerProjectParser *OrvConfigCache::serverConfiguration( const QString &filePath, quint64 *version )
{
  QMutexLocker lock( &mMutex );
  Entry *e = entry( filePath );
  if ( version )
    *version = e ? e->version : 0;
  return e ? e->server.get() : nullptr;
}

OrvWMSConfigParser *OrvConfigCache::wmsConfiguration( const QString &filePath, const OrvAccessControl *accessControl, const QMap<QString, QString> & )
{
  QMutexLocker lock( &mMutex );
  Entry *e = entry( filePath );
  if ( !e )
    return nullptr;
  OrvWMSProjectParser *&p = e->wms[accessControl];
  if ( !p )
    p = new OrvWMSProjectParser( filePath, accessControl );
  return p;
}

OrvWFSProjectParser *OrvConfigCache::wfsConfiguration( const QString &filePath, const OrvAccessControl *accessControl )
{
  QMutexLocker lock( &mMutex );
  Entry *e = entry( filePath );
  if ( !e )
    return nullptr;
  OrvWFSProjectParser *&p = e->wfs[accessControl];
  if ( !p )
    p = new OrvWFSProjectParser( filePath, accessControl );
  return p;
}

OrvWCSProjectParser *OrvConfigCache::wcsConfiguration( const QString &filePath, const OrvAccessControl *accessControl )
{
  QMutexLocker lock( &mMutex );
  Entry *e = entry( filePath );
  if ( !e )
    return nullptr;
  OrvWCSProjectParser *&p = e->wcs[accessControl];
  if ( !p )
    p = new OrvWCSProjectParser( filePath, accessControl );
  return p;
}

void OrvConfigCache::removeEntry( const QString &filePath )
{
  QMutexLocker lock( &mMutex );
  const QString path = QDir::cleanPath( QFileInfo( filePath ).absoluteFilePath() );
  mOrder.removeOne( path );
  unload( path );
}

void OrvConfigCache::unload( const QString &path )
{
  Entry *e = mEntries.value( path );
  if ( !e )
    return;
  e->loaded = false;
  e->valid = false;
  e->doc = QDomDocument();
  if ( e->server )
    *e->server = OrvServerProjectParser( &e->doc, path );
}

OrvConfigCache::RequestScope::RequestScope()
  : mCurrent( &lookedAtHere, std::make_shared<Record>() )
{
}

OrvConfigCache::RequestScope::~RequestScope() = default;

QString OrvConfigCache::error( const QString &filePath ) const
{
  QMutexLocker lock( &mMutex );
  const Entry *e = mEntries.value( QDir::cleanPath( QFileInfo( filePath ).absoluteFilePath() ) );
  return e ? e->error : QString();
}
