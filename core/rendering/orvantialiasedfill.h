#ifndef ORVANTIALIASEDFILL_H
#define ORVANTIALIASEDFILL_H

#include <QPointF>
#include <Qt>

#include "runtime/orvo_core_export.h"

class QBrush;
class QPainter;

/**
 * Fills polygons in one colour straight into the image a painter draws
 * on, with the pixels Qt's raster engine gives the same polygon.
 *
 * The engine finds each pixel's share of the polygon exactly (in 1/256 of a
 * pixel, from the vertices rounded to 1/64), then mixes the colour into the
 * pixel by that share. This does the same sums in the same integers, so the
 * image comes out byte for byte as Qt's, but keeps the cells of the whole
 * polygon at once and writes the pixels as it finds them: Qt's engine
 * starts over for each band of rows its fixed pool can hold, and hands the
 * pixels on in runs through a call each. Thin shapes such as the outlines
 * of stroked lines, with many cells to few pixels, draw in about half the
 * time.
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
    //! Whether fill() draws on \a painter with \a brush.
    static bool handles( const QPainter *painter, const QBrush &brush );

    /**
     * Fills the \a count \a points with \a rule in \a brush on \a painter,
     * which handles() accepts, as QPainter::drawPolygon() would without a
     * pen. False, drawing nothing, for a polygon Qt fills another way: the
     * caller draws it with the painter.
     */
    static bool fill( QPainter *painter, const QPointF *points, int count, Qt::FillRule rule, const QBrush &brush );
};

#endif // ORVANTIALIASEDFILL_H
