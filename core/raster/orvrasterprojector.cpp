/*
 * Fills a block asked for in destination coordinates with cells read from the input in source
 * coordinates. block2() transforms the requested extent back to the source, reads one input block
 * for that area, gets the source position of the destination cell centres from exactGrid() or
 * approximateGrid(), and copies the source cell in which each one lies. A destination cell without
 * a usable source cell becomes no-data. extentSize() works on whole rasters instead and derives an
 * output extent and size from those of a source.
 */
#include "raster/orvrasterprojector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "crs/orvcoordinatetransform.h"
#include "runtime/orvexception.h"

OrvRasterProjector::OrvRasterProjector()
  : OrvRasterInterface( nullptr )
{
}

OrvRasterProjector::OrvRasterProjector( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                                        int srcDatumTransform, int destDatumTransform, const OrvRectangle &, int, int, double, double, const OrvRectangle & )
  : OrvRasterInterface( nullptr )
  , mSrcCRS( srcCRS )
  , mDestCRS( destCRS )
  , mSrcDatumTransform( srcDatumTransform )
  , mDestDatumTransform( destDatumTransform )
{
}

// Both datum transforms stay at -1 and the precision at Approximate, the members' defaults.
OrvRasterProjector::OrvRasterProjector( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                                        const OrvRectangle &, int, int, double, double, const OrvRectangle & )
  : OrvRasterInterface( nullptr )
  , mSrcCRS( srcCRS )
  , mDestCRS( destCRS )
{
}

OrvRasterProjector::OrvRasterProjector( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                                        double, double, const OrvRectangle & )
  : OrvRasterInterface( nullptr )
  , mSrcCRS( srcCRS )
  , mDestCRS( destCRS )
{
}

OrvRasterProjector *OrvRasterProjector::clone() const
{
  return new OrvRasterProjector( *this );
}

// Cells are moved but their values are not changed, so band count and data types are those of the
// input; without an input there are no bands.
int OrvRasterProjector::bandCount() const
{
  return mInput ? mInput->bandCount() : 0;
}

Orvo::DataType OrvRasterProjector::dataType( int bandNo ) const
{
  return mInput ? mInput->dataType( bandNo ) : Orvo::UnknownDataType;
}

// A call that leaves out the datum transforms puts them back to -1, even when an earlier call set
// others.
void OrvRasterProjector::setCRS( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                                 int srcDatumTransform, int destDatumTransform )
{
  mSrcCRS = srcCRS;
  mDestCRS = destCRS;
  mSrcDatumTransform = srcDatumTransform;
  mDestDatumTransform = destDatumTransform;
}

QString OrvRasterProjector::precisionLabel( Precision precision )
{
  switch ( precision )
  {
    case Approximate:
      return QCoreApplication::translate( "OrvRasterProjector", "Approximate" );
    case Exact:
      return QCoreApplication::translate( "OrvRasterProjector", "Exact" );
  }
  // Reached only for a value outside the enum, such as one cast from an integer.
  return QStringLiteral( "Unknown" );
}

OrvRasterBlock *OrvRasterProjector::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return block2( bandNo, extent, width, height, nullptr );
}

namespace
{
  //! Source coordinates of destination cell centres, NaN where they cannot be transformed.
  struct SourceGrid
  {
    std::vector<double> x;
    std::vector<double> y;
  };

  // Turns destination points into source points in place. Afterwards a point has either two finite
  // coordinates or two NaN ones, so callers can test one coordinate alone.
  void transformPoints( const OrvCoordinateTransform &ct, std::vector<double> &x, std::vector<double> &y )
  {
    std::vector<double> z( x.size(), 0.0 );
    try
    {
      ct.transformCoords( static_cast<int>( x.size() ), x.data(), y.data(), z.data(), OrvCoordinateTransform::ReverseTransform );
    }
    catch ( ... )
    {
      // One point out of the projection's domain fails the batch: one by one.
      for ( size_t i = 0; i < x.size(); ++i )
      {
        try
        {
          double zz = 0;
          ct.transformInPlace( x[i], y[i], zz, OrvCoordinateTransform::ReverseTransform );
        }
        catch ( ... )
        {
          x[i] = y[i] = std::numeric_limits<double>::quiet_NaN();
        }
      }
    }
    for ( size_t i = 0; i < x.size(); ++i )
    {
      // An infinite result counts as failed too, and one bad coordinate spoils the pair.
      if ( !std::isfinite( x[i] ) || !std::isfinite( y[i] ) )
        x[i] = y[i] = std::numeric_limits<double>::quiet_NaN();
    }
  }

