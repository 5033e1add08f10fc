#ifndef ORVRASTERBANDSTATS_H
#define ORVRASTERBANDSTATS_H

#include <limits>

#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Statistics of one band over an extent, read at a size in cells, as a
 * raster interface computes and keeps them.
 */
class ORVO_CORE_EXPORT OrvRasterBandStats
{
  public:
    enum Stats
    {
      None = 0,
      Min = 1,
      Max = 1 << 1,
      Range = 1 << 2,
      Sum = 1 << 3,
      Mean = 1 << 4,
      StdDev = 1 << 5,
      SumOfSquares = 1 << 6,
      All = Min | Max | Range | Sum | Mean | StdDev | SumOfSquares,
    };

    /**
     * Whether this record answers a request for \a s: same band, extent and
     * size, and every statistic asked for was gathered.
     */
    bool contains( const OrvRasterBandStats &s ) const
    {
      return s.bandNumber == bandNumber && s.extent == extent && s.width == width && s.height == height
             && ( s.statsGathered & statsGathered ) == s.statsGathered;
    }

    int bandNumber = 1;
    quint64 elementCount = 0;
    double maximumValue = std::numeric_limits<double>::lowest();
    double minimumValue = std::numeric_limits<double>::max();
    double mean = 0;
    double range = 0;
    double stdDev = 0;
    int statsGathered = None;
    double sum = 0;
    double sumOfSquares = 0;
    int width = 0;
    int height = 0;
    OrvRectangle extent;
};

#endif
