#ifndef ORVO_BINDING_GEOMETRY_ORVGEOMETRYBINDING_H
#define ORVO_BINDING_GEOMETRY_ORVGEOMETRYBINDING_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "geometry/orvabstractgeometryv2.h"

// Detaches the Python handle of a geometry its native owner deletes (the
// geometries' destruction hook).
void orvoGeometryDestroyed( OrvAbstractGeometryV2 *g );

#endif