  //! Exact: every cell centre.
  SourceGrid exactGrid( const OrvCoordinateTransform &ct, const OrvRectangle &extent, int width, int height )
  {
    SourceGrid g;
    g.x.resize( static_cast<size_t>( width ) * height );
    g.y.resize( g.x.size() );
    const double xRes = extent.width() / width;
    const double yRes = extent.height() / height;
    for ( int row = 0; row < height; ++row )
    {
      for ( int col = 0; col < width; ++col )
      {
        // The half cell leads to the centre: an extent from 100 to 140 in 4 columns has centres at
        // 105, 115, 125 and 135. Rows count down from yMaximum, so row 0 is the top one.
        g.x[static_cast<size_t>( row ) * width + col] = extent.xMinimum() + ( col + 0.5 ) * xRes;
        g.y[static_cast<size_t>( row ) * width + col] = extent.yMaximum() - ( row + 0.5 ) * yRes;
      }
    }
    transformPoints( ct, g.x, g.y );
    return g;
  }

  /**
   * Approximate: transforms the corners of square patches of \a step cells
   * and interpolates bilinearly inside them; a patch whose centre is
   * further than \a tolerance (source units) from its interpolation is
   * split, down to single cells.
   */
  SourceGrid approximateGrid( const OrvCoordinateTransform &ct, const OrvRectangle &extent, int width, int height, double tolerance )
  {
    SourceGrid g;
    // Widened before the multiplication, because a product such as 50000 x 50000 does not fit into
    // a 32-bit int.
    g.x.assign( static_cast<size_t>( width ) * height, std::numeric_limits<double>::quiet_NaN() );
    g.y = g.x;
    const double xRes = extent.width() / width;
    const double yRes = extent.height() / height;
    // Takes fractional positions, as the middle of a patch can lie between cells: columns 0 to 31
    // have it at 15.5.
    auto centreX = [&]( double col ) { return extent.xMinimum() + ( col + 0.5 ) * xRes; };
    auto centreY = [&]( double row ) { return extent.yMaximum() - ( row + 0.5 ) * yRes; };

    struct Patch { int col, row, w, h; };
    std::vector<Patch> todo;
    const int step = 32;
    // Patches at the right and bottom edges are cut to fit: a width of 70 gives patches 32, 32 and
    // 6 cells wide.
    for ( int row = 0; row < height; row += step )
      for ( int col = 0; col < width; col += step )
        todo.push_back( { col, row, std::min( step, width - col ), std::min( step, height - row ) } );

    while ( !todo.empty() )
    {
      // Each patch taken from the list is either split into smaller ones, computed cell by cell or
      // interpolated. The parts of a split cover the patch without overlap, so each cell of the
      // grid is written once.
      const Patch p = todo.back();
      todo.pop_back();
      // The corners are the centres of the outermost cells, not the patch's edges, so the cells
      // inside are interpolated and never extrapolated.
      const double c0 = p.col, c1 = p.col + p.w - 1, r0 = p.row, r1 = p.row + p.h - 1;
      // The order is top left, top right, bottom left, bottom right, middle; the interpolation
      // below relies on it.
      std::vector<double> px = { centreX( c0 ), centreX( c1 ), centreX( c0 ), centreX( c1 ), centreX( ( c0 + c1 ) / 2 ) };
      std::vector<double> py = { centreY( r0 ), centreY( r0 ), centreY( r1 ), centreY( r1 ), centreY( ( r0 + r1 ) / 2 ) };
      transformPoints( ct, px, py );
      // One point that cannot be transformed fails the whole patch. Splitting then narrows the
      // failure down, so that cells which can be transformed still get their position.
      bool ok = true;
      for ( double v : px )
        ok &= !std::isnan( v );
      if ( ok )
      {
        // The mean of the four corners is what bilinear interpolation gives in the middle, so its
        // distance from the transformed middle measures the error.
        const double ix = ( px[0] + px[1] + px[2] + px[3] ) / 4;
        const double iy = ( py[0] + py[1] + py[2] + py[3] ) / 4;
        ok = std::hypot( ix - px[4], iy - py[4] ) <= tolerance;
      }
      // A patch of four cells or fewer is not split again but computed cell by cell below.
      if ( !ok && ( p.w > 1 || p.h > 1 ) && p.w * p.h > 4 )
      {
        // The minimum of 1 lets a single row be split as well: 5 x 1 gives hw 2 and hh 1, so the
        // parts are 2 x 1 and 3 x 1, and the checks below leave out the empty lower ones.
        const int hw = std::max( 1, p.w / 2 );
        const int hh = std::max( 1, p.h / 2 );
        todo.push_back( { p.col, p.row, hw, hh } );
        if ( p.w > hw )
          todo.push_back( { p.col + hw, p.row, p.w - hw, hh } );
        if ( p.h > hh )
          todo.push_back( { p.col, p.row + hh, hw, p.h - hh } );
        if ( p.w > hw && p.h > hh )
          todo.push_back( { p.col + hw, p.row + hh, p.w - hw, p.h - hh } );
        continue;
      }
      if ( !ok )
      {
        // A small patch that does not interpolate well: every cell exactly.
        std::vector<double> ex, ey;
        for ( int r = p.row; r < p.row + p.h; ++r )
          for ( int c = p.col; c < p.col + p.w; ++c )
          {
            ex.push_back( centreX( c ) );
            ey.push_back( centreY( r ) );
          }
        transformPoints( ct, ex, ey );
        size_t k = 0;
        for ( int r = p.row; r < p.row + p.h; ++r )
          for ( int c = p.col; c < p.col + p.w; ++c, ++k )
          {
            g.x[static_cast<size_t>( r ) * width + c] = ex[k];
            g.y[static_cast<size_t>( r ) * width + c] = ey[k];
          }
        continue;
      }
      for ( int r = p.row; r < p.row + p.h; ++r )
      {
        // Weights run from 0 at the first row to 1 at the last: in a patch 5 rows high the second
        // row has 0.25. A single row would divide by zero, and its top and bottom corners
        // coincide, so 0 is used.
        const double v = p.h > 1 ? double( r - p.row ) / ( p.h - 1 ) : 0;
        for ( int c = p.col; c < p.col + p.w; ++c )
        {
          const double u = p.w > 1 ? double( c - p.col ) / ( p.w - 1 ) : 0;
          const size_t i = static_cast<size_t>( r ) * width + c;
          g.x[i] = ( 1 - v ) * ( ( 1 - u ) * px[0] + u * px[1] ) + v * ( ( 1 - u ) * px[2] + u * px[3] );
          g.y[i] = ( 1 - v ) * ( ( 1 - u ) * py[0] + u * py[1] ) + v * ( ( 1 - u ) * py[2] + u * py[3] );
        }
      }
    }
    return g;
  }
}

