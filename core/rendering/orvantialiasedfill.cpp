#include "rendering/orvantialiasedfill.h"

#include <QBrush>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
  // Positions are kept in 1/256 of a pixel; the polygon's vertices come
  // rounded to 1/64 of a pixel, as the engine takes them.
  constexpr int PIXEL_BITS = 8;
  constexpr long ONE_PIXEL = 1L << PIXEL_BITS;
  // The engine clips a polygon reaching past this before filling it.
  constexpr double COORD_LIMIT = 32767;
  // It splits polygons of more points.
  constexpr int MAX_POINTS = 0xffff;
  // The most cells a polygon filled here may record (24 MB of them).
  constexpr size_t MAX_CELLS = size_t( 1 ) << 20;

  inline long trunc( long x ) { return x >> PIXEL_BITS; }
  inline long subpixels( long x ) { return x * ONE_PIXEL; }

  // What the edges crossing one pixel add to it: the area they leave to
  // their right (twice, in 1/256 of a pixel squared) and the height they
  // cross it by. A pixel may be recorded more than once; its records add up.
  struct Cell
  {
    int x;
    int y;
    int cover;
    long area;
  };

  // A column's sums over the cells of a row.
  struct Sums
  {
    long area = 0;
    long cover = 0;
  };

  // Room for cells, kept for the thread's next polygons: reserve() makes
  // room for as many as a polygon should record, so that adding one is a
  // store (room is added should it record more).
  class Cells
  {
    public:
      void reserve( size_t size )
      {
        mEnd = mData.get();
        if ( size > capacity() )
          grow( size );
      }
      void add( const Cell &cell )
      {
        if ( Q_UNLIKELY( mEnd == mLimit ) )
          grow( 2 * capacity() + 16 );
        *mEnd++ = cell;
      }
      Cell *begin() const { return mData.get(); }
      Cell *end() const { return mEnd; }
      bool empty() const { return mEnd == mData.get(); }
      size_t size() const { return static_cast<size_t>( mEnd - mData.get() ); }

    private:
      size_t capacity() const { return static_cast<size_t>( mLimit - mData.get() ); }
      void grow( size_t size )
      {
        size = std::max( size, 2 * capacity() );
        std::unique_ptr<Cell[]> data( new Cell[size] );
        std::copy( mData.get(), mEnd, data.get() );
        mEnd = data.get() + this->size();
        mLimit = data.get() + size;
        mData = std::move( data );
      }

      std::unique_ptr<Cell[]> mData;
      Cell *mEnd = nullptr;
      Cell *mLimit = nullptr;
  };

  /**
   * The cells of one polygon, from its edges, with the sums of the engine's
   * scan converter: every division rounds as it rounds, every variable
   * keeps the width it has there, so each pixel gets the same share.
   * Coordinates are relative to the polygon's box within the image; cells
   * left of the image gather in column -1 (their height still counts for
   * the pixels to their right), cells right of it or above or below it are
   * dropped.
   */
  class Scan
  {
    public:
      Scan( Cells &cells, std::vector<int> &rows, long minEx, long maxEx, long minEy, long maxEy )
        : mCells( cells )
        , mRows( rows )
        , mMinEx( minEx )
        , mMaxEx( maxEx )
        , mMinEy( minEy )
        , mCountEx( maxEx - minEx )
        , mCountEy( maxEy - minEy )
        , mMaxEy( maxEy )
      {}

      void moveTo( long x, long y )
      {
        if ( !mInvalid )
          record();
        startCell( trunc( x ), trunc( y ) );
        mX = x;
        mY = y;
      }

      void lineTo( long toX, long toY );

      void finish()
      {
        if ( !mInvalid )
          record();
      }

    private:
      void record()
      {
        if ( mArea | mCover )
        {
          mCells.add( Cell{ static_cast<int>( mEx ), static_cast<int>( mEy ), mCover, mArea } );
          ++mRows[mEy];
        }
      }

      void setCell( long ex, long ey )
      {
        ey -= mMinEy;
        if ( ex > mMaxEx )
          ex = mMaxEx;
        ex -= mMinEx;
        if ( ex < 0 )
          ex = -1;
        if ( ex != mEx || ey != mEy )
        {
          if ( !mInvalid )
            record();
          mArea = 0;
          mCover = 0;
          mEx = ex;
          mEy = ey;
        }
        mInvalid = static_cast<unsigned int>( ey ) >= static_cast<unsigned int>( mCountEy ) || ex >= mCountEx;
      }

      void startCell( long ex, long ey )
      {
        if ( ex > mMaxEx )
          ex = mMaxEx;
        if ( ex < mMinEx )
          ex = mMinEx - 1;
        mArea = 0;
        mCover = 0;
        mEx = ex - mMinEx;
        mEy = ey - mMinEy;
        mInvalid = false;
        setCell( ex, ey );
      }

      void scanline( long ey, long x1, long y1, long x2, long y2 );

      Cells &mCells;
      std::vector<int> &mRows;
      const long mMinEx, mMaxEx, mMinEy, mCountEx, mCountEy, mMaxEy;
      long mEx = 0, mEy = 0;
      long mArea = 0;
      int mCover = 0;
      bool mInvalid = true;
      long mX = 0, mY = 0;
  };

  // The part of an edge within the row ey, from (x1, y1) to (x2, y2), y
  // within the row.
  void Scan::scanline( long ey, long x1, long y1, long x2, long y2 )
  {
    int dx = static_cast<int>( x2 - x1 );
    long ex1 = trunc( x1 );
    const long ex2 = trunc( x2 );
    const long fx1 = x1 - subpixels( ex1 );
    const long fx2 = x2 - subpixels( ex2 );

    // A level edge adds nothing: it only moves the current cell.
    if ( y1 == y2 )
    {
      setCell( ex2, ey );
      return;
    }
    if ( ex1 == ex2 )
    {
      const long delta = y2 - y1;
      mArea += ( fx1 + fx2 ) * delta;
      mCover += static_cast<int>( delta );
      return;
    }

    // A run of cells along the row.
    int p = static_cast<int>( ( ONE_PIXEL - fx1 ) * ( y2 - y1 ) );
    int first = static_cast<int>( ONE_PIXEL );
    int incr = 1;
    if ( dx < 0 )
    {
      p = static_cast<int>( fx1 * ( y2 - y1 ) );
      first = 0;
      incr = -1;
      dx = -dx;
    }
    long delta = p / dx;
    long mod = p % dx;
    if ( mod < 0 )
    {
      --delta;
      mod += dx;
    }
    mArea += ( fx1 + first ) * delta;
    mCover += static_cast<int>( delta );
    ex1 += incr;
    setCell( ex1, ey );
    y1 += delta;
    if ( ex1 != ex2 )
    {
      p = static_cast<int>( ONE_PIXEL * ( y2 - y1 + delta ) );
      long lift = p / dx;
      long rem = p % dx;
      if ( rem < 0 )
      {
        --lift;
        rem += dx;
      }
      mod -= dx;
      while ( ex1 != ex2 )
      {
        delta = lift;
        mod += rem;
        if ( mod >= 0 )
        {
          mod -= dx;
          ++delta;
        }
        mArea += ONE_PIXEL * delta;
        mCover += static_cast<int>( delta );
        y1 += delta;
        ex1 += incr;
        setCell( ex1, ey );
      }
    }
    delta = y2 - y1;
    mArea += ( fx2 + ONE_PIXEL - first ) * delta;
    mCover += static_cast<int>( delta );
  }

  void Scan::lineTo( long toX, long toY )
  {
    long ey1 = trunc( mY );
    const long ey2 = trunc( toY );
    const long fy1 = mY - subpixels( ey1 );
    const long fy2 = toY - subpixels( ey2 );
    const long dx = toX - mX;
    long dy = toY - mY;

    if ( ( ey1 >= mMaxEy && ey2 >= mMaxEy ) || ( ey1 < mMinEy && ey2 < mMinEy ) )
    {
      // Above or below the image: nothing of it is drawn.
    }
    else if ( ey1 == ey2 )
      scanline( ey1, mX, fy1, toX, fy2 );
    else if ( dx == 0 )
    {
      // Upright: the same column in every row.
      const long ex = trunc( mX );
      const long twoFx = ( mX - subpixels( ex ) ) << 1;
      int first = static_cast<int>( ONE_PIXEL );
      if ( dy < 0 )
        first = 0;
      int delta = static_cast<int>( first - fy1 );
      mArea += twoFx * delta;
      mCover += delta;
      delta = static_cast<int>( first + first - ONE_PIXEL );
      const long area = twoFx * delta;
      const long lastRow = mCountEy + mMinEy;
      if ( dy < 0 )
      {
        if ( ey1 > lastRow )
        {
          ey1 = lastRow > ey2 ? lastRow : ey2;
          setCell( ex, ey1 );
        }
        else
        {
          --ey1;
          setCell( ex, ey1 );
        }
        while ( ey1 > ey2 && ey1 >= mMinEy )
        {
          mArea += area;
          mCover += delta;
          --ey1;
          setCell( ex, ey1 );
        }
        if ( ey1 != ey2 )
        {
          ey1 = ey2;
          setCell( ex, ey1 );
        }
      }
      else
      {
        if ( ey1 < mMinEy )
        {
          ey1 = mMinEy < ey2 ? mMinEy : ey2;
          setCell( ex, ey1 );
        }
        else
        {
          ++ey1;
          setCell( ex, ey1 );
        }
        while ( ey1 < ey2 && ey1 < lastRow )
        {
          mArea += area;
          mCover += delta;
          ++ey1;
          setCell( ex, ey1 );
        }
        if ( ey1 != ey2 )
        {
          ey1 = ey2;
          setCell( ex, ey1 );
        }
      }
      delta = static_cast<int>( fy2 - ONE_PIXEL + first );
      mArea += twoFx * delta;
      mCover += delta;
    }
    else
    {
      // Across rows: where the edge leaves each row, rounded down as the
      // division of the engine rounds, with the remainder carried on.
      int p = static_cast<int>( ( ONE_PIXEL - fy1 ) * dx );
      int first = static_cast<int>( ONE_PIXEL );
      int incr = 1;
      if ( dy < 0 )
      {
        p = static_cast<int>( fy1 * dx );
        first = 0;
        incr = -1;
        dy = -dy;
      }
      int delta = static_cast<int>( p / dy );
      long mod = static_cast<int>( p % dy );
      if ( mod < 0 )
      {
        --delta;
        mod += dy;
      }
      long x = mX + delta;
      scanline( ey1, mX, fy1, x, first );
      ey1 += incr;
      setCell( trunc( x ), ey1 );
      if ( ey1 != ey2 )
      {
        p = static_cast<int>( ONE_PIXEL * dx );
        int lift = static_cast<int>( p / dy );
        int rem = static_cast<int>( p % dy );
        if ( rem < 0 )
        {
          --lift;
          rem += static_cast<int>( dy );
        }
        mod -= static_cast<int>( dy );
        while ( ey1 != ey2 )
        {
          delta = lift;
          mod += rem;
          if ( mod >= 0 )
          {
            mod -= static_cast<int>( dy );
            ++delta;
          }
          const long x2 = x + delta;
          scanline( ey1, x, ONE_PIXEL - first, x2, first );
          x = x2;
          ey1 += incr;
          setCell( trunc( x ), ey1 );
        }
      }
      scanline( ey1, x, ONE_PIXEL - first, toX, fy2 );
    }
    mX = toX;
    mY = toY;
  }

  // x * a / 255 in each byte of x, rounded as the engine rounds.
  inline uint byteMul( uint x, uint a )
  {
    quint64 t = ( ( static_cast<quint64>( x ) | ( static_cast<quint64>( x ) << 24 ) ) & 0x00ff00ff00ff00ffULL ) * a;
    t = ( t + ( ( t >> 8 ) & 0x00ff00ff00ff00ffULL ) + 0x0080008000800080ULL ) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return static_cast<uint>( t ) | static_cast<uint>( t >> 24 );
  }

  // Writes a polygon's pixels: the colour (premultiplied) over each pixel by
  // the pixel's share, which for an opaque colour puts the colour itself
  // where the share is whole.
  class RowWriter
  {
    public:
      RowWriter( uint colour, bool evenOdd )
        : mColour( colour )
        , mOpaque( qAlpha( colour ) == 255 )
        , mEvenOdd( evenOdd )
      {}

      // Count pixels from line[x] on, each with the share area gives.
      void span( uint *line, long x, long area, long count ) const
      {
        const uint coverage = share( area );
        if ( coverage == 0 )
          return;
        uint *p = line + x, *const end = p + count;
        if ( coverage == 255 && mOpaque )
          std::fill( p, end, mColour );
        else
        {
          const uint c = coverage == 255 ? mColour : byteMul( mColour, coverage ), rest = 255 - qAlpha( c );
          for ( ; p < end; ++p )
            *p = c + byteMul( *p, rest );
        }
      }

      void pixel( uint *p, long area ) const
      {
        const uint coverage = share( area );
        if ( coverage == 255 && mOpaque )
          *p = mColour;
        else if ( coverage )
        {
          const uint c = coverage == 255 ? mColour : byteMul( mColour, coverage );
          *p = c + byteMul( *p, 255 - qAlpha( c ) );
        }
      }

    private:
      // The share of a pixel (0 to 255) from twice its covered area in
      // 1/256 of a pixel squared, by the fill rule.
      uint share( long area ) const
      {
        int coverage = static_cast<int>( area >> ( PIXEL_BITS * 2 + 1 - 8 ) );
        if ( coverage < 0 )
          coverage = -coverage;
        if ( mEvenOdd )
        {
          coverage &= 511;
          if ( coverage > 256 )
            coverage = 512 - coverage;
          else if ( coverage == 256 )
            coverage = 255;
        }
        else if ( coverage >= 256 )
          coverage = 255;
        return static_cast<uint>( coverage );
      }

      const uint mColour;
      const bool mOpaque;
      const bool mEvenOdd;
  };

  bool isRect( const QPointF *p, int count )
  {
    if ( count != 4 && !( count == 5 && p[0].x() == p[4].x() && p[0].y() == p[4].y() ) )
      return false;
    return p[0].x() == p[3].x() && p[1].x() == p[2].x() && p[0].y() == p[1].y() && p[2].y() == p[3].y()
           && p[0].x() < p[2].x() && p[0].y() < p[2].y();
  }

  // The vertex in 1/64 of a pixel, as the engine rounds it.
  inline long fixed( double v )
  {
    return qRound( v * 64 );
  }
}

