#ifndef ORVINVERTEDPOLYGONRENDERER_H
#define ORVINVERTEDPOLYGONRENDERER_H

#include <memory>

#include <QHash>
#include <QList>

#include "symbology/renderers/orvembeddingrenderer.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"

/**
 * Fills the area outside a layer's polygons: each symbol of the embedded
 * renderer fills the map image (a little beyond its edges) less the
 * polygons that the embedded renderer gives that symbol. Features are
 * gathered during the render and the masks drawn at its end. With
 * preprocessing on, the polygons of each symbol are merged before the
 * difference is taken (overlapping polygons then leave one clean hole). A
 * render without any feature fills the whole image when the embedded
 * renderer has exactly one symbol. Polygons that cannot be merged as they
 * are (self-crossing rings) are repaired first.
 */
class ORVO_CORE_EXPORT OrvInvertedPolygonRenderer : public OrvEmbeddingRenderer
{
  public:
    //! Takes \a embeddedRenderer over (null for none).
    explicit OrvInvertedPolygonRenderer( OrvFeatureRendererV2 *embeddedRenderer = nullptr );
    ~OrvInvertedPolygonRenderer() override;

    OrvInvertedPolygonRenderer *clone() const override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    bool renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    void stopRender( OrvRenderContext &context ) override;
    QString dump() const override;

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;

    bool preprocessingEnabled() const { return mPreprocessingEnabled; }
    void setPreprocessingEnabled( bool enabled ) { mPreprocessingEnabled = enabled; }

    /**
     * A copy of an inverted polygon renderer; for a single symbol,
     * categorized, graduated or rule-based renderer a new inverted polygon
     * renderer that embeds a copy of it; null otherwise.
     */
    static OrvInvertedPolygonRenderer *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

  private:
    struct Group
    {
      OrvFeature feature;  //!< the first feature of the group, for data-defined settings
      QList<OrvGeometry> polygons;  //!< in pixels
      bool selected = false;
    };

    bool mPreprocessingEnabled = false;

    // State of the render under way.
    QHash<OrvSymbolV2 *, int> mGroupIndex;
    QList<QPair<OrvSymbolV2 *, Group>> mGroups;
    bool mRendering = false;
};

#endif