// The block returned belongs to the caller. A request outside the input gives a block full of
// no-data, while one that cannot be carried out gives an empty block.
OrvRasterBlock *OrvRasterProjector::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  if ( !mInput )
    return new OrvRasterBlock();
  // Without two valid and different CRSs the request goes to the input as it is, and the datum
  // transforms play no part.
  if ( !mSrcCRS.isValid() || !mDestCRS.isValid() || mSrcCRS == mDestCRS )
    return mInput->block2( bandNo, extent, width, height, feedback );
  // The grid functions divide by width and height, so neither may be zero.
  if ( width <= 0 || height <= 0 || extent.isEmpty() )
    return new OrvRasterBlock();

  // Set up from source to destination, so finding the source of a requested cell takes the reverse
  // direction.
  OrvCoordinateTransform ct( mSrcCRS, mDestCRS );
  ct.setSourceDatumTransform( mSrcDatumTransform );
  ct.setDestinationDatumTransform( mDestDatumTransform );
  ct.initialise();

  // The source area under the request, and a source block about as fine
  // as the requested cells.
  OrvRectangle srcExtent;
  try
  {
    srcExtent = ct.transformBoundingBox( extent, OrvCoordinateTransform::ReverseTransform );
  }
  catch ( ... )
  {
    return new OrvRasterBlock();
  }
  const OrvRectangle inputExtent = mInput->extent();
  // An input with an empty extent sets no bounds, and the source area stays uncut.
  if ( !inputExtent.isEmpty() )
    srcExtent = srcExtent.intersect( &inputExtent );
  const Orvo::DataType type = mInput->dataType( bandNo );
  auto out = std::make_unique<OrvRasterBlock>( type, width, height );
  if ( out->isEmpty() )
    return out.release();
  if ( srcExtent.isEmpty() )
  {
    out->setIsNoData();
    return out.release();
  }
  // As many source cells as requested cells, but no finer than the input's own.
  int srcWidth = width;
  int srcHeight = height;
  // For an input without a size in cells, the source block keeps the requested size and the
  // unsnapped extent.
  if ( mInput->xSize() > 0 && mInput->ySize() > 0 && !inputExtent.isEmpty() )
  {
    // Snapped to the input's cells, so that the source block holds them
    // unchanged when it is not coarser than them.
    const double inXRes = inputExtent.width() / mInput->xSize();
    const double inYRes = inputExtent.height() / mInput->ySize();
    // Edges move outwards to whole cells, x counted from the left and y from the top: with cells
    // of 10 starting at 0, an area from 23 to 47 becomes 20 to 50, which is 3 cells.
    const double x0 = inputExtent.xMinimum() + std::floor( ( srcExtent.xMinimum() - inputExtent.xMinimum() ) / inXRes ) * inXRes;
    const double x1 = inputExtent.xMinimum() + std::ceil( ( srcExtent.xMaximum() - inputExtent.xMinimum() ) / inXRes ) * inXRes;
    const double y1 = inputExtent.yMaximum() - std::floor( ( inputExtent.yMaximum() - srcExtent.yMaximum() ) / inYRes ) * inYRes;
    const double y0 = inputExtent.yMaximum() - std::ceil( ( inputExtent.yMaximum() - srcExtent.yMinimum() ) / inYRes ) * inYRes;
    srcExtent = OrvRectangle( x0, y0, x1, y1 );
    // The division can give slightly less than the whole number, such as 2.9999999, which a plain
    // cast would turn into 2.
    const int cellsX = std::max( 1, static_cast<int>( std::lround( srcExtent.width() / inXRes ) ) );
    const int cellsY = std::max( 1, static_cast<int>( std::lround( srcExtent.height() / inYRes ) ) );
    // Limits what is read for a small request over a large input: 100 columns over 10000 input
    // cells read 400, each then coarser than an input cell.
    srcWidth = std::min( cellsX, 4 * width );
    srcHeight = std::min( cellsY, 4 * height );
  }
  std::unique_ptr<OrvRasterBlock> src( mInput->block2( bandNo, srcExtent, srcWidth, srcHeight, feedback ) );
  if ( !src || src->isEmpty() )
  {
    out->setIsNoData();
    return out.release();
  }
  // The output takes over the no-data value of the source block before any cell is written.
  if ( src->hasNoDataValue() )
    out->reset( type, width, height, src->noDataValue() );
  // The only check for a cancel here: the block goes back before any cell is copied and is not a
  // usable result.
  if ( feedback && feedback->isCancelled() )
    return out.release();

  // The cell size of the block as read, which is larger than the input's own when the limit above
  // applied.
  const double srcXRes = srcExtent.width() / srcWidth;
  const double srcYRes = srcExtent.height() / srcHeight;
  // The tolerance is an eighth of the shorter cell side: source cells of 10 x 16 allow an error of
  // 1.25.
  const SourceGrid grid = mPrecision == Exact ? exactGrid( ct, extent, width, height )
                          : approximateGrid( ct, extent, width, height, std::min( srcXRes, srcYRes ) / 8 );
  const int size = src->dataTypeSize();
  for ( int row = 0; row < height; ++row )
  {
    for ( int col = 0; col < width; ++col )
    {
      const size_t i = static_cast<size_t>( row ) * width + col;
      const double sx = grid.x[i];
      const double sy = grid.y[i];
      // floor() keeps a position just left of the block outside: -0.3 gives -1, where a cast would
      // give column 0. NaN is caught first because its conversion to int is undefined.
      const int sc = std::isnan( sx ) ? -1 : static_cast<int>( std::floor( ( sx - srcExtent.xMinimum() ) / srcXRes ) );
      const int sr = std::isnan( sy ) ? -1 : static_cast<int>( std::floor( ( srcExtent.yMaximum() - sy ) / srcYRes ) );
      // The bounds are tested first, so isNoData() is asked only about cells within the block.
      if ( sc < 0 || sr < 0 || sc >= srcWidth || sr >= srcHeight || src->isNoData( sr, sc ) )
      {
        out->setIsNoData( row, col );
        continue;
      }
      // Bytes are copied without conversion, so the input has to deliver blocks of the type its
      // dataType() reports.
      std::memcpy( out->bits( row, col ), src->bits( sr, sc ), size );
    }
  }
  return out.release();
}

