#ifndef ORVBEARINGUTILS_H
#define ORVBEARINGUTILS_H

#include "runtime/orvo_core_export.h"

class OrvCoordinateReferenceSystem;
class OrvPoint;

//! Bearing helpers.
class ORVO_CORE_EXPORT OrvBearingUtils
{
  public:
    /**
     * The direction of true north at \a point (in \a crs's coordinates),
     * in degrees clockwise from the CRS's grid north. 0 for a geographic
     * CRS. Throws OrvCsException when the point cannot be transformed and
     * OrvException for an invalid CRS.
     */
    static double bearingTrueNorth( const OrvCoordinateReferenceSystem &crs, const OrvPoint &point );
};

#endif
