#ifndef ORVSHADOWEFFECT_H
#define ORVSHADOWEFFECT_H

#include <QColor>

#include "types/orvmapunitscale.h"
#include "rendering/orvpainteffect.h"
#include "effects/orveffectutils.h"
#include "symbology/symbols/orvsymbolunits.h"

/**
 * A blurred, coloured copy of the source's shape moved by an offset: cast
 * outside the shape (a drop shadow) or inside it (an inner shadow). The
 * offset angle is a compass bearing in degrees: 0 casts the shadow up, 90
 * to the right, 135 down and to the right.
 */
class ORVO_CORE_EXPORT OrvShadowEffect : public OrvPaintEffect
{
  public:
    //! A new shadow; it adds to the drawing (Render), so in a stack it leaves the source to the effects after it.
    OrvShadowEffect() { mDrawMode = Render; }
    OrvShadowEffect( const OrvShadowEffect &other ) = default;
    OrvShadowEffect &operator=( const OrvShadowEffect &other ) = default;

    OrvStringMap properties() const override;
    void readProperties( const OrvStringMap &props ) override;
    using OrvPaintEffect::readProperties;

    void setBlurLevel( int level ) { mBlurLevel = OrvEffectUtils::cappedBlurLevel( level ); }
    int blurLevel() const { return mBlurLevel; }
    void setOffsetAngle( int angle ) { mOffsetAngle = angle; }
    int offsetAngle() const { return mOffsetAngle; }
    void setOffsetDistance( double distance ) { mOffsetDist = distance; }
    double offsetDistance() const { return mOffsetDist; }
    void setOffsetUnit( OrvSymbolV2Unit::OutputUnit unit ) { mOffsetUnit = unit; }
    OrvSymbolV2Unit::OutputUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const OrvMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setTransparency( double transparency ) { mTransparency = transparency; }
    double transparency() const { return mTransparency; }
    void setColor( const QColor &color ) { mColor = color; }
    QColor color() const { return mColor; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

  protected:
    void draw( OrvRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const OrvRenderContext &context ) const override;
    //! True when the shadow falls outside the source, false inside it.
    virtual bool exteriorShadow() const = 0;

    int mBlurLevel = 10;
    int mOffsetAngle = 135;
    double mOffsetDist = 2.0;
    OrvSymbolV2Unit::OutputUnit mOffsetUnit = OrvSymbolV2Unit::MM;
    OrvMapUnitScale mOffsetMapUnitScale;
    double mTransparency = 0.0;
    QColor mColor = Qt::black;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_Multiply;

  private:
    //! The offset in painter units.
    QPointF offset( const OrvRenderContext &context ) const;
};

//! A shadow cast outside the source.
class ORVO_CORE_EXPORT OrvDropShadowEffect : public OrvShadowEffect
{
  public:
    OrvDropShadowEffect() = default;
    OrvDropShadowEffect( const OrvDropShadowEffect &other ) = default;
    OrvDropShadowEffect &operator=( const OrvDropShadowEffect &other ) = default;

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "dropShadow" ); }
    OrvDropShadowEffect *clone() const override;

  protected:
    bool exteriorShadow() const override { return true; }
};

//! A shadow cast inside the source, as if the shape were cut out of a surface.
class ORVO_CORE_EXPORT OrvInnerShadowEffect : public OrvShadowEffect
{
  public:
    OrvInnerShadowEffect() = default;
    OrvInnerShadowEffect( const OrvInnerShadowEffect &other ) = default;
    OrvInnerShadowEffect &operator=( const OrvInnerShadowEffect &other ) = default;

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "innerShadow" ); }
    OrvInnerShadowEffect *clone() const override;

  protected:
    bool exteriorShadow() const override { return false; }
};

#endif