bool OrvRasterProjector::destExtentSize( const OrvRectangle &srcExtent, int srcXSize, int srcYSize,
    OrvRectangle &destExtent, int &destXSize, int &destYSize )
{
  // Returns before the output arguments are touched, whereas extentSize() sets both sizes to 0 on
  // failure.
  if ( !mSrcCRS.isValid() || !mDestCRS.isValid() )
    return false;
  OrvCoordinateTransform ct( mSrcCRS, mDestCRS );
  ct.setSourceDatumTransform( mSrcDatumTransform );
  ct.setDestinationDatumTransform( mDestDatumTransform );
  ct.initialise();
  return extentSize( &ct, srcExtent, srcXSize, srcYSize, destExtent, destXSize, destYSize );
}

bool OrvRasterProjector::extentSize( const OrvCoordinateTransform *ct, const OrvRectangle &srcExtent, int srcXSize, int srcYSize,
                                     OrvRectangle &destExtent, int &destXSize, int &destYSize )
{
  destXSize = destYSize = 0;
  if ( !ct || srcExtent.isEmpty() || srcXSize <= 0 || srcYSize <= 0 )
    return false;
  try
  {
    destExtent = ct->transformBoundingBox( srcExtent );
  }
  catch ( ... )
  {
    return false;
  }
  if ( destExtent.isEmpty() || !destExtent.isFinite() )
    return false;
  // Square cells, as many as the source has.
  const double cell = std::sqrt( destExtent.width() * destExtent.height() / ( static_cast<double>( srcXSize ) * srcYSize ) );
  // Written as a negation so that NaN is refused as well.
  if ( !( cell > 0 ) )
    return false;
  // A destination of 200 x 50 units for 20 x 20 source cells gives a cell of 5 and so 40 x 10
  // cells. Rounding up makes the cells cover the whole extent.
  destXSize = std::max( 1, static_cast<int>( std::ceil( destExtent.width() / cell ) ) );
  destYSize = std::max( 1, static_cast<int>( std::ceil( destExtent.height() / cell ) ) );
  return true;
}
