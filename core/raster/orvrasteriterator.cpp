/*
 * Cuts a band read into tiles and hands them out one call at a time. startRasterRead() records a
 * size and a position per band, readNextRasterPart() moves that position on, and stopRasterRead()
 * forgets it. The extent and the feedback are held once for all bands, so the latest start sets
 * them for the other reads in progress too.
 */
#include "raster/orvrasteriterator.h"

#include <algorithm>

#include "raster/orvrasterblock.h"
#include "raster/orvrasterblockfeedback.h"
#include "raster/orvrasterinterface.h"

OrvRasterIterator::OrvRasterIterator( OrvRasterInterface *input )
  : mInput( input )
{
}

void OrvRasterIterator::startRasterRead( int bandNumber, int nCols, int nRows, const OrvRectangle &extent, OrvRasterBlockFeedback *feedback )
{
  mExtent = extent;
  mFeedback = feedback;
  RasterPartInfo info;
  info.nCols = std::max( 0, nCols );
  info.nRows = std::max( 0, nRows );
  mRasterPartInfos.insert( bandNumber, info );
}

bool OrvRasterIterator::readNextRasterPart( int bandNumber, int &nCols, int &nRows, OrvRasterBlock **block, int &topLeftCol, int &topLeftRow )
{
  nCols = nRows = topLeftCol = topLeftRow = 0;
  if ( block )
    *block = nullptr;
  auto it = mRasterPartInfos.find( bandNumber );
  if ( !mInput || it == mRasterPartInfos.end() || ( mFeedback && mFeedback->isCancelled() ) )
    return false;
  RasterPartInfo &info = it.value();
  const int tileWidth = std::max( 1, mMaximumTileWidth );
  const int tileHeight = std::max( 1, mMaximumTileHeight );
  // The column runs past the end by whole tiles and wraps only here: 4500 columns in tiles of 2000
  // give widths of 2000, 2000 and 500, then currentCol is 6000 and the next row of tiles starts.
  if ( info.currentCol >= info.nCols )
  {
    info.currentCol = 0;
    info.currentRow += tileHeight;
  }
  if ( info.nCols <= 0 || info.currentRow >= info.nRows )
    return false;

  nCols = std::min( tileWidth, info.nCols - info.currentCol );
  nRows = std::min( tileHeight, info.nRows - info.currentRow );
  topLeftCol = info.currentCol;
  topLeftRow = info.currentRow;

  // The part's extent, cut from the whole read's extent by cells.
  const double cellX = mExtent.width() / info.nCols;
  const double cellY = mExtent.height() / info.nRows;
  const double xMin = mExtent.xMinimum() + topLeftCol * cellX;
  const double yMax = mExtent.yMaximum() - topLeftRow * cellY;
  // The last column and row take the edge of the whole extent itself, so rounding in the cell size
  // cannot shift it.
  const double xMax = topLeftCol + nCols == info.nCols ? mExtent.xMaximum() : xMin + nCols * cellX;
  const double yMin = topLeftRow + nRows == info.nRows ? mExtent.yMinimum() : yMax - nRows * cellY;
  if ( block )
    *block = mInput->block2( bandNumber, OrvRectangle( xMin, yMin, xMax, yMax ), nCols, nRows, mFeedback );

  info.currentCol += tileWidth;
  return true;
}

void OrvRasterIterator::stopRasterRead( int bandNumber )
{
  mRasterPartInfos.remove( bandNumber );
}
