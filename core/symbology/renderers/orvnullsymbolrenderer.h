#ifndef ORVNULLSYMBOLRENDERER_H
#define ORVNULLSYMBOLRENDERER_H

#include <memory>

#include "symbology/renderers/orvfeaturerendererv2.h"

/**
 * Draws no symbols: the features still count as drawn (labels and diagrams
 * show), and selected features are marked in the selection colour.
 */
class ORVO_CORE_EXPORT OrvNullSymbolRenderer : public OrvFeatureRendererV2
{
  public:
    OrvNullSymbolRenderer();
    ~OrvNullSymbolRenderer() override;

    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    bool renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    bool willRenderFeature( OrvFeature &feat, OrvRenderContext &context ) override;
    QStringList usedAttributes() override;
    QString dump() const override;
    OrvFeatureRendererV2 *clone() const override;
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;
    static OrvNullSymbolRenderer *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

  private:
    //! Marks selected features; made for each render.
    std::unique_ptr<OrvSymbolV2> mSymbol;
};

#endif
