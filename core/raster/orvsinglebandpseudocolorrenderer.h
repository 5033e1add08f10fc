#ifndef ORVSINGLEBANDPSEUDOCOLORRENDERER_H
#define ORVSINGLEBANDPSEUDOCOLORRENDERER_H

#include "raster/orvrasterrenderer.h"

class OrvRasterShader;

/**
 * Colours one band through a raster shader (owned); cells that the shader
 * gives no colour are transparent. The classification minimum and
 * maximum, and where they came from, are kept for the user's tools.
 */
class ORVO_CORE_EXPORT OrvSingleBandPseudoColorRenderer : public OrvRasterRenderer
{
  public:
    OrvSingleBandPseudoColorRenderer( OrvRasterInterface *input, int band, OrvRasterShader *shader );
    ~OrvSingleBandPseudoColorRenderer() override;

    static OrvRasterRenderer *create( const QDomElement &elem, OrvRasterInterface *input );

    OrvSingleBandPseudoColorRenderer *clone() const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    OrvRasterShader *shader() { return mShader; }
    const OrvRasterShader *shader() const { return mShader; }
    //! Takes the shader (null for none); the one held before is deleted.
    void setShader( OrvRasterShader *shader );
    //! Gives up the shader (the caller owns it).
    OrvRasterShader *takeShader();

    int band() const { return mBand; }
    //! Sets the band when the input has it (any band without input).
    void setBand( int band );

    double classificationMin() const { return mClassificationMin; }
    double classificationMax() const { return mClassificationMax; }
    void setClassificationMin( double min ) { mClassificationMin = min; }
    void setClassificationMax( double max ) { mClassificationMax = max; }
    int classificationMinMaxOrigin() const { return mClassificationMinMaxOrigin; }
    void setClassificationMinMaxOrigin( int origin ) { mClassificationMinMaxOrigin = origin; }

    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    //! The shader function's entries.
    void legendSymbologyItems( OrvRasterLegendItemList &items ) const override;
    QList<int> usesBands() const override;

  private:
    OrvRasterShader *mShader = nullptr;
    int mBand;
    double mClassificationMin;
    double mClassificationMax;
    int mClassificationMinMaxOrigin = MinMaxUnknown;
};

#endif
