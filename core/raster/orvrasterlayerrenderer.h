#ifndef ORVRASTERLAYERRENDERER_H
#define ORVRASTERLAYERRENDERER_H

#include <memory>

#include "layers/orvmaplayerrenderer.h"
#include "runtime/orvo_core_export.h"
#include "rendering/orvrendercontext.h"

class OrvRasterBlockFeedback;
class OrvRasterLayer;
class OrvRasterPipe;
struct OrvRasterViewPort;

/**
 * Draws a raster layer once: made on the layer's thread with a copy of the
 * layer's pipe (its own provider handle, so that render() may run on a
 * worker thread), it draws the pipe's colours over the part of the map that
 * the raster covers. When the context transforms the layer's CRS into
 * another, the copy's projector reprojects the blocks into the map's CRS.
 * It draws with its own copy of the context; the job stops it through
 * feedback().
 */
class ORVO_CORE_EXPORT OrvRasterLayerRenderer : public OrvMapLayerRenderer
{
  public:
    OrvRasterLayerRenderer( OrvRasterLayer *layer, OrvRenderContext &context );
    ~OrvRasterLayerRenderer() override;

    bool render() override;
    OrvFeedback *feedback() const override;

  private:
    OrvRenderContext mContext;
    std::unique_ptr<OrvRasterPipe> mPipe;
    //! Null when the raster is not on the map.
    std::unique_ptr<OrvRasterViewPort> mViewPort;
    std::unique_ptr<OrvRasterBlockFeedback> mFeedback;
};

#endif
