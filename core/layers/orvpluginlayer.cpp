#include "orvpluginlayer.h"

OrvPluginLayer::OrvPluginLayer( const QString &layerType, const QString &layerName )
  : OrvMapLayer( PluginLayer, layerName )
  , mPluginLayerType( layerType )
{
}

void OrvPluginLayer::setExtent( const OrvRectangle &extent )
{
  mExtent = extent;
}

OrvLegendSymbologyList OrvPluginLayer::legendSymbologyItems( const QSize &iconSize )
{
  Q_UNUSED( iconSize )
  return OrvLegendSymbologyList();
}
