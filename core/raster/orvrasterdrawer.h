#ifndef ORVRASTERDRAWER_H
#define ORVRASTERDRAWER_H

#include "runtime/orvo_core_export.h"

class QPainter;
class OrvMapToPixel;
class OrvRasterBlockFeedback;
class OrvRasterIterator;
class OrvRenderContext;
struct OrvRasterViewPort;

/**
 * Draws band 1 of its iterator's input (the colours of a raster pipe) with
 * a painter into a view port, part by part. The iterator is not owned.
 */
class ORVO_CORE_EXPORT OrvRasterDrawer
{
  public:
    explicit OrvRasterDrawer( OrvRasterIterator *iterator );

    /**
     * Reads the view port's drawn extent at its size and draws every part
     * at its place from the view port's top left point. Nothing happens
     * without a painter, view port or iterator, or for an empty view port;
     * a cancelled feedback stops the drawing.
     */
    void draw( QPainter *p, OrvRasterViewPort *viewPort, const OrvMapToPixel *mapToPixel,
               const OrvRenderContext *ctx = nullptr, OrvRasterBlockFeedback *feedback = nullptr );

  private:
    OrvRasterIterator *mIterator;
};

#endif
