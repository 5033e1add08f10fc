#ifndef ORVBILINEARRASTERRESAMPLER_H
#define ORVBILINEARRASTERRESAMPLER_H

#include "raster/orvrasterresampler.h"

/**
 * Bilinear resampling: each channel (premultiplied by alpha) is weighted
 * from the four source pixels around the destination pixel's centre;
 * beyond the border the edge pixels are repeated.
 */
class ORVO_CORE_EXPORT OrvBilinearRasterResampler : public OrvRasterResampler
{
  public:
    OrvBilinearRasterResampler() = default;

    void resample( const QImage &srcImage, QImage &dstImage ) override;
    QString type() const override { return QStringLiteral( "bilinear" ); }
    OrvBilinearRasterResampler *clone() const override;
};

#endif
