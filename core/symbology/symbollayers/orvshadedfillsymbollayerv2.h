#ifndef ORVSHADEDFILLSYMBOLLAYERV2_H
#define ORVSHADEDFILLSYMBOLLAYERV2_H

#include <QBrush>

#include "symbology/symbollayers/orvfillsymbollayerv2.h"

class OrvVectorColorRampV2;

/**
 * What the fills that shade a polygon from their colour to a second one, or
 * along a colour ramp, share: the second colour, the ramp (owned; copies
 * have copies of it), the offset the polygon is drawn at and the brush of
 * selected features. Their properties write the second colour, the offset
 * and the ramp under the same keys.
 */
class ORVO_CORE_EXPORT OrvShadedFillSymbolLayerV2 : public OrvFillSymbolLayerV2
{
  public:
    OrvShadedFillSymbolLayerV2( const OrvShadedFillSymbolLayerV2 &other );
    OrvShadedFillSymbolLayerV2 &operator=( const OrvShadedFillSymbolLayerV2 &other );
    ~OrvShadedFillSymbolLayerV2() override;

    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    double estimateMaxBleed() const override;

    OrvVectorColorRampV2 *colorRamp() { return mGradientRamp; }
    //! Takes ramp over (null removes the ramp).
    void setColorRamp( OrvVectorColorRampV2 *ramp );
    QColor color2() const { return mColor2; }
    void setColor2( const QColor &color2 ) { mColor2 = color2; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    QPointF offset() const { return mOffset; }
    void setOffsetUnit( OrvSymbolV2::OutputUnit unit ) { mOffsetUnit = unit; }
    OrvSymbolV2::OutputUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const OrvMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }

  protected:
    OrvShadedFillSymbolLayerV2( const QColor &color, const QColor &color2 );

    //! Reads the offset (where the properties give one) and the ramp.
    void readOffsetAndRamp( const OrvStringMap &props );
    //! Writes the second colour, the offset and the ramp.
    void writeShading( OrvStringMap &map ) const;
    //! The offset in painter units.
    QPointF painterOffset( OrvSymbolV2RenderContext &context ) const;

    QBrush mSelBrush;
    QColor mColor2;
    OrvVectorColorRampV2 *mGradientRamp = nullptr;
    QPointF mOffset;
    OrvSymbolV2::OutputUnit mOffsetUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOffsetMapUnitScale;
};

#endif
