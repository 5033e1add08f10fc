#ifndef ORVGDALCELLREADER_H
#define ORVGDALCELLREADER_H

#include <vector>

#include <QByteArray>
#include <QString>

#include <cpl_vsi.h>
#include <gdal.h>

/**
 * Reads the cells that GDAL's nearest-cell resampling picks for a request
 * much coarser than the data, straight from an uncompressed GeoTIFF: only
 * the rows the request samples are read, where GDAL's own read loads every
 * tile the rows pass through (nearly the whole file for an overview of a
 * large raster without overviews of its own).
 *
 * The cells are exactly GDAL's: the same source cell for every buffer cell
 * as GDALRasterIO's nearest-cell path (also for fractional windows). Files
 * it cannot read this way (compressed, other byte order, packed bits,
 * overviews that GDAL would take instead, tiles missing from a sparse
 * file) are left to GDAL: read() then returns false.
 */
class OrvGdalCellReader
{
  public:
    //! A reader for the dataset's bands when it can read them; the file is opened on the first read.
    static OrvGdalCellReader *create( GDALDatasetH dataset, const QString &path );
    ~OrvGdalCellReader();

    OrvGdalCellReader( const OrvGdalCellReader & ) = delete;
    OrvGdalCellReader &operator=( const OrvGdalCellReader & ) = delete;

    /**
     * Fills \a data (\a bufWidth x \a bufHeight cells of the band's own
     * type, rows in order) from the window of \a xSize x \a ySize cells at
     * (\a xOff, \a yOff), in fractional cells. False (nothing to rely on in
     * \a data) where GDAL must read.
     */
    bool read( int bandNo, double xOff, double yOff, double xSize, double ySize, int bufWidth, int bufHeight, void *data );

    //! The source cells (row or column numbers) GDAL's nearest-cell resampling takes for \a count buffer cells.
    static std::vector<int> sourceRows( double off, double size, int count, int limit );
    static std::vector<int> sourceColumns( double off, double size, int count, int limit );

  private:
    OrvGdalCellReader() = default;
    //! Opens the file (once) and checks that its byte order is the machine's.
    bool openFile();
    //! The file offset of block (\a xBlock, \a yBlock) of the band; 0 for a missing block, -1 when unknown.
    long long blockOffset( int bandNo, int xBlock, int yBlock );

    GDALDatasetH mDataset = nullptr;
    QByteArray mPath;
    VSILFILE *mFile = nullptr;
    //! The file could not be opened or has the other byte order.
    bool mUnreadable = false;
    int mWidth = 0;
    int mHeight = 0;
    int mBlockWidth = 0;
    int mBlockHeight = 0;
    int mBlocksPerRow = 0;
    int mTypeSize = 0;
    //! Bytes from one cell to the next: the cell size times the bands of pixel-interleaved files.
    int mCellStride = 0;
    bool mPixelInterleaved = false;
    //! Per band, the offsets of its blocks as they are looked up (-2 not yet).
    std::vector<std::vector<long long>> mOffsets;
    std::vector<char> mRow;
};

#endif
