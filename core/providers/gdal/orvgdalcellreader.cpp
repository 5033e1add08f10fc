/*
 * Reads nearest-cell windows of uncompressed GeoTIFF bands straight from the file, choosing the
 * cells as GDALRasterIO would. create() accepts only datasets whose cells can be located by
 * arithmetic, and read() then maps buffer cells to source cells, asks blockOffset() where each
 * block lies and copies the bytes. A null reader or a false result means the caller has to read
 * through GDAL. Calls share the file handle, the row buffer and the offset cache, so one reader
 * must not be used by two threads at once.
 */
#include "providers/gdal/orvgdalcellreader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <cpl_conv.h>
#include <cpl_string.h>

namespace
{
  // GDALRasterIO's nearest-cell path adds this to every source position,
  // so that a buffer cell whose centre falls on a cell boundary takes the
  // cell after it however the arithmetic rounds.
  const double SOURCE_EPSILON = 1e-10;

  bool isUncompressed( GDALDatasetH dataset )
  {
    const char *compression = GDALGetMetadataItem( dataset, "COMPRESSION", "IMAGE_STRUCTURE" );
    // No COMPRESSION item is taken to mean that the cells are stored plainly.
    return !compression || EQUAL( compression, "NONE" );
  }
}

// The caller owns the reader, but the dataset is only borrowed and must outlive it, since
// blockOffset() still queries it. The file is not opened here; that waits for the first read().
OrvGdalCellReader *OrvGdalCellReader::create( GDALDatasetH dataset, const QString &path )
{
  if ( !dataset || path.isEmpty() )
    return nullptr;
  GDALDriverH driver = GDALGetDatasetDriver( dataset );
  if ( !driver || !EQUAL( GDALGetDriverShortName( driver ), "GTiff" ) || !isUncompressed( dataset ) )
    return nullptr;
  const int bands = GDALGetRasterCount( dataset );
  if ( bands < 1 )
    return nullptr;

  std::unique_ptr<OrvGdalCellReader> reader( new OrvGdalCellReader );
  reader->mDataset = dataset;
  reader->mWidth = GDALGetRasterXSize( dataset );
  reader->mHeight = GDALGetRasterYSize( dataset );
  GDALDataType type = GDT_Unknown;
  for ( int b = 1; b <= bands; ++b )
  {
    GDALRasterBandH band = GDALGetRasterBand( dataset, b );
    const GDALDataType bandType = GDALGetRasterDataType( band );
    int bw = 0, bh = 0;
    GDALGetBlockSize( band, &bw, &bh );
    if ( b == 1 )
    {
      type = bandType;
      reader->mBlockWidth = bw;
      reader->mBlockHeight = bh;
    }
    // One type and block size for all bands, whole bytes per cell, and no
    // overviews (GDAL reads coarse requests from those).
    if ( bandType != type || bw != reader->mBlockWidth || bh != reader->mBlockHeight
         || GDALGetMetadataItem( band, "NBITS", "IMAGE_STRUCTURE" ) || GDALGetOverviewCount( band ) > 0 )
      return nullptr;
  }
  switch ( type )
  {
    case GDT_Byte:
    case GDT_UInt16:
    case GDT_Int16:
    case GDT_UInt32:
    case GDT_Int32:
    case GDT_Float32:
    case GDT_Float64:
      break;
    default:
      return nullptr;
  }
  if ( reader->mBlockWidth < 1 || reader->mBlockHeight < 1 || reader->mWidth < 1 || reader->mHeight < 1 )
    return nullptr;
  reader->mTypeSize = GDALGetDataTypeSizeBytes( type );
  const char *interleave = GDALGetMetadataItem( dataset, "INTERLEAVE", "IMAGE_STRUCTURE" );
  reader->mPixelInterleaved = bands > 1 && interleave && EQUAL( interleave, "PIXEL" );
  // Distance in bytes between neighbouring cells of one band: for three 2-byte bands it is 6 when
  // they are interleaved by pixel and 2 when each band has its own blocks.
  reader->mCellStride = reader->mTypeSize * ( reader->mPixelInterleaved ? bands : 1 );
  // Rounded up, so that a partial block at the edge counts: a width of 1000 with blocks of 256
  // gives 1255 / 256 = 4.
  reader->mBlocksPerRow = ( reader->mWidth + reader->mBlockWidth - 1 ) / reader->mBlockWidth;
  const long long blocksPerColumn = ( reader->mHeight + reader->mBlockHeight - 1 ) / reader->mBlockHeight;
  // -2 marks a block not looked up yet and -1 one that cannot be read directly; real offsets are
  // positive.
  reader->mOffsets.assign( static_cast<size_t>( bands ), std::vector<long long>( static_cast<size_t>( reader->mBlocksPerRow * blocksPerColumn ), -2 ) );

  reader->mPath = path.toUtf8();
  return reader.release();
}

