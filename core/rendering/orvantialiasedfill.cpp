#include "rendering/orvantialiasedfill.h"

#include <QBrush>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>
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
  // The most cells kept at once (24 MB of them): a polygon that may record
  // more is filled a band of rows at a time.
  constexpr size_t MAX_CELLS = size_t( 1 ) << 20;

  // The pixel a position lies in, and where in it.
  inline long pixelOf( long v ) { return v >> PIXEL_BITS; }
  inline long within( long v ) { return v & ( ONE_PIXEL - 1 ); }

  // n / d rounded down, for d > 0.
  inline long floorDiv( long n, long d )
  {
    const long q = n / d;
    return q * d > n ? q - 1 : q;
  }

  // What the edges crossing one pixel add to it: the height they cross it
  // by (signed by their direction) and the area they leave to their right
  // within it, times that sign (twice, in 1/256 of a pixel squared). A
  // pixel may be recorded more than once; its records add up.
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
   * Where a straight piece meets the grid lines across its way, one line
   * after the other. The piece goes run (> 0) along its way and rise
   * across it; the line at distance t along the way from its start is met
   * floor( t * rise / run ) across from it. The lines lie a pixel apart,
   * so the quotient and remainder of that division go on from one line to
   * the next by adding those of a pixel's.
   */
  class Crossings
  {
    public:
      //! From the line at distance t on; next() is called only if more tells so.
      Crossings( long t, long rise, long run, bool more )
        : mRun( run )
      {
        mAt = floorDiv( t * rise, run );
        mRest = t * rise - mAt * run;
        if ( more )
        {
          mStep = floorDiv( ONE_PIXEL * rise, run );
          mStepRest = ONE_PIXEL * rise - mStep * run;
        }
      }
      //! How far across the piece has come at the current line.
      long at() const { return mAt; }
      void next()
      {
        mAt += mStep;
        mRest += mStepRest;
        if ( mRest >= mRun )
        {
          mRest -= mRun;
          ++mAt;
        }
      }

    private:
      const long mRun;
      long mAt, mRest;
      long mStep = 0, mStepRest = 0;
  };

  // Where the cells of a polygon go: kept as records, row by row counted.
  struct CellList
  {
    Cells &cells;
    std::vector<int> &rows;
    void add( long row, long col, long cover, long area )
    {
      cells.add( Cell{ static_cast<int>( col ), static_cast<int>( row ), static_cast<int>( cover ), area } );
      ++rows[row];
    }
  };

  // Where the cells of a polygon with a small box go: added up in place,
  // a column's sums for each column of the box and column -1, with the
  // first and last column each row reaches.
  struct CellGrid
  {
    Sums *sums;
    long stride;
    int *first;
    int *last;
    void add( long row, long col, long cover, long area )
    {
      Sums &s = sums[row * stride + col + 1];
      s.area += area;
      s.cover += cover;
      first[row] = std::min( first[row], static_cast<int>( col ) );
      last[row] = std::max( last[row], static_cast<int>( col ) );
    }
  };

  /**
   * The cells of a polygon's edges within a band of the rows of its box
   * in the image. An edge is cut where it meets the lines between rows,
   * each piece where it meets the lines between columns, at the points
   * exact division gives from the start of the edge and of the piece; each
   * cell gets the height of its piece and the area right of it. Cells are
   * given to the sink relative to the box; those of columns left of it add
   * their height to column -1 (it counts for every pixel to their right),
   * those right of it are dropped, and so are pieces in rows outside the
   * band.
   */
  template<class Sink>
  class Scan
  {
    public:
      Scan( Sink &sink, long minEx, long maxEx, long top, long bottom )
        : mSink( sink )
        , mMinEx( minEx )
        , mMaxEx( maxEx )
        , mTop( top )
        , mBottom( bottom )
      {}

      ~Scan() { flush(); }

      void edge( long x0, long y0, long x1, long y1 );

    private:
      void piece( long row, long xa, long ya, long xb, long yb );

      // Adds to the cell of the given row and column (both relative to the
      // band), merged with the last one while they are the same.
      void add( long row, long col, long cover, long area )
      {
        if ( row != mRow || col != mCol )
        {
          flush();
          mRow = row;
          mCol = col;
        }
        mCover += cover;
        mArea += area;
      }

      // A column of the image, whatever: those left of the box to column -1.
      void addAnywhere( long row, long col, long cover, long area )
      {
        if ( col < mMinEx )
          add( row, -1, cover, 0 );
        else if ( col < mMaxEx )
          add( row, col - mMinEx, cover, area );
      }

      void flush()
      {
        if ( mCover | mArea )
          mSink.add( mRow, mCol, mCover, mArea );
        mCover = 0;
        mArea = 0;
      }

      Sink &mSink;
      const long mMinEx, mMaxEx, mTop, mBottom;
      long mRow = -1, mCol = 0;
      long mCover = 0, mArea = 0;
  };

  /**
   * How a straight way along one axis, from a0 to a1 in another pixel,
   * goes through the pixels from0 + k * dir, k = 0 to n, of which first to
   * last lie from lo on and before hi: it leaves each by its side leave
   * (0 or a whole pixel) and enters the next by its side enter, by the
   * grid line k at distance reach + k pixels along it; run is its length.
   */
  struct Passage
  {
    Passage( long a0, long a1, long lo, long hi )
      : from0( pixelOf( a0 ) )
      , forward( a1 > a0 )
      , dir( forward ? 1 : -1 )
      , n( ( pixelOf( a1 ) - from0 ) * dir )
      , enter( forward ? 0 : ONE_PIXEL )
      , leave( ONE_PIXEL - enter )
      , first( std::max( 0L, forward ? lo - from0 : from0 - ( hi - 1 ) ) )
      , last( std::min( n, forward ? hi - 1 - from0 : from0 - lo ) )
      , reach( forward ? ONE_PIXEL - within( a0 ) : within( a0 ) )
      , run( std::labs( a1 - a0 ) )
    {}

    const long from0;
    const bool forward;
    const long dir, n, enter, leave, first, last, reach, run;
  };

  /**
   * The pieces first to last of the passage, which goes rise across from start
   * to end across: calls visit( k, a, b ) with where piece k begins and
   * ends across.
   */
  template<class Visit>
  void cut( const Passage &pass, long start, long end, long rise, Visit &&visit )
  {
    const long line = pass.first > 0 ? pass.first - 1 : 0;
    Crossings cross( pass.reach + ONE_PIXEL * line, rise, pass.run, std::min( pass.last, pass.n - 1 ) > line );
    long a = start;
    if ( pass.first > 0 )
    {
      a = start + cross.at();
      cross.next();
    }
    for ( long k = pass.first; k <= pass.last; ++k )
    {
      const long b = k == pass.n ? end : start + cross.at();
      visit( k, a, b );
      a = b;
      cross.next();
    }
  }

  // From (x0, y0) to (x1, y1): cut into its rows, those within the band.
  template<class Sink>
  void Scan<Sink>::edge( long x0, long y0, long x1, long y1 )
  {
    // A level edge covers no height.
    if ( y0 == y1 )
      return;
    const long r0 = pixelOf( y0 ), r1 = pixelOf( y1 );
    if ( std::max( r0, r1 ) < mTop || std::min( r0, r1 ) >= mBottom )
      return;
    if ( r0 == r1 )
    {
      piece( r0 - mTop, x0, within( y0 ), x1, within( y1 ) );
      return;
    }
    const Passage pass( y0, y1, mTop, mBottom );
    cut( pass, x0, x1, x1 - x0, [&]( long k, long xa, long xb ) {
      piece( r0 + k * pass.dir - mTop, xa, k == 0 ? within( y0 ) : pass.enter, xb, k == pass.n ? within( y1 ) : pass.leave );
    } );
  }

  // The part of an edge within one row (relative to the band), from
  // (xa, ya) to (xb, yb), the heights within the row: cut into its cells.
  // Only the columns within the box are drawn: the height of those left
  // of it goes to column -1 at once, those right of it are dropped.
  template<class Sink>
  void Scan<Sink>::piece( long row, long xa, long ya, long xb, long yb )
  {
    const long h = yb - ya;
    if ( h == 0 )
      return;
    const long ca = pixelOf( xa ), cb = pixelOf( xb );
    const long fa = within( xa ), fb = within( xb );
    if ( ca == cb )
    {
      addAnywhere( row, ca, h, ( 2 * ONE_PIXEL - fa - fb ) * h );
      return;
    }
    const Passage pass( xa, xb, mMinEx, mMaxEx );
    if ( pass.first > pass.last )
    {
      if ( ca < mMinEx )
        add( row, -1, h, 0 );
      return;
    }
    if ( pass.forward && pass.first > 0 )
      add( row, -1, floorDiv( ( pass.reach + ONE_PIXEL * ( pass.first - 1 ) ) * h, pass.run ), 0 );
    else if ( !pass.forward && pass.last < pass.n )
      add( row, -1, h - floorDiv( ( pass.reach + ONE_PIXEL * pass.last ) * h, pass.run ), 0 );
    cut( pass, ya, yb, h, [&]( long j, long y, long yNext ) {
      const long fEnter = j == 0 ? fa : pass.enter, fLeave = j == pass.n ? fb : pass.leave;
      add( row, ca + j * pass.dir - mMinEx, yNext - y, ( 2 * ONE_PIXEL - fEnter - fLeave ) * ( yNext - y ) );
    } );
  }

  // Each byte of x times a / 255, rounded to nearest as the engine rounds
  // (v / 255 taken as ( v + v / 256 + 128 ) / 256), two bytes at a time in
  // the halves of a word: no half passes 16 bits.
  inline uint byteMul( uint x, uint a )
  {
    const auto scale = [a]( uint pair ) {
      pair *= a;
      return ( ( pair + ( ( pair >> 8 ) & 0x00ff00ffU ) + 0x00800080U ) >> 8 ) & 0x00ff00ffU;
    };
    return scale( x & 0x00ff00ffU ) | ( scale( ( x >> 8 ) & 0x00ff00ffU ) << 8 );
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
      // 1/256 of a pixel squared (a whole pixel is 512 * 256), signed by
      // the edges' direction, taken in whole 256ths rounded down (as the
      // shift rounds). Winding: coverage past a whole pixel's is the whole
      // pixel. Even-odd: a share counts up to a whole pixel, back down to
      // none, and so on.
      uint share( long area ) const
      {
        int coverage = std::abs( static_cast<int>( area >> ( 2 * PIXEL_BITS + 1 - 8 ) ) );
        if ( mEvenOdd )
        {
          coverage %= 512;
          coverage = std::min( coverage, 512 - coverage );
        }
        return static_cast<uint>( std::min( coverage, 255 ) );
      }

      const uint mColour;
      const bool mOpaque;
      const bool mEvenOdd;
  };

  // The image a polygon is filled into, and the columns of its box there.
  struct Target
  {
    uchar *bits;
    qsizetype stride;
    long minEx, maxEx;
    RowWriter writer;
  };

  // The vertices of a polygon's rings in 1/64 of a pixel, (x, y) for each,
  // and for each the one after it in its ring (the last of a ring back to
  // its first).
  struct Vertices
  {
    const long *v;
    const int *next;
    int count;
  };

  // The edges of the list (all edges without one; edge i goes from vertex i
  // to the one after it) through the scan.
  template<class Sink>
  void scanEdges( Scan<Sink> &scan, const Vertices &vertices, const int *edges, size_t edgeCount )
  {
    // Vertices in 1/256 of a pixel.
    constexpr long upscale = ONE_PIXEL >> 6;
    const long *const v = vertices.v;
    for ( size_t e = 0; e < edgeCount; ++e )
    {
      const int i = edges ? edges[e] : static_cast<int>( e ), j = vertices.next[i];
      scan.edge( v[2 * i] * upscale, v[2 * i + 1] * upscale, v[2 * j] * upscale, v[2 * j + 1] * upscale );
    }
  }

  // Twice the area of a pixel's width for each unit of height.
  constexpr long PIXEL_AREA = 2 * ONE_PIXEL;

  /**
   * The pixels of a row from the sums of its columns lo to hi (column -1
   * standing for those left of the box), which are cleared: a pixel's share
   * is the height of the edges left of it, over the whole pixel, and the
   * area right of those in it. The pixels right of hi are filled by the
   * height of all, to the box's last column.
   */
  void writeSummed( const RowWriter &writer, uint *line, Sums *sums, int lo, int hi, long countEx )
  {
    long cover = 0;
    for ( int cx = lo; cx <= hi; ++cx )
    {
      const long area = cover * PIXEL_AREA + sums[cx].area;
      cover += sums[cx].cover;
      sums[cx] = Sums();
      if ( area != 0 && cx >= 0 )
        writer.pixel( line + cx, area );
    }
    if ( cover != 0 && countEx > hi + 1 )
      writer.span( line, hi + 1, cover * PIXEL_AREA, countEx - hi - 1 );
  }

  //! The most sums the grid of a polygon's box holds: larger boxes keep their cells as records.
  constexpr long GRID_SUMS = 1L << 16;

  /**
   * Fills the polygon of the vertices, whose box
   * in the target lies in rows top to bottom and holds at most GRID_SUMS
   * sums with column -1, by adding its cells up where they lie in a grid of
   * the box's columns, then writing each row between the first and last
   * column it reaches.
   */
  void fillGrid( const Target &target, const Vertices &vertices, long top, long bottom )
  {
    const long countEx = target.maxEx - target.minEx, stride = countEx + 1;
    const int rowCount = static_cast<int>( bottom - top );
    thread_local std::vector<Sums> grid;
    thread_local std::vector<int> first, last;
    if ( grid.size() < static_cast<size_t>( stride * rowCount ) )
      grid.resize( static_cast<size_t>( stride * rowCount ) );
    first.assign( static_cast<size_t>( rowCount ), std::numeric_limits<int>::max() );
    last.assign( static_cast<size_t>( rowCount ), -2 );
    {
      CellGrid sink{ grid.data(), stride, first.data(), last.data() };
      Scan<CellGrid> scan( sink, target.minEx, target.maxEx, top, bottom );
      scanEdges( scan, vertices, nullptr, static_cast<size_t>( vertices.count ) );
    }
    for ( int r = 0; r < rowCount; ++r )
      if ( first[r] <= last[r] )
        writeSummed( target.writer, reinterpret_cast<uint *>( target.bits + ( r + top ) * target.stride ) + target.minEx,
                     grid.data() + r * stride + 1, first[r], last[r], countEx );
  }

  /**
   * Fills the rows top to bottom of the polygon of the vertices into the
   * target, from the edges of the list, all edges without one; the rows
   * should record about bound cells.
   */
  void fillRows( const Target &target, const Vertices &vertices, const int *edges, size_t edgeCount, long top, long bottom, size_t bound )
  {
    thread_local Cells cells;
    thread_local std::vector<int> rows, next;
    cells.reserve( bound );
    const int rowCount = static_cast<int>( bottom - top );
    rows.assign( static_cast<size_t>( rowCount ) + 1, 0 );
    {
      CellList list{ cells, rows };
      Scan<CellList> scan( list, target.minEx, target.maxEx, top, bottom );
      scanEdges( scan, vertices, edges, edgeCount );
    }
    if ( cells.empty() )
      return;

    // The cells row by row.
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
    // pixels from left to right.
    const long countEx = target.maxEx - target.minEx;
    thread_local std::vector<Sums> rowRoom;
    if ( rowRoom.size() < static_cast<size_t>( countEx ) + 1 )
      rowRoom.resize( countEx + 1 );
    Sums *const sums = rowRoom.data() + 1;
    const RowWriter &writer = target.writer;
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
      uint *const line = reinterpret_cast<uint *>( target.bits + ( r + top ) * target.stride ) + target.minEx;
      if ( hi - lo < 4 * ( end - begin ) + 32 )
      {
        // Cells close together, as along thin shapes: summed by column.
        for ( const Cell *c = begin; c < end; ++c )
        {
          sums[c->x].area += c->area;
          sums[c->x].cover += c->cover;
        }
        writeSummed( writer, line, sums, lo, hi, countEx );
        continue;
      }
      // Cells far apart, as at the sides of large shapes: sorted by column,
      // the pixels between them filled as runs.
      std::sort( begin, end, []( const Cell & a, const Cell & b ) { return a.x < b.x; } );
      long cover = 0, x = 0;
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
          writer.span( line, x, cover * PIXEL_AREA, cx - x );
        const long area = cover * PIXEL_AREA + cellArea;
        cover += cellCover;
        if ( area != 0 && cx >= 0 )
          writer.pixel( line + cx, area );
        x = cx + 1;
      }
      if ( cover != 0 && countEx > x )
        writer.span( line, x, cover * PIXEL_AREA, countEx - x );
    }
  }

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

