#ifndef ORVSNAPPINGRESULT_H
#define ORVSNAPPINGRESULT_H

#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "runtime/orvtypes.h"

class OrvVectorLayer;

/**
 * A position a point snapped to on a feature's geometry, with the vertices
 * around it.
 *
 * For a snap to a vertex, snappedVertexNr is that vertex and the before and
 * after vertices are its neighbours (number -1 where it has none). For a
 * snap to a segment, snappedVertexNr is -1 and the before and after
 * vertices are the ends of the segment.
 */
struct ORVO_CORE_EXPORT OrvSnappingResult
{
  //! The snapped position.
  OrvPoint snappedVertex;
  int snappedVertexNr = 0;
  OrvPoint beforeVertex;
  int beforeVertexNr = 0;
  OrvPoint afterVertex;
  int afterVertexNr = 0;
  //! The feature snapped to.
  OrvFeatureId snappedAtGeometry = 0;
  //! The layer of that feature (not owned).
  OrvVectorLayer *layer = nullptr;
};

#endif