bool OrvGdalCellReader::openFile()
{
  if ( mFile )
    return true;
  if ( mUnreadable )
    return false;
  // Set before the attempt and cleared only at the end, so that each failing return leaves it set
  // and later calls give up without opening the file again.
  mUnreadable = true;
  mFile = VSIFOpenL( mPath.constData(), "rb" );
  if ( !mFile )
    return false;
  // Cells in the file's byte order must be the machine's.
  char header[4] = { 0, 0, 0, 0 };
  const bool read = VSIFReadL( header, 1, 4, mFile ) == 4;
  const bool little = header[0] == 'I' && header[1] == 'I';
  const bool big = header[0] == 'M' && header[1] == 'M';
  if ( !read || !( CPL_IS_LSB ? little : big ) )
  {
    VSIFCloseL( mFile );
    mFile = nullptr;
    return false;
  }
  mUnreadable = false;
  return true;
}

OrvGdalCellReader::~OrvGdalCellReader()
{
  if ( mFile )
    VSIFCloseL( mFile );
}

// Takes the source row under the centre of each buffer row, held within 0 and limit - 1. With off
// 0, size 10 and count 4 the step is 2.5, the centres are 1.25, 3.75, 6.25 and 8.75, and the rows
// are 1, 3, 6 and 8.
std::vector<int> OrvGdalCellReader::sourceRows( double off, double size, int count, int limit )
{
  std::vector<int> rows( static_cast<size_t>( std::max( 0, count ) ) );
  const double inc = size / count;
  for ( int i = 0; i < count; ++i )
  {
    const double y = ( i + 0.5 ) * inc + off + SOURCE_EPSILON;
    rows[i] = static_cast<int>( std::min( std::max( 0.0, y ), static_cast<double>( limit - 1 ) ) );
  }
  return rows;
}

std::vector<int> OrvGdalCellReader::sourceColumns( double off, double size, int count, int limit )
{
  // Stepped along the row, as GDAL does: the sum's rounding decides ties.
  std::vector<int> columns( static_cast<size_t>( std::max( 0, count ) ) );
  const double inc = size / count;
  double x = 0.5 * inc + off + SOURCE_EPSILON;
  for ( int i = 0; i < count; ++i, x += inc )
    columns[i] = static_cast<int>( std::min( std::max( 0.0, x ), static_cast<double>( limit - 1 ) ) );
  return columns;
}

long long OrvGdalCellReader::blockOffset( int bandNo, int xBlock, int yBlock )
{
  // A reference into the cache, so the assignments below store the answer, a refusal included, and
  // GDAL is asked once per block and band.
  long long &offset = mOffsets[static_cast<size_t>( bandNo - 1 )][static_cast<size_t>( yBlock ) * mBlocksPerRow + xBlock];
  if ( offset != -2 )
    return offset;
  GDALRasterBandH band = GDALGetRasterBand( mDataset, bandNo );
  const char *at = GDALGetMetadataItem( band, CPLSPrintf( "BLOCK_OFFSET_%d_%d", xBlock, yBlock ), "TIFF" );
  const char *size = GDALGetMetadataItem( band, CPLSPrintf( "BLOCK_SIZE_%d_%d", xBlock, yBlock ), "TIFF" );
  // The block must hold what its place in the raster says: whole tiles, or
  // strips of the block's rows (fewer in the last one). Anything else (a
  // missing block of a sparse file, or strips GDAL reads in parts) is GDAL's.
  const long long rows = std::min( mBlockHeight, mHeight - yBlock * mBlockHeight );
  const bool tiled = mBlockWidth != mWidth || mBlocksPerRow > 1;
  const long long expected = static_cast<long long>( mBlockWidth ) * ( tiled ? mBlockHeight : rows ) * mCellStride;
  if ( !at || !size || CPLAtoGIntBig( size ) != expected || CPLAtoGIntBig( at ) <= 0 )
    offset = -1;
  else
    offset = CPLAtoGIntBig( at );
  return offset;
}

