#ifndef ORVARROWSYMBOLLAYER_H
#define ORVARROWSYMBOLLAYER_H

#include "symbology/symbollayers/orvlinesymbollayerv2.h"

class OrvFillSymbolV2;

/**
 * A line drawn as an arrow filled by a fill symbol: a shaft widening from
 * the start width to the arrow width, and a head of a length and a
 * thickness (beyond the shaft) at the end, the start or both; whole or
 * only its left or right half; one arrow for the line or one per segment.
 * The layer owns its fill symbol.
 */
class ORVO_CORE_EXPORT OrvArrowSymbolLayer : public OrvLineSymbolLayerV2
{
  public:
    enum ArrowType { ArrowPlain, ArrowLeftHalf, ArrowRightHalf };
    enum HeadType { HeadSingle, HeadReversed, HeadDouble };

    OrvArrowSymbolLayer();
    OrvArrowSymbolLayer( const OrvArrowSymbolLayer &other );
    OrvArrowSymbolLayer &operator=( const OrvArrowSymbolLayer &other );
    ~OrvArrowSymbolLayer() override;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );

    QString layerType() const override { return QStringLiteral( "ArrowLine" ); }
    QColor color() const override;
    void setColor( const QColor &c ) override;
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPolyline( const QPolygonF &points, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvArrowSymbolLayer *clone() const override;
    OrvSymbolV2 *subSymbol() override;
    //! Takes symbol over as the fill; only fill symbols are kept.
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    QSet<QString> usedAttributes() const override;
    //! The line's width is the arrow's: the start width keeps its proportion to it.
    void setWidth( double width ) override;
    double width() const override;
    //! Every length of the arrow and its offset take the unit.
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;

    double arrowWidth() const { return mArrowWidth; }
    void setArrowWidth( double w ) { mArrowWidth = w; }
    OrvSymbolV2::OutputUnit arrowWidthUnit() const { return mArrowWidthUnit; }
    void setArrowWidthUnit( OrvSymbolV2::OutputUnit unit ) { mArrowWidthUnit = unit; }
    OrvMapUnitScale arrowWidthUnitScale() const { return mArrowWidthUnitScale; }
    void setArrowWidthUnitScale( const OrvMapUnitScale &scale ) { mArrowWidthUnitScale = scale; }
    double arrowStartWidth() const { return mArrowStartWidth; }
    void setArrowStartWidth( double w ) { mArrowStartWidth = w; }
    OrvSymbolV2::OutputUnit arrowStartWidthUnit() const { return mArrowStartWidthUnit; }
    void setArrowStartWidthUnit( OrvSymbolV2::OutputUnit unit ) { mArrowStartWidthUnit = unit; }
    OrvMapUnitScale arrowStartWidthUnitScale() const { return mArrowStartWidthUnitScale; }
    void setArrowStartWidthUnitScale( const OrvMapUnitScale &scale ) { mArrowStartWidthUnitScale = scale; }
    double headLength() const { return mHeadLength; }
    void setHeadLength( double l ) { mHeadLength = l; }
    OrvSymbolV2::OutputUnit headLengthUnit() const { return mHeadLengthUnit; }
    void setHeadLengthUnit( OrvSymbolV2::OutputUnit unit ) { mHeadLengthUnit = unit; }
    OrvMapUnitScale headLengthUnitScale() const { return mHeadLengthUnitScale; }
    void setHeadLengthUnitScale( const OrvMapUnitScale &scale ) { mHeadLengthUnitScale = scale; }
    double headThickness() const { return mHeadThickness; }
    void setHeadThickness( double t ) { mHeadThickness = t; }
    OrvSymbolV2::OutputUnit headThicknessUnit() const { return mHeadThicknessUnit; }
    void setHeadThicknessUnit( OrvSymbolV2::OutputUnit unit ) { mHeadThicknessUnit = unit; }
    OrvMapUnitScale headThicknessUnitScale() const { return mHeadThicknessUnitScale; }
    void setHeadThicknessUnitScale( const OrvMapUnitScale &scale ) { mHeadThicknessUnitScale = scale; }
    bool isCurved() const { return mIsCurved; }
    void setIsCurved( bool isCurved ) { mIsCurved = isCurved; }
    bool isRepeated() const { return mIsRepeated; }
    void setIsRepeated( bool isRepeated ) { mIsRepeated = isRepeated; }
    HeadType headType() const { return mHeadType; }
    void setHeadType( HeadType type ) { mHeadType = type; }
    ArrowType arrowType() const { return mArrowType; }
    void setArrowType( ArrowType type ) { mArrowType = type; }

  private:
    //! The outline of one arrow along line, in painter units.
    static QPolygonF arrowPolygon( const QPolygonF &line, double startWidth, double endWidth, double headLength, double headThickness,
                                   HeadType headType, ArrowType arrowType );
    //! The circular arc from the first to the last of three points through the middle one (the points themselves when they are in a line).
    static QPolygonF curveThrough( const QPolygonF &threePoints );

    OrvFillSymbolV2 *mSymbol = nullptr;
    double mArrowWidth = 1.0;
    OrvSymbolV2::OutputUnit mArrowWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mArrowWidthUnitScale;
    double mArrowStartWidth = 1.0;
    OrvSymbolV2::OutputUnit mArrowStartWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mArrowStartWidthUnitScale;
    double mHeadLength = 1.5;
    OrvSymbolV2::OutputUnit mHeadLengthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mHeadLengthUnitScale;
    double mHeadThickness = 1.5;
    OrvSymbolV2::OutputUnit mHeadThicknessUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mHeadThicknessUnitScale;
    HeadType mHeadType = HeadSingle;
    ArrowType mArrowType = ArrowPlain;
    bool mIsCurved = true;
    bool mIsRepeated = true;
};

#endif