bool OrvAntialiasedFill::handles( const QPainter *painter, const QBrush &brush )
{
  if ( brush.style() != Qt::SolidPattern )
    return false;
  const QPaintEngine *engine = painter->paintEngine();
  if ( !engine || engine->type() != QPaintEngine::Raster || !engine->systemClip().isEmpty() )
    return false;
  const QPaintDevice *device = painter->device();
  if ( !device || device->devType() != QInternal::Image )
    return false;
  const QImage *image = static_cast<const QImage *>( device );
  const QImage::Format format = image->format();
  if ( format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32 )
    return false;
  // The engine keeps a row and a column in 16 bits.
  if ( image->width() >= 32767 || image->height() >= 32767 )
    return false;
  return painter->testRenderHint( QPainter::Antialiasing ) && painter->compositionMode() == QPainter::CompositionMode_SourceOver
         && static_cast<int>( painter->opacity() * 256 ) == 256 && !painter->hasClipping()
         && painter->deviceTransform().type() <= QTransform::TxTranslate;
}

bool OrvAntialiasedFill::fill( QPainter *painter, const QPointF *points, int count, Qt::FillRule rule, const QBrush &brush )
{
  // A colour with nothing to show draws nothing, as the engine draws none.
  const QRgba64 premultiplied = qPremultiply( brush.color().rgba64() );
  if ( count < 2 || premultiplied.isTransparent() )
    return true;
  const uint colour = premultiplied.toArgb32();
  if ( count > MAX_POINTS || isRect( points, count ) )
    return false;
  const QTransform &transform = painter->deviceTransform();
  const double dx = transform.dx(), dy = transform.dy();
  const bool moved = transform.type() != QTransform::TxNone;

  // The vertices on the image, in 1/64 of a pixel, and their box.
  thread_local std::vector<long> fixedRoom;
  if ( fixedRoom.size() < static_cast<size_t>( 2 * count ) )
    fixedRoom.resize( 2 * count );
  long *const v = fixedRoom.data();
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  long minEx = 0, maxEx = 0, minEy = 0, maxEy = 0;
  for ( int i = 0; i < count; ++i )
  {
    double x = points[i].x(), y = points[i].y();
    if ( !std::isfinite( x ) || !std::isfinite( y ) )
      return false;
    if ( moved )
    {
      x += dx;
      y += dy;
    }
    const long fx = fixed( x ), fy = fixed( y );
    v[2 * i] = fx;
    v[2 * i + 1] = fy;
    if ( i == 0 )
    {
      minX = maxX = x;
      minY = maxY = y;
      minEx = maxEx = fx;
      minEy = maxEy = fy;
      continue;
    }
    minX = std::min( minX, x );
    maxX = std::max( maxX, x );
    minY = std::min( minY, y );
    maxY = std::max( maxY, y );
    minEx = std::min( minEx, fx );
    maxEx = std::max( maxEx, fx );
    minEy = std::min( minEy, fy );
    maxEy = std::max( maxEy, fy );
  }
  // Beyond this the engine clips the polygon to the image first.
  if ( !( minX >= -COORD_LIMIT && maxX <= COORD_LIMIT && minY >= -COORD_LIMIT && maxY <= COORD_LIMIT
          && maxX - minX <= COORD_LIMIT && maxY - minY <= COORD_LIMIT ) )
    return false;

  minEx >>= 6;
  minEy >>= 6;
  maxEx = ( maxEx + 63 ) >> 6;
  maxEy = ( maxEy + 63 ) >> 6;

  QImage *image = static_cast<QImage *>( painter->device() );
  const long width = image->width(), height = image->height();
  if ( maxEx <= 0 || minEx >= width || maxEy <= 0 || minEy >= height )
    return true;
  minEx = std::max( minEx, 0L );
  minEy = std::max( minEy, 0L );
  maxEx = std::min( maxEx, width );
  maxEy = std::min( maxEy, height );

  // An edge records a cell each time it leaves one within the image (and
  // column -1): at most once a column and once a row it crosses there, and
  // once more where it starts. Polygons that may record more cells than
  // the room kept for them are left to Qt's engine, which fills them a band
  // at a time.
  const long inBox = ( maxEx - minEx ) + ( maxEy - minEy ) + 3;
  size_t bound = 2;
  for ( int i = 0; i < count; ++i )
  {
    const int j = i + 1 < count ? i + 1 : 0;
    const long crossed = ( std::labs( v[2 * j] - v[2 * i] ) >> 6 ) + ( std::labs( v[2 * j + 1] - v[2 * i + 1] ) >> 6 ) + 3;
    bound += static_cast<size_t>( std::min( crossed, inBox ) );
  }
  if ( bound > MAX_CELLS )
    return false;
  thread_local Cells cells;
  thread_local std::vector<int> rows, next;
  cells.reserve( bound );
  rows.assign( static_cast<size_t>( maxEy - minEy ) + 1, 0 );
  {
    Scan scan( cells, rows, minEx, maxEx, minEy, maxEy );
    const int upscale = static_cast<int>( ONE_PIXEL >> 6 );
    scan.moveTo( v[0] * upscale, v[1] * upscale );
    for ( int i = 1; i < count; ++i )
      scan.lineTo( v[2 * i] * upscale, v[2 * i + 1] * upscale );
    scan.lineTo( v[0] * upscale, v[1] * upscale );
    scan.finish();
  }
  Q_ASSERT( cells.size() <= bound );
  if ( cells.empty() )
    return true;

  // The cells row by row.
  const int rowCount = static_cast<int>( maxEy - minEy );
  int start = 0;
  for ( int r = 0; r <= rowCount; ++r )
  {
    const int n = rows[r];
    rows[r] = start;
    start += n;
  }
  thread_local Cells sorted;
  sorted.reserve( cells.size() );
  next.assign( rows.begin(), rows.end() );
  for ( const Cell *c = cells.begin(); c < cells.end(); ++c )
    sorted.begin()[next[c->y]++] = *c;

  // Each row's cells added up by column, from column -1 on, then its
  // pixels from left to right: a pixel's share is the height of the edges
  // left of it, less what those in it leave uncovered.
  const long countEx = maxEx - minEx;
  thread_local std::vector<Sums> rowRoom;
  if ( rowRoom.size() < static_cast<size_t>( countEx ) + 1 )
    rowRoom.resize( countEx + 1 );
  Sums *const sums = rowRoom.data() + 1;
  const RowWriter writer( colour, rule == Qt::OddEvenFill );
  uchar *const bits = const_cast<uchar *>( image->constBits() );
  const qsizetype stride = image->bytesPerLine();
  for ( int r = 0; r < rowCount; ++r )
  {
    Cell *const begin = sorted.begin() + rows[r], *const end = sorted.begin() + rows[r + 1];
    if ( begin == end )
      continue;
    int lo = begin->x, hi = begin->x;
    for ( const Cell *c = begin + 1; c < end; ++c )
    {
      lo = std::min( lo, c->x );
      hi = std::max( hi, c->x );
    }
    uint *const line = reinterpret_cast<uint *>( bits + ( r + minEy ) * stride ) + minEx;
    long cover = 0, x = 0;
    if ( hi - lo < 4 * ( end - begin ) + 32 )
    {
      // Cells close together, as along thin shapes: summed by column.
      for ( const Cell *c = begin; c < end; ++c )
      {
        sums[c->x].area += c->area;
        sums[c->x].cover += c->cover;
      }
      for ( int cx = lo; cx <= hi; ++cx )
      {
        cover += sums[cx].cover;
        const long area = cover * ( ONE_PIXEL * 2 ) - sums[cx].area;
        sums[cx] = Sums();
        if ( area != 0 && cx >= 0 )
          writer.pixel( line + cx, area );
      }
      x = hi + 1;
    }
    else
    {
      // Cells far apart, as at the sides of large shapes: sorted by column,
      // the pixels between them filled as runs.
      std::sort( begin, end, []( const Cell & a, const Cell & b ) { return a.x < b.x; } );
      for ( const Cell *c = begin; c < end; )
      {
        const int cx = c->x;
        long cellArea = 0, cellCover = 0;
        for ( ; c < end && c->x == cx; ++c )
        {
          cellArea += c->area;
          cellCover += c->cover;
        }
        if ( cx > x && cover != 0 )
          writer.span( line, x, cover * ( ONE_PIXEL * 2 ), cx - x );
        cover += cellCover;
        const long area = cover * ( ONE_PIXEL * 2 ) - cellArea;
        if ( area != 0 && cx >= 0 )
          writer.pixel( line + cx, area );
        x = cx + 1;
      }
    }
    if ( cover != 0 && countEx > x )
      writer.span( line, x, cover * ( ONE_PIXEL * 2 ), countEx - x );
  }
  return true;
}
