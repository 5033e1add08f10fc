#ifndef ORVCLIPPER_H
#define ORVCLIPPER_H

#include <QPolygonF>
#include <QVector>

#include "types/orvrectangle.h"
#include "geometry/orvwkbptr.h"

/**
 * Sutherland-Hodgman clipping of rings and lines to a rectangle, one
 * boundary at a time (x maximum, y maximum, x minimum, y minimum).
 */
class ORVO_CORE_EXPORT OrvClipper
{
  public:
    enum Boundary
    {
      XMax,
      XMin,
      YMax,
      YMin,
    };

    //! The fixed bounds trimFeature() clips to, well inside what a painter
    //! can take.
    static const double MAX_X;
    static const double MIN_X;
    static const double MAX_Y;
    static const double MIN_Y;
    //! Below this size an edge is taken as parallel to a boundary.
    static const double SMALL_NUM;

    //! Trims the coordinates to the fixed bounds; shapeOpen for a line.
    static void trimFeature( QVector<double> &x, QVector<double> &y, bool shapeOpen );
    static void trimPolygon( QPolygonF &pts, const OrvRectangle &clipRect );
    //! Reads a line from the cursor (header included) and puts its points,
    //! clipped to the rectangle, into line; returns the cursor after it.
    static OrvConstWkbPtr clippedLineWKB( OrvConstWkbPtr &wkb, const OrvRectangle &clipExtent, QPolygonF &line );

  private:
    static void trimFeatureToBoundary( const QVector<double> &inX, const QVector<double> &inY, QVector<double> &outX, QVector<double> &outY,
                                       Boundary b, bool shapeOpen );
    static void trimPolygonToBoundary( const QPolygonF &inPts, QPolygonF &outPts, const OrvRectangle &rect, Boundary b, double boundaryValue );
};

#endif
