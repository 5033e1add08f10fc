#ifndef ORVBRIGHTNESSCONTRASTFILTER_H
#define ORVBRIGHTNESSCONTRASTFILTER_H

#include "runtime/orvo_core_export.h"
#include "raster/orvrasterinterface.h"

/**
 * Changes the brightness (-255 to 255, added to each channel) and the
 * contrast (-100 to 100: the channels' distance from the middle gray is
 * scaled by ((contrast + 100) / 100) squared) of the colours of its input.
 * Channels are worked on unpremultiplied and clamped to 0 to 255; alpha is
 * kept.
 */
class ORVO_CORE_EXPORT OrvBrightnessContrastFilter : public OrvRasterInterface
{
  public:
    explicit OrvBrightnessContrastFilter( OrvRasterInterface *input = nullptr );

    OrvBrightnessContrastFilter *clone() const override;
    int bandCount() const override;
    Orvo::DataType dataType( int bandNo ) const override;
    //! Accepts no input, or one that gives colours.
    bool setInput( OrvRasterInterface *input ) override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    int brightness() const { return mBrightness; }
    void setBrightness( int brightness ) { mBrightness = qBound( -255, brightness, 255 ); }
    int contrast() const { return static_cast<int>( mContrast ); }
    void setContrast( int contrast ) { mContrast = qBound( -100, contrast, 100 ); }

    //! Writes a "brightnesscontrast" element under parentElem.
    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    //! Reads a "brightnesscontrast" element (or the one under filterElem).
    void readXML( const QDomElement &filterElem ) override;

    //! One channel (0 to 255) after the adjustment.
    static int adjustColorComponent( int component, int brightness, double contrastFactor );

  private:
    int mBrightness = 0;
    double mContrast = 0;
};

#endif
