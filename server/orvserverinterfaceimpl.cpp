#include "server/orvserverinterfaceimpl.h"

#include <QThread>

#include "server/orvconfigcache.h"

OrvServerInterfaceImpl::OrvServerInterfaceImpl( OrvCapabilitiesCache *capCache )
  : mCapabilitiesCache( capCache )
{
}

void OrvServerInterfaceImpl::setRequestHandler( OrvRequestHandler *requestHandler )
{
  QMutexLocker lock( &mHandlersMutex );
  mThreadHandlers.insert( QThread::currentThreadId(), requestHandler );
  mLastHandler = requestHandler;
}

void OrvServerInterfaceImpl::clearRequestHandler()
{
  QMutexLocker lock( &mHandlersMutex );
  OrvRequestHandler *cleared = mThreadHandlers.take( QThread::currentThreadId() );
  if ( cleared == mLastHandler )
    mLastHandler = mThreadHandlers.isEmpty() ? nullptr : mThreadHandlers.constBegin().value();
}

OrvRequestHandler *OrvServerInterfaceImpl::requestHandler()
{
  QMutexLocker lock( &mHandlersMutex );
  return mThreadHandlers.value( QThread::currentThreadId(), mLastHandler );
}

OrvRequestHandler *OrvServerInterfaceImpl::threadRequestHandler() const
{
  QMutexLocker lock( &mHandlersMutex );
  return mThreadHandlers.value( QThread::currentThreadId() );
}

void OrvServerInterfaceImpl::registerFilter( OrvServerFilter *filter, int priority )
{
  if ( filter )
    mFilters.insert( priority, filter );
}

void OrvServerInterfaceImpl::setFilters( OrvServerFiltersMap *filters )
{
  if ( !filters )
    return;
  mFilters = *filters;
  delete filters;
}

void OrvServerInterfaceImpl::registerAccessControl( OrvAccessControlFilter *accessControl, int priority )
{
  mAccessControls.registerAccessControl( accessControl, priority );
}

QString OrvServerInterfaceImpl::getEnv( const QString &name ) const
{
  if ( mEnv.contains( name ) )
    return mEnv.value( name );
  return QString::fromLocal8Bit( qgetenv( name.toLocal8Bit().constData() ) );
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
