#ifndef ORVKINDDEFAULTRENDERER_H
#define ORVKINDDEFAULTRENDERER_H

#include <memory>

#include "symbology/renderers/orvfeaturerendererv2.h"

/**
 * What draws a layer of no single geometry kind that has no renderer of
 * its own: each feature with the default symbol of its geometry's kind
 * (marker, line or fill). A render makes one; the layer keeps none, and
 * nothing of it is saved.
 */
class ORVO_CORE_EXPORT OrvKindDefaultRenderer : public OrvFeatureRendererV2
{
  public:
    OrvKindDefaultRenderer();
    ~OrvKindDefaultRenderer() override;

    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    QStringList usedAttributes() override;
    OrvFeatureRendererV2 *clone() const override;
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;

  private:
    std::unique_ptr<OrvSymbolV2> mPoint;
    std::unique_ptr<OrvSymbolV2> mLine;
    std::unique_ptr<OrvSymbolV2> mPolygon;
};

#endif
