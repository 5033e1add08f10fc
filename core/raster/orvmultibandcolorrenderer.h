#ifndef ORVMULTIBANDCOLORRENDERER_H
#define ORVMULTIBANDCOLORRENDERER_H

#include "raster/orvrasterrenderer.h"

class OrvContrastEnhancement;

/**
 * Draws three bands as the red, green and blue of each cell, each through
 * its contrast enhancement (owned; values are clamped to 0 to 255 without
 * one). A cell is transparent when any of its bands is no-data or outside
 * its enhancement's displayable range; a channel without a band (-1) is 0.
 * Three-value transparency rules apply to the bands' raw values.
 */
class ORVO_CORE_EXPORT OrvMultiBandColorRenderer : public OrvRasterRenderer
{
  public:
    OrvMultiBandColorRenderer( OrvRasterInterface *input, int redBand, int greenBand, int blueBand,
                               OrvContrastEnhancement *redEnhancement = nullptr,
                               OrvContrastEnhancement *greenEnhancement = nullptr,
                               OrvContrastEnhancement *blueEnhancement = nullptr );
    ~OrvMultiBandColorRenderer() override;

    static OrvRasterRenderer *create( const QDomElement &elem, OrvRasterInterface *input );

    OrvMultiBandColorRenderer *clone() const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    int redBand() const { return mRedBand; }
    void setRedBand( int band ) { mRedBand = band; }
    int greenBand() const { return mGreenBand; }
    void setGreenBand( int band ) { mGreenBand = band; }
    int blueBand() const { return mBlueBand; }
    void setBlueBand( int band ) { mBlueBand = band; }

    OrvContrastEnhancement *redContrastEnhancement() const { return mRedContrastEnhancement; }
    OrvContrastEnhancement *greenContrastEnhancement() const { return mGreenContrastEnhancement; }
    OrvContrastEnhancement *blueContrastEnhancement() const { return mBlueContrastEnhancement; }
    //! Take the enhancement (null for none); the one held before is deleted.
    void setRedContrastEnhancement( OrvContrastEnhancement *enhancement );
    void setGreenContrastEnhancement( OrvContrastEnhancement *enhancement );
    void setBlueContrastEnhancement( OrvContrastEnhancement *enhancement );
    //! Give up the enhancement (the caller owns it).
    OrvContrastEnhancement *takeRedContrastEnhancement();
    OrvContrastEnhancement *takeGreenContrastEnhancement();
    OrvContrastEnhancement *takeBlueContrastEnhancement();

    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    //! The red, green and blue bands that are set, each once.
    QList<int> usesBands() const override;

  private:
    int mRedBand;
    int mGreenBand;
    int mBlueBand;
    OrvContrastEnhancement *mRedContrastEnhancement;
    OrvContrastEnhancement *mGreenContrastEnhancement;
    OrvContrastEnhancement *mBlueContrastEnhancement;
};

#endif
