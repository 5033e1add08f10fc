/*
 * Gives plug-in layers their defaults: no legend, no drawing and no labels until a subclass
 * overrides these methods. Rendering runs from createMapRenderer() through OrvPluginLayerRenderer
 * back to the virtual draw(), so overriding draw() is enough to paint the layer.
 */
#include "layers/orvpluginlayer.h"

#include "layers/orvpluginlayerrenderer.h"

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

OrvMapLayerRenderer *OrvPluginLayer::createMapRenderer( OrvRenderContext &rendererContext )
{
  return new OrvPluginLayerRenderer( this, rendererContext );
}

bool OrvPluginLayer::draw( OrvRenderContext &rendererContext )
{
  Q_UNUSED( rendererContext )
  return false;
}

void OrvPluginLayer::drawLabels( OrvRenderContext &rendererContext )
{
  Q_UNUSED( rendererContext )
}
