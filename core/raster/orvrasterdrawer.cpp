/*
 * Pulls colour blocks one at a time from an iterator and paints each at its own offset, so the
 * whole image is never assembled here.
 */
#include "raster/orvrasterdrawer.h"

#include <cmath>
#include <memory>

#include <QPainter>

#include "raster/orvrasterblock.h"
#include "raster/orvrasterblockfeedback.h"
#include "raster/orvrasterinterface.h"
#include "raster/orvrasteriterator.h"
#include "raster/orvrasterviewport.h"

OrvRasterDrawer::OrvRasterDrawer( OrvRasterIterator *iterator )
  : mIterator( iterator )
{
}

void OrvRasterDrawer::draw( QPainter *p, OrvRasterViewPort *viewPort, const OrvMapToPixel *mapToPixel,
                            const OrvRenderContext *ctx, OrvRasterBlockFeedback *feedback )
{
  Q_UNUSED( mapToPixel );
  Q_UNUSED( ctx );
  if ( !p || !viewPort || !mIterator || !mIterator->input() || viewPort->mWidth <= 0 || viewPort->mHeight <= 0
       || viewPort->mDrawnExtent.isEmpty() )
    return;

  const int band = 1;
  mIterator->startRasterRead( band, viewPort->mWidth, viewPort->mHeight, viewPort->mDrawnExtent, feedback );
  // Rounded once for the whole drawing, so that parts keep whole-pixel distances from each other:
  // with x = 10.6, left is 11 and a part at column 200 starts at 211.
  const int left = static_cast<int>( std::lround( viewPort->mTopLeftPoint.x() ) );
  const int top = static_cast<int>( std::lround( viewPort->mTopLeftPoint.y() ) );
  int nCols = 0, nRows = 0, col = 0, row = 0;
  OrvRasterBlock *raw = nullptr;
  while ( mIterator->readNextRasterPart( band, nCols, nRows, &raw, col, row ) )
  {
    // Owned before the checks below, so that leaving or skipping frees the block too.
    std::unique_ptr<OrvRasterBlock> block( raw );
    if ( feedback && feedback->isCancelled() )
      break;
    // A part without colours leaves its area unpainted; later parts are still drawn.
    if ( !block || block->isEmpty() || !OrvRasterBlock::typeIsColor( block->dataType() ) )
      continue;
    const QImage image = block->image();
    if ( image.isNull() )
      continue;
    p->drawImage( QPoint( left + col, top + row ), image );
  }
  // Also reached after a cancel, which only leaves the loop, so each started read is stopped.
  mIterator->stopRasterRead( band );
}
