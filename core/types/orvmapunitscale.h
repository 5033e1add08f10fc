#ifndef ORVMAPUNITSCALE_H
#define ORVMAPUNITSCALE_H

#include "runtime/orvo_core_export.h"

/**
 * The scale range within which sizes in map units are honoured, and the
 * size limits in millimetres that apply outside it.
 */
class ORVO_CORE_EXPORT OrvMapUnitScale
{
  public:
    explicit OrvMapUnitScale( double minScale = 0.0, double maxScale = 0.0 )
      : minScale( minScale )
      , maxScale( maxScale )
    {}

    double minScale;
    double maxScale;
    bool minSizeMMEnabled = false;
    double minSizeMM = 0.0;
    bool maxSizeMMEnabled = false;
    double maxSizeMM = 0.0;

    bool operator==( const OrvMapUnitScale &other ) const;
    bool operator!=( const OrvMapUnitScale &other ) const { return !operator==( other ); }
};

#endif
