#include "server/orvserverinterfaceimpl.h"

#include "server/orvconfigcache.h"

OrvServerInterfaceImpl::OrvServerInterfaceImpl( OrvCapabilitiesCache *capCache )
  : mCapabilitiesCache( capCache )
{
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
