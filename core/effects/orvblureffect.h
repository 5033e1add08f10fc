/*
 * Declares a paint effect whose settings are plain values, so the defaulted copy operations are
 * all that clone() needs. draw() reads the settings at render time, and boundingRect() derives the
 * margin around the source from the blur level.
 */
#ifndef ORVBLUREFFECT_H
#define ORVBLUREFFECT_H

#include "rendering/orvpainteffect.h"
#include "effects/orveffectutils.h"

/**
 * Draws the source blurred: a stack blur (fast, a box blur run three times)
 * or a true gaussian blur, of a radius in pixels (the blur level).
 */
class ORVO_CORE_EXPORT OrvBlurEffect : public OrvPaintEffect
{
  public:
    /* properties() stores these as numbers under blur_method, so reordering them would change the
       meaning of stored settings. */
    enum BlurMethod
    {
      StackBlur,
      GaussianBlur
    };

    OrvBlurEffect() = default;
    OrvBlurEffect( const OrvBlurEffect &other ) = default;
    OrvBlurEffect &operator=( const OrvBlurEffect &other ) = default;

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "blur" ); }
    OrvBlurEffect *clone() const override;
    OrvStringMap properties() const override;
    /* This override would hide the base class's other readProperties() overloads; the using
       declaration keeps them callable on an OrvBlurEffect. */
    void readProperties( const OrvStringMap &props ) override;
    using OrvPaintEffect::readProperties;

    /* Applies the same cap as readProperties(), so levels set in code and stored levels obey one
       limit. */
    void setBlurLevel( int level ) { mBlurLevel = OrvEffectUtils::cappedBlurLevel( level ); }
    int blurLevel() const { return mBlurLevel; }
    void setBlurMethod( BlurMethod method ) { mBlurMethod = method; }
    BlurMethod blurMethod() const { return mBlurMethod; }
    void setTransparency( double transparency ) { mTransparency = transparency; }
    double transparency() const { return mTransparency; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

  protected:
    void draw( OrvRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const OrvRenderContext &context ) const override;

  private:
    int mBlurLevel = 10;
    BlurMethod mBlurMethod = StackBlur;
    /* 0 is opaque, and from 1 upwards draw() returns without painting; the setter does not clamp. */
    double mTransparency = 0.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
};

#endif
