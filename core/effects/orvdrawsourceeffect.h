#ifndef ORVDRAWSOURCEEFFECT_H
#define ORVDRAWSOURCEEFFECT_H

#include "rendering/orvpainteffect.h"

/**
 * Draws the source unchanged, with a transparency and a blend mode; the
 * effect of a plain drawing inside an effect stack.
 */
class ORVO_CORE_EXPORT OrvDrawSourceEffect : public OrvPaintEffect
{
  public:
    OrvDrawSourceEffect() = default;
    OrvDrawSourceEffect( const OrvDrawSourceEffect &other ) = default;
    OrvDrawSourceEffect &operator=( const OrvDrawSourceEffect &other ) = default;

    //! A new effect read from a properties map.
    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "drawSource" ); }
    OrvDrawSourceEffect *clone() const override;
    OrvStringMap properties() const override;
    void readProperties( const OrvStringMap &props ) override;
    using OrvPaintEffect::readProperties;

    void setTransparency( double transparency ) { mTransparency = transparency; }
    double transparency() const { return mTransparency; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

  protected:
    void draw( OrvRenderContext &context ) override;

  private:
    double mTransparency = 0.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
};

#endif
