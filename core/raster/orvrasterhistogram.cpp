#include "raster/orvrasterhistogram.h"
#include "raster/orvrastervalues_p.h"

bool OrvRasterHistogram::operator==( const OrvRasterHistogram &h ) const
{
  return h.bandNumber == bandNumber && h.binCount == binCount && h.includeOutOfRange == includeOutOfRange
         && OrvRasterValues::boundsEqual( h.maximum, maximum ) && OrvRasterValues::boundsEqual( h.minimum, minimum ) && h.extent == extent
         && h.width == width && h.height == height;
}
