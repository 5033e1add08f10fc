#ifndef ORVSINGLEBANDGRAYRENDERER_H
#define ORVSINGLEBANDGRAYRENDERER_H

#include "raster/orvrasterrenderer.h"

class OrvContrastEnhancement;

/**
 * Draws one band as shades of gray: its contrast enhancement (owned) maps
 * values to 0 to 255 and hides values outside its displayable range;
 * without one, values are clamped to 0 to 255. WhiteToBlack draws low
 * values white.
 */
class ORVO_CORE_EXPORT OrvSingleBandGrayRenderer : public OrvRasterRenderer
{
  public:
    enum Gradient
    {
      BlackToWhite,
      WhiteToBlack
    };

    OrvSingleBandGrayRenderer( OrvRasterInterface *input, int grayBand );
    ~OrvSingleBandGrayRenderer() override;

    //! A renderer from a "rasterrenderer" element of this kind (its input set to input).
    static OrvRasterRenderer *create( const QDomElement &elem, OrvRasterInterface *input );

    OrvSingleBandGrayRenderer *clone() const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    int grayBand() const { return mGrayBand; }
    void setGrayBand( int band ) { mGrayBand = band; }
    Gradient gradient() const { return mGradient; }
    void setGradient( Gradient gradient ) { mGradient = gradient; }
    const OrvContrastEnhancement *contrastEnhancement() const { return mContrastEnhancement; }
    OrvContrastEnhancement *contrastEnhancement() { return mContrastEnhancement; }
    //! Takes the enhancement (null for none); the one held before is deleted.
    void setContrastEnhancement( OrvContrastEnhancement *enhancement );
    //! Gives up the enhancement (the caller owns it).
    OrvContrastEnhancement *takeContrastEnhancement();

    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    //! The enhancement's minimum (black) and maximum (white), when there is an enhancement.
    void legendSymbologyItems( OrvRasterLegendItemList &items ) const override;
    QList<int> usesBands() const override;

  private:
    int mGrayBand;
    Gradient mGradient = BlackToWhite;
    OrvContrastEnhancement *mContrastEnhancement = nullptr;
};

#endif
