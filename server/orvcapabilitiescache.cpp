#include "server/orvcapabilitiescache.h"

const QDomDocument *OrvCapabilitiesCache::searchCapabilitiesDocument( const QString &configFilePath, const QString &key )
{
  QMutexLocker lock( &mMutex );
  auto project = mCachedCapabilities.find( configFilePath );
  if ( project == mCachedCapabilities.end() )
    return nullptr;
  auto doc = project->find( key );
  return doc == project->end() ? nullptr : &doc.value();
}

void OrvCapabilitiesCache::insertCapabilitiesDocument( const QString &configFilePath, const QString &key, const QDomDocument *doc )
{
  if ( !doc )
    return;
  QMutexLocker lock( &mMutex );
  if ( !mCachedCapabilities.contains( configFilePath ) )
  {
    if ( mOrder.size() >= 40 )
      mCachedCapabilities.remove( mOrder.takeFirst() );
    mOrder << configFilePath;
  }
  // A deep copy: the caller's document may go, or change, after this.
  mCachedCapabilities[configFilePath].insert( key, doc->cloneNode( true ).toDocument() );
}

void OrvCapabilitiesCache::removeCapabilitiesDocument( const QString &configFilePath )
{
  QMutexLocker lock( &mMutex );
  mCachedCapabilities.remove( configFilePath );
  mOrder.removeAll( configFilePath );
}
