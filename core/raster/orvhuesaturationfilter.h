#ifndef ORVHUESATURATIONFILTER_H
#define ORVHUESATURATIONFILTER_H

#include <QColor>

#include "runtime/orvo_core_export.h"
#include "raster/orvrasterinterface.h"

/**
 * Changes the colours of its input: turns them to gray (by lightness,
 * luminosity or the average of the channels), or scales their saturation
 * (-100 to 100: -100 is gray, 100 fully saturated), then optionally
 * colorizes them: the hue and saturation of the colorize colour with the
 * cell's lightness, mixed in at the colorize strength (percent). Channels
 * are worked on unpremultiplied; alpha is kept.
 */
class ORVO_CORE_EXPORT OrvHueSaturationFilter : public OrvRasterInterface
{
  public:
    enum GrayscaleMode
    {
      GrayscaleOff,
      GrayscaleLightness,
      GrayscaleLuminosity,
      GrayscaleAverage
    };

    explicit OrvHueSaturationFilter( OrvRasterInterface *input = nullptr );

    OrvHueSaturationFilter *clone() const override;
    int bandCount() const override;
    Orvo::DataType dataType( int bandNo ) const override;
    //! Accepts no input, or one that gives colours.
    bool setInput( OrvRasterInterface *input ) override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    int saturation() const { return mSaturation; }
    //! Sets the saturation, clamped to -100 to 100.
    void setSaturation( int saturation );
    GrayscaleMode grayscaleMode() const { return mGrayscaleMode; }
    void setGrayscaleMode( GrayscaleMode mode ) { mGrayscaleMode = mode; }
    bool colorizeOn() const { return mColorizeOn; }
    void setColorizeOn( bool on ) { mColorizeOn = on; }
    QColor colorizeColor() const { return mColorizeColor; }
    void setColorizeColor( const QColor &color );
    int colorizeStrength() const { return mColorizeStrength; }
    void setColorizeStrength( int strength ) { mColorizeStrength = strength; }

    //! Writes a "huesaturation" element under parentElem.
    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    //! Reads a "huesaturation" element (or the one under filterElem).
    void readXML( const QDomElement &filterElem ) override;

    //! One unpremultiplied colour after the filter.
    QRgb filtered( QRgb color ) const;

  private:
    int mSaturation = 0;
    //! The saturation as a factor: 0 (gray) to 1 (unchanged) to 2 (full).
    double mSaturationScale = 1;
    GrayscaleMode mGrayscaleMode = GrayscaleOff;
    bool mColorizeOn = false;
    QColor mColorizeColor = QColor( 255, 128, 128 );
    //! Hue and saturation of the colorize colour.
    int mColorizeH = 0;
    int mColorizeS = 0;
    int mColorizeStrength = 100;
};

#endif
