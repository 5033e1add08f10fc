#ifndef ORVANTIALIASEDFILL_H
#define ORVANTIALIASEDFILL_H

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <Qt>

#include "runtime/orvo_core_export.h"

class QBrush;
class QPainter;

/**
 * Fills polygons in one colour straight into the image a painter draws
 * on, with the pixels Qt's raster engine gives the same polygon.
 *
 * Each pixel's share of the polygon is found exactly, in 1/256 of a pixel,
 * from the vertices rounded to 1/64: each edge is cut where it meets the
 * lines between rows, each piece where it meets the lines between columns,
 * at the points exact integer division gives from the ends of the edge and
 * of the piece (rounded down, as Qt's engine rounds them); every pixel gets
 * the height the pieces in it cross and the area right of them, and a
 * pixel's share is the height of the pieces left of it in its row plus its
 * own area. The colour is mixed in by that share as Qt mixes it, so the
 * image comes out byte for byte as Qt's. The cells of a polygon whose box
 * is small are added up where they lie, in a grid of the box; those of a
 * larger one are kept as records, the whole polygon's at once (a band of
 * rows at a time for the largest). The pixels are written as they are
 * found: Qt's engine starts over for each band of rows its fixed pool can
 * hold, and hands the pixels on in runs through a call each. Thin shapes
 * such as the outlines of stroked lines, with many cells to few pixels,
 * draw in about half the time.
 *
 * Only what Qt draws this way is taken: an antialiased painter on a 32-bit
 * image (RGB32 or premultiplied ARGB32), composing source over at full
 * opacity without a clip, moved at most by a translation; a solid brush; a
 * polygon that is no rectangle (those Qt fills by a path of its own) and
 * lies within the coordinates the engine takes unclipped.
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvAntialiasedFill
{
  public:
    //! The most points of a polygon QPainter::drawPolygon() fills whole: it splits larger ones.
    static constexpr int MAX_POLYGON_POINTS = 0xffff;

    //! What a ring stands for, which decides the pixels Qt gives it.
    enum Shape
    {
      Polygon, //!< a polygon of QPainter::drawPolygon(), which Qt splits past MAX_POLYGON_POINTS
      Outline, //!< the outline of a stroke, which Qt fills whole whatever its number of points
    };

    //! Whether fill() draws on \a painter with \a brush.
    static bool handles( const QPainter *painter, const QBrush &brush );

    /**
     * Fills the \a count \a points with \a rule in \a brush on \a painter,
     * which handles() accepts, as QPainter::drawPolygon() would without a
     * pen, or, for an \a shape Outline, as Qt fills a stroke. False, drawing
     * nothing, for a polygon Qt fills another way: the caller draws it with
     * the painter.
     */
    static bool fill( QPainter *painter, const QPointF *points, int count, Qt::FillRule rule, const QBrush &brush, Shape shape = Polygon );

    /**
     * Fills the path of the \a exterior ring and the other \a rings, each
     * closed, with \a rule in \a brush on \a painter, which handles()
     * accepts, as QPainter::drawPath() would without a pen. False, drawing
     * nothing, for a path Qt fills another way.
     */
    static bool fillPath( QPainter *painter, const QPolygonF &exterior, const QList<QPolygonF> &rings, Qt::FillRule rule, const QBrush &brush );
};

#endif // ORVANTIALIASEDFILL_H
