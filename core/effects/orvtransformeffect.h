/*
 * Declares an effect that moves, turns, scales, shears or mirrors its source. Setters only store
 * values: the matrix is worked out afresh from them for each drawing and each bounds query, so a
 * change needs no further call to take effect. With the default values the matrix is the identity
 * and the source is drawn unchanged.
 */
#ifndef ORVTRANSFORMEFFECT_H
#define ORVTRANSFORMEFFECT_H

#include <QTransform>

#include "types/orvmapunitscale.h"
#include "rendering/orvpainteffect.h"
#include "symbology/symbols/orvsymbolunits.h"

/**
 * Draws the source through an affine transform about the centre of the
 * source's bounds: reflection, scaling, shearing, rotation (degrees,
 * clockwise) and a translation in a unit of its own, in that order.
 */
class ORVO_CORE_EXPORT OrvTransformEffect : public OrvPaintEffect
{
  public:
    OrvTransformEffect() = default;
    OrvTransformEffect( const OrvTransformEffect &other ) = default;
    OrvTransformEffect &operator=( const OrvTransformEffect &other ) = default;

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "transform" ); }
    // Returns the class's own type, which C++ allows for an override, so callers holding this
    // class need no cast.
    OrvTransformEffect *clone() const override;
    OrvStringMap properties() const override;
    // Overriding one overload hides the base class's others of that name, and the using
    // declaration after it makes them visible again.
    void readProperties( const OrvStringMap &props ) override;
    using OrvPaintEffect::readProperties;

    void setTranslateX( double x ) { mTranslateX = x; }
    double translateX() const { return mTranslateX; }
    void setTranslateY( double y ) { mTranslateY = y; }
    double translateY() const { return mTranslateY; }
    // One unit serves both translations. Changing it leaves the numbers alone, so 2 stays 2 but in
    // the new unit.
    void setTranslateUnit( OrvSymbolV2Unit::OutputUnit unit ) { mTranslateUnit = unit; }
    OrvSymbolV2Unit::OutputUnit translateUnit() const { return mTranslateUnit; }
    void setTranslateMapUnitScale( const OrvMapUnitScale &scale ) { mTranslateMapUnitScale = scale; }
    const OrvMapUnitScale &translateMapUnitScale() const { return mTranslateMapUnitScale; }
    // A factor about the centre: 1 keeps the width, and a negative value mirrors as setReflectX()
    // does. A negative scale together with the reflection cancels out.
    void setScaleX( double x ) { mScaleX = x; }
    double scaleX() const { return mScaleX; }
    void setScaleY( double y ) { mScaleY = y; }
    double scaleY() const { return mScaleY; }
    void setRotation( double rotation ) { mRotation = rotation; }
    double rotation() const { return mRotation; }
    // The sideways shift per unit of height: with 0.5, a point 10 units below the centre moves 5
    // to the right.
    void setShearX( double x ) { mShearX = x; }
    double shearX() const { return mShearX; }
    void setShearY( double y ) { mShearY = y; }
    double shearY() const { return mShearY; }
    void setReflectX( bool reflectX ) { mReflectX = reflectX; }
    bool reflectX() const { return mReflectX; }
    void setReflectY( bool reflectY ) { mReflectY = reflectY; }
    bool reflectY() const { return mReflectY; }

  protected:
    void draw( OrvRenderContext &context ) override;
    // Has to cover what draw() paints, so both rely on createTransform().
    QRectF boundingRect( const QRectF &rect, const OrvRenderContext &context ) const override;

  private:
    //! The transform in painter units for a source with bounds \a bounds.
    QTransform createTransform( const QRectF &bounds, const OrvRenderContext &context ) const;

    double mTranslateX = 0.0;
    double mTranslateY = 0.0;
    OrvSymbolV2Unit::OutputUnit mTranslateUnit = OrvSymbolV2Unit::MM;
    OrvMapUnitScale mTranslateMapUnitScale;
    double mScaleX = 1.0;
    double mScaleY = 1.0;
    double mRotation = 0.0;
    double mShearX = 0.0;
    double mShearY = 0.0;
    bool mReflectX = false;
    bool mReflectY = false;
};

#endif
