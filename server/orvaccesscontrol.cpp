#include "server/orvaccesscontrol.h"

#include "providers/orvfeaturerequest.h"
#include "vector/orvvectorlayer.h"

namespace
{
  QString joinConditions( const QStringList &conditions )
  {
    if ( conditions.size() == 1 )
      return conditions.first();
    QStringList wrapped;
    for ( const QString &c : conditions )
      wrapped << QStringLiteral( "(%1)" ).arg( c );
    return wrapped.join( QStringLiteral( " AND " ) );
  }
}

void OrvAccessControl::filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const
{
  const QString expression = filterExpression( layer );
  if ( !expression.isEmpty() )
    featureRequest.combineFilterExpression( expression );
}

OrvFeatureFilterProvider *OrvAccessControl::clone() const
{
  return new OrvAccessControl( *this );
}

QString OrvAccessControl::filterExpression( const OrvVectorLayer *layer ) const
{
  QStringList expressions;
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    const QString e = filter->layerFilterExpression( layer );
    if ( !e.isEmpty() )
      expressions << e;
  }
  return joinConditions( expressions );
}

QString OrvAccessControl::extraSubsetString( const OrvVectorLayer *layer ) const
{
  QStringList subsets;
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    const QString s = filter->layerFilterSubsetString( layer );
    if ( !s.isEmpty() )
      subsets << s;
  }
  return joinConditions( subsets );
}

bool OrvAccessControl::layerReadPermission( const OrvMapLayer *layer ) const
{
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    if ( !filter->layerPermissions( layer ).canRead )
      return false;
  }
  return true;
}

bool OrvAccessControl::layerInsertPermission( const OrvVectorLayer *layer ) const
{
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    if ( !filter->layerPermissions( layer ).canInsert )
      return false;
  }
  return true;
}

bool OrvAccessControl::layerUpdatePermission( const OrvVectorLayer *layer ) const
{
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    if ( !filter->layerPermissions( layer ).canUpdate )
      return false;
  }
  return true;
}

bool OrvAccessControl::layerDeletePermission( const OrvVectorLayer *layer ) const
{
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    if ( !filter->layerPermissions( layer ).canDelete )
      return false;
  }
  return true;
}

QStringList OrvAccessControl::layerAttributes( const OrvVectorLayer *layer, const QStringList &attributes ) const
{
  QStringList allowed = attributes;
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    const QStringList kept = filter->authorizedLayerAttributes( layer, allowed );
    QStringList next;
    // A filter narrows the list; names it adds are not taken.
    for ( const QString &name : qAsConst( allowed ) )
    {
      if ( kept.contains( name ) )
        next << name;
    }
    allowed = next;
  }
  return allowed;
}

bool OrvAccessControl::allowToEdit( const OrvVectorLayer *layer, const OrvFeature &feature ) const
{
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    if ( !filter->allowToEdit( layer, feature ) )
      return false;
  }
  return true;
}

QString OrvAccessControl::cacheKey() const
{
  QStringList keys;
  for ( OrvAccessControlFilter *filter : qAsConst( *mPluginsAccessControls ) )
  {
    const QString key = filter->cacheKey();
    if ( !key.isEmpty() )
      keys << key;
  }
  return keys.join( QLatin1Char( '-' ) );
}

void OrvAccessControl::registerAccessControl( OrvAccessControlFilter *filter, int priority )
{
  if ( filter )
    mPluginsAccessControls->insert( priority, filter );
}
