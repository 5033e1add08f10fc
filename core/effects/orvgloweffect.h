#ifndef ORVGLOWEFFECT_H
#define ORVGLOWEFFECT_H

#include <QColor>

#include "types/orvmapunitscale.h"
#include "rendering/orvpainteffect.h"
#include "effects/orveffectutils.h"
#include "symbology/symbols/orvsymbolunits.h"

class OrvVectorColorRampV2;

/**
 * A halo that fades with the distance from the source's edge, over a
 * spread: around the source (an outer glow) or inside it (an inner glow),
 * in one colour fading out or along a colour ramp. The glow owns its ramp.
 */
class ORVO_CORE_EXPORT OrvGlowEffect : public OrvPaintEffect
{
  public:
    enum GlowColorType
    {
      SingleColor, //!< the colour, fading to transparent
      ColorRamp //!< the colour ramp, from the edge outwards
    };

    //! A new glow; it adds to the drawing (Render), so in a stack it leaves the source to the effects after it.
    OrvGlowEffect() { mDrawMode = Render; }
    //! A copy with a copy of the other glow's ramp.
    OrvGlowEffect( const OrvGlowEffect &other );
    ~OrvGlowEffect() override;
    OrvGlowEffect &operator=( const OrvGlowEffect &other );

    OrvStringMap properties() const override;
    void readProperties( const OrvStringMap &props ) override;
    using OrvPaintEffect::readProperties;

    void setSpread( double spread ) { mSpread = spread; }
    double spread() const { return mSpread; }
    void setSpreadUnit( OrvSymbolV2Unit::OutputUnit unit ) { mSpreadUnit = unit; }
    OrvSymbolV2Unit::OutputUnit spreadUnit() const { return mSpreadUnit; }
    void setSpreadMapUnitScale( const OrvMapUnitScale &scale ) { mSpreadMapUnitScale = scale; }
    const OrvMapUnitScale &spreadMapUnitScale() const { return mSpreadMapUnitScale; }
    void setBlurLevel( int level ) { mBlurLevel = OrvEffectUtils::cappedBlurLevel( level ); }
    int blurLevel() const { return mBlurLevel; }
    void setTransparency( double transparency ) { mTransparency = transparency; }
    double transparency() const { return mTransparency; }
    void setColor( const QColor &color ) { mColor = color; }
    QColor color() const { return mColor; }
    //! Takes \a ramp over (null for none); the ramp held before is deleted.
    void setRamp( OrvVectorColorRampV2 *ramp );
    OrvVectorColorRampV2 *ramp() const { return mRamp; }
    //! Gives up the ramp to the caller (the glow then has none).
    OrvVectorColorRampV2 *takeRamp()
    {
      OrvVectorColorRampV2 *ramp = mRamp;
      mRamp = nullptr;
      return ramp;
    }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setColorType( GlowColorType colorType ) { mColorType = colorType; }
    GlowColorType colorType() const { return mColorType; }

  protected:
    void draw( OrvRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const OrvRenderContext &context ) const override;
    //! True when the glow shades the outside of the source, false its inside.
    virtual bool shadeExterior() const = 0;

    double mSpread = 2.0;
    OrvSymbolV2Unit::OutputUnit mSpreadUnit = OrvSymbolV2Unit::MM;
    OrvMapUnitScale mSpreadMapUnitScale;
    OrvVectorColorRampV2 *mRamp = nullptr;
    int mBlurLevel = 3;
    double mTransparency = 0.5;
    QColor mColor = Qt::white;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    GlowColorType mColorType = SingleColor;
};

//! A glow around the source.
class ORVO_CORE_EXPORT OrvOuterGlowEffect : public OrvGlowEffect
{
  public:
    OrvOuterGlowEffect() = default;
    OrvOuterGlowEffect( const OrvOuterGlowEffect &other ) = default;
    OrvOuterGlowEffect &operator=( const OrvOuterGlowEffect &other ) = default;

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "outerGlow" ); }
    OrvOuterGlowEffect *clone() const override;

  protected:
    bool shadeExterior() const override { return true; }
};

//! A glow inside the source, from its edge inwards.
class ORVO_CORE_EXPORT OrvInnerGlowEffect : public OrvGlowEffect
{
  public:
    OrvInnerGlowEffect() = default;
    OrvInnerGlowEffect( const OrvInnerGlowEffect &other ) = default;
    OrvInnerGlowEffect &operator=( const OrvInnerGlowEffect &other ) = default;

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "innerGlow" ); }
    OrvInnerGlowEffect *clone() const override;

  protected:
    bool shadeExterior() const override { return false; }
};

#endif
