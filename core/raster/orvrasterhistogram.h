#ifndef ORVRASTERHISTOGRAM_H
#define ORVRASTERHISTOGRAM_H

#include <QVector>

#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * The histogram of one band: the request (band, bins, value range,
 * extent, size, whether values outside the range count in the end bins)
 * and its counts.
 */
class ORVO_CORE_EXPORT OrvRasterHistogram
{
  public:
    typedef QVector<int> HistogramVector;

    /**
     * Same request: band, bin count, out-of-range flag, value range (within
     * 2^-50), extent and size. Counts and validity are not compared.
     */
    bool operator==( const OrvRasterHistogram &h ) const;

    int bandNumber = 0;
    int binCount = 0;
    int nonNullCount = 0;
    bool includeOutOfRange = false;
    HistogramVector histogramVector;
    double maximum = 0;
    double minimum = 0;
    int width = 0;
    int height = 0;
    OrvRectangle extent;
    bool valid = false;
};

#endif
