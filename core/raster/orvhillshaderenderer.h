#ifndef ORVHILLSHADERENDERER_H
#define ORVHILLSHADERENDERER_H

#include "raster/orvrasterrenderer.h"

/**
 * Shades one band as terrain lit by a light at an azimuth (degrees
 * clockwise from north) and an altitude (degrees above the horizon).
 * Slopes come from Horn's 3 x 3 differences over the cell size of the
 * request, heights scaled by the z factor; a cell facing the light is
 * white, one in its own shadow black. Multi-directional shading combines
 * lights from 225, 270, 315 and 360 degrees, each weighted by how much the
 * cell's slope faces along it. Missing neighbours (no-data, or beyond the
 * raster) take the cell's own height.
 */
class ORVO_CORE_EXPORT OrvHillshadeRenderer : public OrvRasterRenderer
{
  public:
    OrvHillshadeRenderer( OrvRasterInterface *input, int band, double lightAzimuth, double lightAltitude );

    static OrvRasterRenderer *create( const QDomElement &elem, OrvRasterInterface *input );

    OrvHillshadeRenderer *clone() const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    int band() const { return mBand; }
    //! Sets the band when the input has it (any band without input).
    void setBand( int band );
    double azimuth() const { return mLightAzimuth; }
    void setAzimuth( double azimuth ) { mLightAzimuth = azimuth; }
    double altitude() const { return mLightAngle; }
    void setAltitude( double altitude ) { mLightAngle = altitude; }
    double zFactor() const { return mZFactor; }
    void setZFactor( double zFactor ) { mZFactor = zFactor; }
    bool multiDirectional() const { return mMultiDirectional; }
    void setMultiDirectional( bool multiDirectional ) { mMultiDirectional = multiDirectional; }

    void writeXML( QDomDocument &doc, QDomElement &parentElem ) override;
    QList<int> usesBands() const override;

  private:
    int mBand;
    double mZFactor = 1.0;
    double mLightAngle;
    double mLightAzimuth;
    bool mMultiDirectional = false;
};

#endif
