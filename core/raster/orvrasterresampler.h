#ifndef ORVRASTERRESAMPLER_H
#define ORVRASTERRESAMPLER_H

#include <QString>

#include "runtime/orvo_core_export.h"
#include "runtime/orvobjectwatch.h"

class QImage;

/**
 * Scales a rendered raster image to the size of a destination image.
 * Source and destination cover the same area: the centre of each
 * destination pixel is placed in the source by the ratio of the sizes.
 */
class ORVO_CORE_EXPORT OrvRasterResampler
{
  public:
    virtual ~OrvRasterResampler() { OrvObjectWatch::destroyed( this ); }

    //! Fills dstImage (at its size and in its format) from srcImage; nothing when either is null.
    virtual void resample( const QImage &srcImage, QImage &dstImage ) = 0;
    //! The kind's name, as stored in XML.
    virtual QString type() const = 0;
    //! A new copy, owned by the caller.
    virtual OrvRasterResampler *clone() const = 0;
};

#endif
