#ifndef ORVSINGLEBANDCOLORDATARENDERER_H
#define ORVSINGLEBANDCOLORDATARENDERER_H

#include "raster/orvrasterrenderer.h"

/**
 * Draws a band whose cells are colours (ARGB32, premultiplied or not) as
 * they are, under the renderer's opacity and alpha band.
 */
class ORVO_CORE_EXPORT OrvSingleBandColorDataRenderer : public OrvRasterRenderer
{
  public:
    OrvSingleBandColorDataRenderer( OrvRasterInterface *input, int band );

    static OrvRasterRenderer *create( const QDomElement &elem, OrvRasterInterface *input );

    OrvSingleBandColorDataRenderer *clone() const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;
    //! Accepts an input (or none) whose band is of a colour type.
    bool setInput( OrvRasterInterface *input ) override;

    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    QList<int> usesBands() const override;

  private:
    int mBand;
};

#endif