// Writes tightly packed rows in the band's own data type. When it returns false in the middle,
// part of the buffer may already be filled, so the caller must read the whole window again another
// way.
bool OrvGdalCellReader::read( int bandNo, double xOff, double yOff, double xSize, double ySize, int bufWidth, int bufHeight, void *data )
{
  if ( !data || bandNo < 1 || bandNo > static_cast<int>( mOffsets.size() ) || bufWidth < 1 || bufHeight < 1
       || xSize <= 0 || ySize <= 0 )
    return false;
  if ( !openFile() )
    return false;
  const std::vector<int> rows = sourceRows( yOff, ySize, bufHeight, mHeight );
  const std::vector<int> columns = sourceColumns( xOff, xSize, bufWidth, mWidth );
  // The buffer's columns by the block they fall in: first and last buffer column of each.
  struct Span
  {
    int block;
    int first;
    int last;
  };
  std::vector<Span> spans;
  for ( int j = 0; j < bufWidth; ++j )
  {
    const int block = columns[j] / mBlockWidth;
    // Columns never decrease, as xSize is positive, so each block forms one run. With blocks of
    // 256, columns 100, 200 and 300 give block 0 for buffer columns 0 to 1 and block 1 for column
    // 2.
    if ( spans.empty() || spans.back().block != block )
      spans.push_back( { block, j, j } );
    else
      spans.back().last = j;
  }
  const long long bandShift = mPixelInterleaved ? static_cast<long long>( bandNo - 1 ) * mTypeSize : 0;
  const size_t rowBytes = static_cast<size_t>( bufWidth ) * mTypeSize;
  char *out = static_cast<char *>( data );
  for ( int i = 0; i < bufHeight; ++i, out += rowBytes )
  {
    // When the window is enlarged, several buffer rows show one source row; copying the row above
    // saves reading it again.
    if ( i > 0 && rows[i] == rows[i - 1] )
    {
      std::memcpy( out, out - rowBytes, rowBytes );
      continue;
    }
    const int yBlock = rows[i] / mBlockHeight;
    const long long rowInBlock = rows[i] - static_cast<long long>( yBlock ) * mBlockHeight;
    for ( const Span &span : spans )
    {
      const long long offset = blockOffset( bandNo, span.block, yBlock );
      if ( offset <= 0 )
        return false;
      const int c0 = columns[span.first];
      const int c1 = columns[span.last];
      const long long start = offset + ( rowInBlock * mBlockWidth + ( c0 - static_cast<long long>( span.block ) * mBlockWidth ) ) * mCellStride + bandShift;
      // Ends with the last wanted cell and not with a full stride, so that the read does not run
      // past the block's end for a later band. Columns 4 to 6 with a stride of 3 and 1-byte cells
      // need 2 * 3 + 1 = 7 bytes.
      const size_t length = static_cast<size_t>( c1 - c0 ) * mCellStride + mTypeSize;
      mRow.resize( length );
      // One seek and one read serve all cells of the span, including those skipped between them. A
      // short read counts as failure.
      if ( VSIFSeekL( mFile, static_cast<vsi_l_offset>( start ), SEEK_SET ) != 0 || VSIFReadL( mRow.data(), 1, length, mFile ) != length )
        return false;
      for ( int j = span.first; j <= span.last; ++j )
        std::memcpy( out + static_cast<size_t>( j ) * mTypeSize, mRow.data() + static_cast<size_t>( columns[j] - c0 ) * mCellStride, mTypeSize );
    }
  }
  return true;
}
