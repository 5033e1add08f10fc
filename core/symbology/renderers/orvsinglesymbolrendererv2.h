#ifndef ORVSINGLESYMBOLRENDERERV2_H
#define ORVSINGLESYMBOLRENDERERV2_H

#include <memory>

#include "symbology/renderers/orvfeaturerendererv2.h"
#include "symbology/renderers/orvrotationandsizescale.h"

class OrvExpression;

//! Draws every feature with one symbol, optionally rotated and sized by a field or expression.
class ORVO_CORE_EXPORT OrvSingleSymbolRendererV2 : public OrvFeatureRendererV2
{
  public:
    //! Takes \a symbol over (null for none).
    explicit OrvSingleSymbolRendererV2( OrvSymbolV2 *symbol );
    ~OrvSingleSymbolRendererV2() override;

    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2 *originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    QStringList usedAttributes() override;

    OrvSymbolV2 *symbol() const { return mSymbol.get(); }
    //! Takes \a s over (null for none); the one held before is deleted.
    void setSymbol( OrvSymbolV2 *s );

    void setRotationField( const QString &fieldOrExpression ) override;
    QString rotationField() const override;
    void setSizeScaleField( const QString &fieldOrExpression );
    QString sizeScaleField() const;
    void setScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod );
    OrvSymbolV2::ScaleMethod scaleMethod() const { return mScaleMethod; }
    //! Sets the renderer's scale method as read from its XML, leaving the symbols (which carry their own) as they are.
    void restoreScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod ) { mScaleMethod = scaleMethod; }

    QString dump() const override;
    OrvSingleSymbolRendererV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element ) const override;
    void toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const override;
    static OrvFeatureRendererV2 *createFromSld( QDomElement &element, Orvo::GeometryType geomType );
    int capabilities() override { return SymbolLevels | RotationField; }
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;

    OrvLegendSymbologyList legendSymbologyItems( QSize iconSize ) override;
    OrvLegendSymbolList legendSymbolItems( double scaleDenominator = -1, const QString &rule = QString() ) override;
    OrvLegendSymbolListV2 legendSymbolItemsV2() const override;
    QSet<QString> legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    void setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol ) override;

    //! A new single symbol renderer from \a renderer: a copy of one, else one with the renderer's first symbol (null without one).
    static OrvSingleSymbolRendererV2 *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

  protected:
    std::unique_ptr<OrvSymbolV2> mSymbol;
    OrvSymbolV2::ScaleMethod mScaleMethod = OrvSymbolV2::ScaleDiameter;
    OrvRotationAndSizeScale mRotationAndSize;

  private:
    //! The copy drawn for the current feature when a rotation or size field is set.
    std::unique_ptr<OrvSymbolV2> mTempSymbol;
};

#endif
