#ifndef ORVGEOMETRYGENERATORSYMBOLLAYERV2_H
#define ORVGEOMETRYGENERATORSYMBOLLAYERV2_H

#include "symbology/symbollayers/orvsymbollayerv2.h"

class OrvExpression;

/**
 * A layer that draws, for each feature, the geometry an expression makes
 * from it ("buffer($geometry, 100)", "centroid($geometry)"...) with a
 * sub-symbol: a marker, line or fill symbol as its symbol type says. A
 * feature for which the expression fails, or gives no geometry, draws
 * nothing. The layer keeps one sub-symbol of each kind and owns them; a
 * copy has copies of them.
 */
class ORVO_CORE_EXPORT OrvGeometryGeneratorSymbolLayerV2 : public OrvSymbolLayerV2
{
  public:
    ~OrvGeometryGeneratorSymbolLayerV2() override;
    OrvGeometryGeneratorSymbolLayerV2( const OrvGeometryGeneratorSymbolLayerV2 &other );
    OrvGeometryGeneratorSymbolLayerV2 &operator=( const OrvGeometryGeneratorSymbolLayerV2 &other );

    //! A layer from properties(): "geometryModifier" (the expression) and "SymbolType" ("Marker", "Line" or "Fill").
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );

    QString layerType() const override { return QStringLiteral( "GeometryGenerator" ); }
    void setSymbolType( OrvSymbolV2::SymbolType symbolType );
    OrvSymbolV2::SymbolType symbolType() const { return mSymbolType; }

    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    OrvSymbolLayerV2 *clone() const override;
    OrvStringMap properties() const override;
    void drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size ) override;

    void setGeometryExpression( const QString &exp );
    QString geometryExpression() const;

    OrvSymbolV2 *subSymbol() override { return mSymbol; }
    //! Takes symbol over as the sub-symbol of its kind, which becomes the symbol type.
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    QSet<QString> usedAttributes() const override;
    //! Any symbol may hold a generator.
    bool isCompatibleWithSymbol( OrvSymbolV2 *symbol ) const override;
    void setColor( const QColor &color ) override;
    QColor color() const override;

    //! Draws the generated geometry of the context's feature with the sub-symbol.
    void render( OrvSymbolV2RenderContext &context );

  private:
    explicit OrvGeometryGeneratorSymbolLayerV2( const QString &expression );

    OrvExpression *mExpression = nullptr;
    OrvFillSymbolV2 *mFillSymbol = nullptr;
    OrvLineSymbolV2 *mLineSymbol = nullptr;
    OrvMarkerSymbolV2 *mMarkerSymbol = nullptr;
    OrvSymbolV2 *mSymbol = nullptr;
    OrvSymbolV2::SymbolType mSymbolType = OrvSymbolV2::Marker;
    //! The sub-symbol's own opacity, kept while it draws with the holding symbol's as well.
    qreal mSubSymbolAlpha = 1.0;
};

#endif
