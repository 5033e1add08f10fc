#ifndef ORVSTROKEOUTLINE_H
#define ORVSTROKEOUTLINE_H

#include <QPointF>

#include "runtime/orvo_core_export.h"

class QPainter;
class QPen;

/**
 * Draws polylines with a solid pen by filling the outline of the stroke,
 * built here in one pass, where Qt's stroker would build the same outline
 * with an angle and a length computed for every join.
 *
 * The outline is the one Qt's stroker makes of an open polyline: the left
 * side forward with its joins, the end cap, the right side backward with
 * its joins and the start cap, as one closed ring filled with the winding
 * rule in the pen's brush. Bevel, miter (with the pen's miter limit) and
 * round joins are drawn, with flat, square and round caps; round joins and
 * caps are built of the same arcs Qt uses, so both ways give the same
 * pixels. Points repeated in a row are skipped, as Qt skips them.
 *
 * Pens this does not take (dashes, cosmetic pens, pens of at most one
 * device pixel, which Qt draws through a faster path of its own, pens under
 * a transform that scales, rotates or shears) are drawn by Qt's stroker.
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvStrokeOutline
{
  public:
    //! Whether \a painter draws lines of \a pen through the filled outline.
    static bool handles( const QPainter *painter, const QPen &pen );

    /**
     * Draws the \a count \a points as a polyline with \a pen, which handles()
     * accepts, on \a painter. The outline is filled straight into the image
     * where OrvAntialiasedFill takes the painter and the pen's brush, and by
     * the painter otherwise, which then has its pen and brush as the fill
     * needs them (no pen, the pen's brush): the caller puts them back. An
     * outline of more points than QPainter::drawPolygon() fills whole, where
     * the direct fill does not take the painter, is left to Qt's stroker
     * (the painter then has the pen and no brush).
     */
    static void drawPolyline( QPainter *painter, const QPointF *points, int count, const QPen &pen );
};

#endif // ORVSTROKEOUTLINE_H
