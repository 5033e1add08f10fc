/*
 * Passes a render job on to the layer's own draw(). The layer is held by QPointer, so one deleted
 * beforehand gives an error message instead.
 */
#include "layers/orvpluginlayerrenderer.h"

#include "layers/orvpluginlayer.h"

OrvPluginLayerRenderer::OrvPluginLayerRenderer( OrvPluginLayer *layer, OrvRenderContext &context )
  : OrvMapLayerRenderer( layer ? layer->id() : QString() )
  , mLayer( layer )
  , mContext( context )
{
}

bool OrvPluginLayerRenderer::render()
{
  OrvPluginLayer *layer = mLayer.data();
  if ( !layer )
  {
    mErrors << QStringLiteral( "The layer was deleted before it was drawn" );
    return false;
  }
  return layer->draw( mContext );
}
