#ifndef ORVCOLOREFFECT_H
#define ORVCOLOREFFECT_H

#include <QColor>

#include "effects/orvimageoperation.h"
#include "rendering/orvpainteffect.h"

/**
 * Draws the source with its colours changed: brightness, contrast,
 * saturation, a grayscale conversion and colorizing towards one colour,
 * then with a transparency and a blend mode.
 */
class ORVO_CORE_EXPORT OrvColorEffect : public OrvPaintEffect
{
  public:
    OrvColorEffect() = default;
    OrvColorEffect( const OrvColorEffect &other ) = default;
    OrvColorEffect &operator=( const OrvColorEffect &other ) = default;

    static OrvPaintEffect *create( const OrvStringMap &map );

    QString type() const override { return QStringLiteral( "color" ); }
    OrvColorEffect *clone() const override;
    OrvStringMap properties() const override;
    void readProperties( const OrvStringMap &props ) override;
    using OrvPaintEffect::readProperties;

    //! Brightness, -255 to 255 (clamped).
    void setBrightness( int brightness ) { mBrightness = qBound( -255, brightness, 255 ); }
    int brightness() const { return mBrightness; }
    //! Contrast, -100 to 100 (clamped).
    void setContrast( int contrast ) { mContrast = qBound( -100, contrast, 100 ); }
    int contrast() const { return mContrast; }
    //! Saturation factor: 0 grey, 1 unchanged, above 1 stronger colours.
    void setSaturation( double saturation ) { mSaturation = saturation; }
    double saturation() const { return mSaturation; }
    void setGrayscaleMode( OrvImageOperation::GrayscaleMode mode ) { mGrayscaleMode = mode; }
    OrvImageOperation::GrayscaleMode grayscaleMode() const { return mGrayscaleMode; }
    void setColorizeOn( bool colorizeOn ) { mColorizeOn = colorizeOn; }
    bool colorizeOn() const { return mColorizeOn; }
    //! The colour to colorize towards (an invalid colour is refused).
    void setColorizeColor( const QColor &color );
    QColor colorizeColor() const { return mColorizeColor; }
    //! How far to colorize, in percent (0 to 100).
    void setColorizeStrength( int strength ) { mColorizeStrength = strength; }
    int colorizeStrength() const { return mColorizeStrength; }
    void setTransparency( double transparency ) { mTransparency = transparency; }
    double transparency() const { return mTransparency; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

  protected:
    void draw( OrvRenderContext &context ) override;

  private:
    double mTransparency = 0.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    int mBrightness = 0;
    int mContrast = 0;
    double mSaturation = 1.0;
    OrvImageOperation::GrayscaleMode mGrayscaleMode = OrvImageOperation::GrayscaleOff;
    bool mColorizeOn = false;
    QColor mColorizeColor = QColor::fromRgb( 255, 128, 128 );
    int mColorizeStrength = 100;
};

#endif
