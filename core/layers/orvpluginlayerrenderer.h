#ifndef ORVPLUGINLAYERRENDERER_H
#define ORVPLUGINLAYERRENDERER_H

#include <QPointer>

#include "layers/orvmaplayerrenderer.h"

class OrvPluginLayer;
class OrvRenderContext;

/**
 * Draws a plug-in layer through its draw(): the renderer a plug-in layer
 * gives the render jobs when its class brings no renderer of its own. A
 * layer deleted before the renderer runs draws nothing.
 */
class ORVO_CORE_EXPORT OrvPluginLayerRenderer : public OrvMapLayerRenderer
{
  public:
    //! \a context is kept by reference: it outlives the renderer.
    OrvPluginLayerRenderer( OrvPluginLayer *layer, OrvRenderContext &context );

    bool render() override;

  private:
    QPointer<OrvPluginLayer> mLayer;
    OrvRenderContext &mContext;
};

#endif
