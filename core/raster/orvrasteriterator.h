#ifndef ORVRASTERITERATOR_H
#define ORVRASTERITERATOR_H

#include <QMap>

#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

class OrvRasterBlock;
class OrvRasterBlockFeedback;
class OrvRasterInterface;

/**
 * Reads one band of a raster interface over an extent at a size in
 * parts no larger than the maximum tile size, left to right and top to
 * bottom. Neither the input nor the feedback is owned.
 */
class ORVO_CORE_EXPORT OrvRasterIterator
{
  public:
    explicit OrvRasterIterator( OrvRasterInterface *input );

    //! Starts reading the band over extent at nCols x nRows cells.
    void startRasterRead( int bandNumber, int nCols, int nRows, const OrvRectangle &extent, OrvRasterBlockFeedback *feedback = nullptr );

    /**
     * Reads the next part of the band: its size, a new block for the
     * caller to own (null when it could not be read), and its top left
     * cell within the whole read. False, with every output zero or null,
     * when the read is done, was not started or is cancelled.
     */
    bool readNextRasterPart( int bandNumber, int &nCols, int &nRows, OrvRasterBlock **block, int &topLeftCol, int &topLeftRow );

    //! Ends the read of the band.
    void stopRasterRead( int bandNumber );

    const OrvRasterInterface *input() const { return mInput; }
    OrvRasterInterface *input() { return mInput; }
    int maximumTileWidth() const { return mMaximumTileWidth; }
    void setMaximumTileWidth( int w ) { mMaximumTileWidth = w; }
    int maximumTileHeight() const { return mMaximumTileHeight; }
    void setMaximumTileHeight( int h ) { mMaximumTileHeight = h; }

  private:
    struct RasterPartInfo
    {
      int currentCol = 0;
      int currentRow = 0;
      int nCols = 0;
      int nRows = 0;
    };

    OrvRasterInterface *mInput;
    QMap<int, RasterPartInfo> mRasterPartInfos;
    OrvRectangle mExtent;
    OrvRasterBlockFeedback *mFeedback = nullptr;
    int mMaximumTileWidth = 2000;
    int mMaximumTileHeight = 2000;
};

#endif
