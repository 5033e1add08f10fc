#ifndef ORVPOLYGONPATH_H
#define ORVPOLYGONPATH_H

#include <QPaintEngine>
#include <QPainterPath>

#include "runtime/orvo_core_export.h"

/**
 * The path a paint engine's drawPolygon() call draws, for engines that
 * handle every shape as a path: the points joined in order, closed unless
 * the mode is a polyline, filled by the winding rule only in winding mode.
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvPolygonPath
{
  public:
    //! The path of \a count \a points drawn in \a mode (empty without points).
    static QPainterPath fromPoints( const QPointF *points, int count, QPaintEngine::PolygonDrawMode mode );
};

#endif // ORVPOLYGONPATH_H
