#ifndef ORVFILTERGEOMETRIES_H
#define ORVFILTERGEOMETRIES_H

#include <QDomElement>

#include "crs/orvcoordinatereferencesystem.h"

/**
 * The geometries of an OGC filter brought into the CRS of the layer it
 * selects from: the GML geometries, boxes and envelopes that the spatial
 * operators compare the features with are read in the CRS their srsName
 * names (a URN or URL name in that CRS's axis order) and written back in
 * the layer's CRS, without an srsName. Those that name none are taken to be
 * in the layer's CRS already.
 */
namespace OrvFilterGeometries
{
  /**
   * Brings the geometries of \a filter into \a layerCrs, those that name no
   * CRS from \a defaultCrs where it is valid; a service exception for an
   * unknown CRS or a geometry that does not read or transform.
   */
  void toLayerCrs( QDomElement &filter, const OrvCoordinateReferenceSystem &layerCrs,
                   const OrvCoordinateReferenceSystem &defaultCrs = OrvCoordinateReferenceSystem() );
}

#endif
