#ifndef ORVVECTORLAYERRENDERER_H
#define ORVVECTORLAYERRENDERER_H

#include <memory>

#include <QPainter>
#include <QSet>

#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "types/orvrectangle.h"
#include "layers/orvmaplayerrenderer.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "rendering/orvrendercontext.h"
#include "runtime/orvtypes.h"

class OrvFeatureIterator;
class OrvFeatureRendererV2;
class OrvFeatureFilterProvider;
class OrvFeedback;
class OrvVectorLayer;
class OrvVectorLayerFeatureSource;

/**
 * Draws a vector layer once with its feature renderer: made on the layer's
 * thread with a copy of the renderer and a snapshot of the layer's features,
 * then render() may run on a worker thread. The features in the context's
 * extent are fetched with the attributes and filter the renderer asks for
 * and drawn with its symbols (transformed into map coordinates by the
 * context's coordinate transform), in symbol levels when the renderer uses
 * them.
 *
 * The renderer draws with its own copy of the context it was made with;
 * the job stops it through feedback(). A feature that cannot be drawn (a
 * coordinate the transform refuses, say) is left out and the others drawn;
 * errors() then says how many were left out and why the first one failed.
 */
class ORVO_CORE_EXPORT OrvVectorLayerRenderer : public OrvMapLayerRenderer
{
  public:
    OrvVectorLayerRenderer( OrvVectorLayer *layer, OrvRenderContext &context );
    ~OrvVectorLayerRenderer() override;

    bool render() override;
    OrvFeedback *feedback() const override;

    //! Registers what vector layers ask of the feature renderers (OrvBuiltins::registerAll() calls it).
    static void registerLayerFactory();

  private:
    void drawFeatures( OrvFeatureIterator &fit );
    void drawFeaturesInLevels( OrvFeatureIterator &fit );
    //! Counts feature \a id as left out, for \a reason.
    void featureFailed( OrvFeatureId id, const QString &reason );

    OrvRenderContext mContext;
    std::unique_ptr<OrvFeedback> mFeedback;
    std::unique_ptr<OrvFeatureRendererV2> mRendererCopy;
    OrvFeatureRendererV2 *mRenderer = nullptr;
    std::unique_ptr<OrvVectorLayerFeatureSource> mSource;
    std::unique_ptr<OrvFeatureFilterProvider> mFilterProvider;
    const OrvVectorLayer *mLayer = nullptr;
    OrvFields mFields;
    //! The provider's extent (in the layer's CRS) when the job was made.
    OrvRectangle mProviderExtent;
    OrvFeatureIds mSelectedFeatureIds;
    Orvo::GeometryType mGeometryType = Orvo::UnknownGeometry;
    int mLayerTransparency = 0;
    QPainter::CompositionMode mFeatureBlendMode = QPainter::CompositionMode_SourceOver;
    bool mDrawVertexMarkers = false;
    //! The features left out because drawing them failed, and the first reason.
    QSet<OrvFeatureId> mFailedFeatures;
    QString mFirstFailure;
};

#endif
