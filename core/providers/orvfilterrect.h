#ifndef ORVFILTERRECT_H
#define ORVFILTERRECT_H

#include "geometry/orvgeometry.h"
#include "providers/orvfeaturerequest.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * The geometry a filter rectangle stands for: the point it is where it has
 * neither width nor height, the line it is where it lacks one of them,
 * else its polygon. A rectangle of no width still finds what it touches.
 */
ORVO_CORE_EXPORT OrvGeometry orvFilterRectGeometry( const OrvRectangle &rect );

/**
 * Whether \a geometry meets the filter rectangle of \a request: its
 * bounding box meets it, and with ExactIntersect the geometry itself meets
 * the rectangle's geometry (bounds included). A null or empty geometry
 * meets nothing.
 */
ORVO_CORE_EXPORT bool orvMeetsFilterRect( const OrvFeatureRequest &request, const OrvGeometry *geometry );

#endif