namespace
{
  // The points of a ring.
  struct Ring
  {
    const QPointF *points;
    int count;
  };

  // Fills the rings, of count points in all, in the colour (premultiplied) with rule on the painter.
  bool fillRings( QPainter *painter, const Ring *rings, int ringCount, int count, Qt::FillRule rule, uint colour )
  {
    const QTransform &transform = painter->deviceTransform();
    const double dx = transform.dx(), dy = transform.dy();
    const bool moved = transform.type() != QTransform::TxNone;

    // The vertices on the image, in 1/64 of a pixel, the one after each in
    // its ring, and their box.
    thread_local std::vector<long> fixedRoom;
    thread_local std::vector<int> nextRoom;
    if ( fixedRoom.size() < static_cast<size_t>( 2 * count ) )
      fixedRoom.resize( 2 * count );
    if ( nextRoom.size() < static_cast<size_t>( count ) )
      nextRoom.resize( count );
    long *const v = fixedRoom.data();
    int *const next = nextRoom.data();
    for ( int r = 0, first = 0; r < ringCount; first += rings[r].count, ++r )
    {
      for ( int k = 0; k + 1 < rings[r].count; ++k )
        next[first + k] = first + k + 1;
      next[first + rings[r].count - 1] = first;
    }
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    long minEx = 0, maxEx = 0, minEy = 0, maxEy = 0;
    int i = 0;
    for ( int r = 0; r < ringCount; ++r )
      for ( int k = 0; k < rings[r].count; ++k, ++i )
      {
        double x = rings[r].points[k].x(), y = rings[r].points[k].y();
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

    // An edge records at most a cell for each column and two for each row it
    // crosses within the box (one of them in column -1), and one more where
    // it starts. A polygon that may record more cells than the room kept for
    // them is filled a band of rows at a time, each band with its edges.
    const long countEx = maxEx - minEx, countEy = maxEy - minEy;
    const long inBox = countEx + 2 * countEy + 5;
    const auto cellBound = [v, inBox]( int i, int j ) {
      return std::min( ( std::labs( v[2 * j] - v[2 * i] ) >> 6 ) + 2 * ( std::labs( v[2 * j + 1] - v[2 * i + 1] ) >> 6 ) + 5, inBox );
    };
    const auto nextOf = [next]( int i ) { return next[i]; };
    const Vertices vertices{ v, next, count };
    size_t bound = 0;
    for ( int i = 0; i < count; ++i )
      bound += static_cast<size_t>( cellBound( i, nextOf( i ) ) );

    const Target target{ const_cast<uchar *>( image->constBits() ), image->bytesPerLine(), minEx, maxEx,
                         RowWriter( colour, rule == Qt::OddEvenFill ) };
    if ( ( countEx + 1 ) * countEy <= GRID_SUMS )
    {
      fillGrid( target, vertices, minEy, maxEy );
      return true;
    }
    if ( bound <= MAX_CELLS )
    {
      fillRows( target, vertices, nullptr, static_cast<size_t>( count ), minEy, maxEy, bound );
      return true;
    }

    // The rows each edge reaches in the box, and as many cells as it may
    // record spread over them: bands are cut where their rows' cells pass
    // the room.
    thread_local std::vector<long> perRow;
    thread_local std::vector<int> bandOfRow, bandTop, bandEdges, bandStart;
    perRow.assign( static_cast<size_t>( countEy ) + 1, 0 );
    const auto rowsOf = [&]( int i, long & lo, long & hi ) {
      const int j = nextOf( i );
      if ( v[2 * i + 1] == v[2 * j + 1] )
        return false;
      lo = std::max( std::min( v[2 * i + 1], v[2 * j + 1] ) >> 6, minEy ) - minEy;
      hi = std::min( std::max( v[2 * i + 1], v[2 * j + 1] ) >> 6, maxEy - 1 ) - minEy;
      return lo <= hi;
    };
    for ( int i = 0; i < count; ++i )
    {
      long lo, hi;
      if ( rowsOf( i, lo, hi ) )
      {
        const long share = cellBound( i, nextOf( i ) ) / ( hi - lo + 1 ) + 2;
        perRow[lo] += share;
        perRow[hi + 1] -= share;
      }
    }
    bandOfRow.resize( static_cast<size_t>( countEy ) );
    bandTop.assign( 1, 0 );
    std::vector<size_t> bandCells( 1, 0 );
    long inRow = 0;
    for ( long r = 0; r < countEy; ++r )
    {
      inRow += perRow[r];
      if ( bandCells.back() > 0 && bandCells.back() + inRow > MAX_CELLS )
      {
        bandTop.push_back( static_cast<int>( r ) );
        bandCells.push_back( 0 );
      }
      bandCells.back() += static_cast<size_t>( inRow );
      bandOfRow[r] = static_cast<int>( bandTop.size() ) - 1;
    }
    const size_t bands = bandTop.size();
    bandTop.push_back( static_cast<int>( countEy ) );

    // The edges of each band, band after band.
    bandStart.assign( bands + 1, 0 );
    for ( int i = 0; i < count; ++i )
    {
      long lo, hi;
      if ( rowsOf( i, lo, hi ) )
        for ( int b = bandOfRow[lo]; b <= bandOfRow[hi]; ++b )
          ++bandStart[b + 1];
    }
    for ( size_t b = 0; b < bands; ++b )
      bandStart[b + 1] += bandStart[b];
    bandEdges.resize( static_cast<size_t>( bandStart[bands] ) );
    {
      std::vector<int> at( bandStart.begin(), bandStart.end() - 1 );
      for ( int i = 0; i < count; ++i )
      {
        long lo, hi;
        if ( rowsOf( i, lo, hi ) )
          for ( int b = bandOfRow[lo]; b <= bandOfRow[hi]; ++b )
            bandEdges[at[b]++] = i;
      }
    }
    for ( size_t b = 0; b < bands; ++b )
      fillRows( target, vertices, bandEdges.data() + bandStart[b], static_cast<size_t>( bandStart[b + 1] - bandStart[b] ),
                minEy + bandTop[b], minEy + bandTop[b + 1], bandCells[b] );
    return true;
  }
}

bool OrvAntialiasedFill::fill( QPainter *painter, const QPointF *points, int count, Qt::FillRule rule, const QBrush &brush, Shape shape )
{
  // A colour with nothing to show draws nothing, as the engine draws none.
  const QRgba64 premultiplied = qPremultiply( brush.color().rgba64() );
  if ( count < 2 || premultiplied.isTransparent() )
    return true;
  if ( ( shape == Polygon && count > MAX_POLYGON_POINTS ) || isRect( points, count ) )
    return false;
  const Ring ring{ points, count };
  return fillRings( painter, &ring, 1, count, rule, premultiplied.toArgb32() );
}

bool OrvAntialiasedFill::fillPath( QPainter *painter, const QPolygonF &exterior, const QList<QPolygonF> &rings, Qt::FillRule rule, const QBrush &brush )
{
  const QRgba64 premultiplied = qPremultiply( brush.color().rgba64() );
  if ( premultiplied.isTransparent() )
    return true;
  // A ring of one point makes no edge: the path only moves to it.
  thread_local std::vector<Ring> all;
  all.clear();
  qint64 count = 0;
  const auto add = [&count]( const QPolygonF & ring ) {
    if ( ring.size() < 2 )
      return;
    all.push_back( Ring{ ring.constData(), ring.size() } );
    count += ring.size();
  };
  add( exterior );
  for ( const QPolygonF &ring : rings )
    add( ring );
  if ( all.empty() )
    return true;
  // A path of one rectangle Qt fills as a rectangle.
  if ( ( all.size() == 1 && isRect( all[0].points, all[0].count ) ) || count > std::numeric_limits<int>::max() / 2 )
    return false;
  return fillRings( painter, all.data(), static_cast<int>( all.size() ), static_cast<int>( count ), rule, premultiplied.toArgb32() );
}
