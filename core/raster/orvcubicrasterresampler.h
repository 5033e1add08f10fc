#ifndef ORVCUBICRASTERRESAMPLER_H
#define ORVCUBICRASTERRESAMPLER_H

#include "raster/orvrasterresampler.h"

/**
 * Bicubic resampling with the cubic convolution kernel (a = -0.5): each
 * channel (premultiplied by alpha) is weighted from the 4 x 4 source
 * pixels around the destination pixel's centre and clamped, so that no
 * colour overshoots its alpha; beyond the border the edge pixels are
 * repeated.
 */
class ORVO_CORE_EXPORT OrvCubicRasterResampler : public OrvRasterResampler
{
  public:
    OrvCubicRasterResampler();

    void resample( const QImage &srcImage, QImage &dstImage ) override;
    QString type() const override { return QStringLiteral( "cubic" ); }
    OrvCubicRasterResampler *clone() const override;

    //! The kernel's free parameter.
    double kernelParameter() const { return mA; }

  private:
    //! Weight of the kernel at distance x.
    double kernel( double x ) const;

    double mA;
};

#endif
