/*
 * Builds the path of a polygon or polyline, with the draw mode deciding both whether it closes and
 * how it fills.
 */
#include "rendering/orvpolygonpath.h"

QPainterPath OrvPolygonPath::fromPoints( const QPointF *points, int count, QPaintEngine::PolygonDrawMode mode )
{
  QPainterPath path;
  if ( count <= 0 )
    return path;
  path.moveTo( points[0] );
  for ( int i = 1; i < count; ++i )
    path.lineTo( points[i] );
  if ( mode != QPaintEngine::PolylineMode )
    path.closeSubpath();
  path.setFillRule( mode == QPaintEngine::WindingMode ? Qt::WindingFill : Qt::OddEvenFill );
  return path;
}
