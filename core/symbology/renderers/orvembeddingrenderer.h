#ifndef ORVEMBEDDINGRENDERER_H
#define ORVEMBEDDINGRENDERER_H

#include <memory>

#include "symbology/renderers/orvfeaturerendererv2.h"

/**
 * Base of the renderers that draw through a renderer they embed (inverted
 * polygons, point displacement): it owns the embedded renderer and answers
 * the questions of symbols, legends, attributes and filters through it.
 * Without an embedded renderer there are no symbols, legend entries or
 * attributes, and no feature is drawn.
 */
class ORVO_CORE_EXPORT OrvEmbeddingRenderer : public OrvFeatureRendererV2
{
  public:
    ~OrvEmbeddingRenderer() override;

    //! Takes \a renderer over (null for none); the renderer itself is refused.
    void setEmbeddedRenderer( OrvFeatureRendererV2 *renderer ) override;
    const OrvFeatureRendererV2 *embeddedRenderer() const override { return mEmbedded.get(); }

    QStringList usedAttributes() override;
    //! The embedded renderer's filter and scale dependence; symbol levels would draw past the embedding renderer.
    int capabilities() override;
    QString filter( const OrvFields &fields = OrvFields() ) override;
    OrvExpression requestFilter( const OrvFields &fields ) override;
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;
    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2List symbolsForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2List originalSymbolsForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    bool willRenderFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    QSet<QString> legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvLegendSymbologyList legendSymbologyItems( QSize iconSize ) override;
    OrvLegendSymbolList legendSymbolItems( double scaleDenominator = -1, const QString &rule = QString() ) override;
    OrvLegendSymbolListV2 legendSymbolItemsV2() const override;
    bool legendSymbolItemsCheckable() const override;
    bool legendSymbolItemChecked( const QString &key ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    //! Passes \a symbol (taken over) to the embedded renderer.
    void setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol ) override;

  protected:
    //! Takes \a embedded over (null for none).
    OrvEmbeddingRenderer( const QString &type, OrvFeatureRendererV2 *embedded );

    std::unique_ptr<OrvFeatureRendererV2> mEmbedded;
};

#endif
