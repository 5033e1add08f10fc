/*
 * Gives plug-ins and the server one place to reach the current request, the filters, the settings
 * and the caches. Calls about the handler go to the calling thread's OrvServedRequest; variables
 * go there first and fall back to a map that all requests share. That map, the filters and the
 * project path are read and written under mSharedMutex.
 */
#include "server/orvserverinterfaceimpl.h"

#include "server/orvconfigcache.h"
#include "server/orvservedrequest.h"

OrvServerInterfaceImpl::OrvServerInterfaceImpl( OrvCapabilitiesCache *capCache )
  : mCapabilitiesCache( capCache )
{
}

void OrvServerInterfaceImpl::setRequestHandler( OrvRequestHandler *requestHandler )
{
  // On a thread that works for no request this does nothing: the false it returns is dropped.
  OrvServedRequest::setHandler( requestHandler );
}

void OrvServerInterfaceImpl::clearRequestHandler()
{
  OrvServedRequest::setHandler( nullptr );
}

OrvRequestHandler *OrvServerInterfaceImpl::requestHandler()
{
  return OrvServedRequest::handler();
}

void OrvServerInterfaceImpl::registerFilter( OrvServerFilter *filter, int priority )
{
  if ( !filter )
    return;
  QMutexLocker lock( &mSharedMutex );
  mFilters.insert( priority, filter );
}

void OrvServerInterfaceImpl::setFilters( OrvServerFiltersMap *filters )
{
  if ( !filters )
    return;
  {
    QMutexLocker lock( &mSharedMutex );
    mFilters = *filters;
  }
  // Deletes just the map: the filters are pointers, which mFilters now holds.
  delete filters;
}

OrvServerFiltersMap OrvServerInterfaceImpl::filters()
{
  QMutexLocker lock( &mSharedMutex );
  // A copy, so the caller can walk it without the lock while others register filters.
  return mFilters;
}

void OrvServerInterfaceImpl::registerAccessControl( OrvAccessControlFilter *accessControl, int priority )
{
  mAccessControls.registerAccessControl( accessControl, priority );
}

QString OrvServerInterfaceImpl::getEnv( const QString &name ) const
{
  QString value;
  if ( OrvServedRequest::variable( name, &value ) )
    return value;
  {
    QMutexLocker lock( &mSharedMutex );
    const auto it = mEnv.constFind( name );
    if ( it != mEnv.constEnd() )
      return it.value();
  }
  // A variable that is not set gives an empty string, the same as one set to nothing.
  return QString::fromLocal8Bit( qgetenv( name.toLocal8Bit().constData() ) );
}

void OrvServerInterfaceImpl::putEnv( const QString &name, const QString &value )
{
  if ( OrvServedRequest::setVariable( name, value ) )
    return;
  QMutexLocker lock( &mSharedMutex );
  mEnv.insert( name, value );
}

QString OrvServerInterfaceImpl::configFilePath()
{
  QMutexLocker lock( &mSharedMutex );
  return mConfigFilePath;
}

void OrvServerInterfaceImpl::setConfigFilePath( const QString &configFilePath )
{
  QMutexLocker lock( &mSharedMutex );
  mConfigFilePath = configFilePath;
}

void OrvServerInterfaceImpl::removeConfigCacheEntry( const QString &path )
{
  OrvConfigCache::instance()->removeEntry( path );
  if ( mCapabilitiesCache )
    mCapabilitiesCache->removeCapabilitiesDocument( path );
}

void OrvServerInterfaceImpl::removeProjectLayers( const QString &path )
{
  removeConfigCacheEntry( path );
}
