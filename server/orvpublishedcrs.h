#ifndef ORVPUBLISHEDCRS_H
#define ORVPUBLISHEDCRS_H

#include "crs/orvcoordinatereferencesystem.h"

/**
 * The CRS a service publishes data of \a crs in: one that clients know by
 * its code. \a crs itself where it has an authority's code; else the CRS
 * whose code PROJ finds for the same parameters on the same ellipsoid (a
 * UTM zone on an unnamed datum of the WGS 84 ellipsoid is published as that
 * zone of WGS 84); else \a fallback (the project's CRS), else EPSG:4326.
 * Data are transformed into it where it is not \a crs.
 */
namespace OrvPublishedCrs
{
  //! \a asIs, when given, tells whether coordinates of \a crs hold in the result unchanged (the same parameters and ellipsoid).
  OrvCoordinateReferenceSystem of( const OrvCoordinateReferenceSystem &crs, const OrvCoordinateReferenceSystem &fallback, bool *asIs = nullptr );

  //! Whether \a crs has a code clients can ask for (an authority's, not a user's own).
  bool hasPublicCode( const OrvCoordinateReferenceSystem &crs );
}

#endif
