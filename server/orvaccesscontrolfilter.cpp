/*
 * Answers for the rules a filter does not override; none of them looks at the layer, so a null one
 * is harmless here.
 */
#include "server/orvaccesscontrolfilter.h"

QString OrvAccessControlFilter::layerFilterExpression( const OrvVectorLayer * ) const
{
  return QString();
}

QString OrvAccessControlFilter::layerFilterSubsetString( const OrvVectorLayer * ) const
{
  return QString();
}

OrvAccessControlFilter::LayerPermissions OrvAccessControlFilter::layerPermissions( const OrvMapLayer * ) const
{
  LayerPermissions permissions;
  // The members start out false: a permission added to the struct but not set here would be
  // refused.
  permissions.canRead = permissions.canUpdate = permissions.canInsert = permissions.canDelete = true;
  return permissions;
}

QStringList OrvAccessControlFilter::authorizedLayerAttributes( const OrvVectorLayer *, const QStringList &attributes ) const
{
  return attributes;
}

bool OrvAccessControlFilter::allowToEdit( const OrvVectorLayer *, const OrvFeature & ) const
{
  return true;
}

QString OrvAccessControlFilter::cacheKey() const
{
  // Not neutral like the other defaults: one filter without a key empties the joined key and stops
  // caching.
  return QString();
}
