#ifndef ORVSCREENPOLYGONS_H
#define ORVSCREENPOLYGONS_H

#include <QList>
#include <QPolygonF>

#include "runtime/orvo_core_export.h"

class OrvAbstractGeometryV2;
class OrvGeometry;
class OrvRenderContext;

/**
 * One polygon in the painter's coordinates: its exterior ring and the
 * rings of its holes.
 */
struct ORVO_CORE_EXPORT OrvScreenPolygon
{
  QPolygonF exterior;
  QList<QPolygonF> holes;
};

/**
 * Geometries turned into the painter's coordinates (through the context's
 * coordinate transform and its map-to-pixel transform) for the renderers
 * that draw polygons themselves.
 */
namespace OrvScreenPolygons
{
  //! The points of \a ring (in the layer's coordinates) in painter coordinates; empty when they cannot be transformed.
  ORVO_CORE_EXPORT QPolygonF toScreen( const QPolygonF &ring, const OrvRenderContext &context );
  //! Every polygon of \a geometry (collections opened; curves segmentized), in painter coordinates.
  ORVO_CORE_EXPORT QList<OrvScreenPolygon> polygons( const OrvAbstractGeometryV2 *geometry, const OrvRenderContext &context );
  //! The polygons of a painter-coordinate geometry (the result of an overlay).
  ORVO_CORE_EXPORT QList<OrvScreenPolygon> fromGeometry( const OrvGeometry &geometry );
  //! A polygon geometry of \a polygon (coordinates as they are).
  ORVO_CORE_EXPORT OrvGeometry toGeometry( const OrvScreenPolygon &polygon );
}

#endif
