#include "server/orvcapabilitiescache.h"

#include <QDateTime>
#include <QFileInfo>

namespace
{
  //! The file's time and size, which change when the project is written; none for a path that is not a file.
  QPair<qint64, qint64> fileStamp( const QString &path )
  {
    const QFileInfo info( path );
    if ( !info.isFile() )
      return qMakePair( qint64( -1 ), qint64( -1 ) );
    return qMakePair( info.lastModified().toMSecsSinceEpoch(), info.size() );
  }

  void touch( QStringList &order, const QString &name )
  {
    order.removeOne( name );
    order << name;
  }
}

OrvCapabilitiesCache::Project *OrvCapabilitiesCache::project( const QString &configFilePath )
{
  auto it = mProjects.find( configFilePath );
  if ( it == mProjects.end() )
    return nullptr;
  // Documents of a project file written since describe what it was.
  if ( it->stamp != fileStamp( configFilePath ) )
  {
    mProjects.erase( it );
    mOrder.removeOne( configFilePath );
    return nullptr;
  }
  touch( mOrder, configFilePath );
  return &it.value();
}

const QDomDocument *OrvCapabilitiesCache::searchCapabilitiesDocument( const QString &configFilePath, const QString &key )
{
  QMutexLocker lock( &mMutex );
  Project *p = project( configFilePath );
  if ( !p )
    return nullptr;
  auto doc = p->documents.find( key );
  if ( doc == p->documents.end() )
    return nullptr;
  touch( p->order, key );
  return &doc.value();
}

void OrvCapabilitiesCache::insertCapabilitiesDocument( const QString &configFilePath, const QString &key, const QDomDocument *doc )
{
  if ( !doc )
    return;
  QMutexLocker lock( &mMutex );
  Project *p = project( configFilePath );
  if ( !p )
  {
    if ( mOrder.size() >= MAX_PROJECTS )
      mProjects.remove( mOrder.takeFirst() );
    mOrder << configFilePath;
    p = &mProjects[configFilePath];
    p->stamp = fileStamp( configFilePath );
  }
  if ( !p->documents.contains( key ) && p->order.size() >= MAX_DOCUMENTS )
    p->documents.remove( p->order.takeFirst() );
  touch( p->order, key );
  // A deep copy: the caller's document may go, or change, after this.
  p->documents.insert( key, doc->cloneNode( true ).toDocument() );
}

void OrvCapabilitiesCache::removeCapabilitiesDocument( const QString &configFilePath )
{
  QMutexLocker lock( &mMutex );
  mProjects.remove( configFilePath );
  mOrder.removeAll( configFilePath );
}
