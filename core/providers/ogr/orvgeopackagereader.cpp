#include "providers/ogr/orvgeopackagereader.h"

#include "geometry/orvgeometryutils.h"
#include "geometry/orvsimplegeometrybuilder.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined( __GNUC__ ) && defined( __x86_64__ )
#include <immintrin.h>
#define ORV_WKB_AVX2 1
#endif

#include <sqlite3.h>

namespace
{
  //! A box growing with the points it covers, empty at first.
  struct GrowingBox
  {
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();

    void cover( double x, double y )
    {
      xMin = std::min( xMin, x );
      yMin = std::min( yMin, y );
      xMax = std::max( xMax, x );
      yMax = std::max( yMax, y );
    }
    void cover( const GrowingBox &b )
    {
      xMin = std::min( xMin, b.xMin );
      yMin = std::min( yMin, b.yMin );
      xMax = std::max( xMax, b.xMax );
      yMax = std::max( yMax, b.yMax );
    }
  };

  /*
   * Where a parse of one blob stands, with two boxes of the points read so
   * far: the envelope of them all (OGR's), and the box of those that the
   * geometry's bounding box is made of (a point's, a line's, a polygon's
   * exterior ring).
   */
  struct WkbCursor
  {
    const unsigned char *pos = nullptr;
    const unsigned char *end = nullptr;
    GrowingBox envelope;
    GrowingBox bounds;
    //! Whether the boxes are wanted: a read with no rectangle to test leaves them out.
    bool box = true;

    bool has( qint64 bytes ) const { return bytes >= 0 && end - pos >= bytes; }
    //! Covers a point of a line or of a ring (\a outer: not of an interior ring).
    void cover( double x, double y, bool outer )
    {
      if ( !box )
        return;
      envelope.cover( x, y );
      if ( outer )
        bounds.cover( x, y );
    }
  };

#ifdef ORV_WKB_AVX2
  //! Whether the processor has the instructions of avx2Points().
  bool haveAvx2()
  {
    static const bool have = __builtin_cpu_supports( "avx2" );
    return have;
  }

  /**
   * The first points of \a n (x and y, in the machine's byte order, at \a p)
   * four at a time into \a x and \a y: how many it read. Sets \a nan for a
   * coordinate not a number, and grows \a box with them where \a Box.
   */
  template <bool Box>
  __attribute__( ( target( "avx2" ) ) ) int avx2Points( const unsigned char *p, int n, double *x, double *y, GrowingBox &box, bool &nan )
  {
    int i = 0;
    __m256d low = _mm256_set1_pd( std::numeric_limits<double>::infinity() ), high = _mm256_set1_pd( -std::numeric_limits<double>::infinity() );
    __m256d unordered = _mm256_setzero_pd();
    for ( ; i + 3 < n; i += 4, p += 64 )
    {
      // a: x0 y0 x1 y1, b: x2 y2 x3 y3.
      const __m256d a = _mm256_loadu_pd( reinterpret_cast<const double *>( p ) );
      const __m256d b = _mm256_loadu_pd( reinterpret_cast<const double *>( p + 32 ) );
      // x0 x2 x1 x3 and y0 y2 y1 y3, put in order.
      _mm256_storeu_pd( x + i, _mm256_permute4x64_pd( _mm256_unpacklo_pd( a, b ), 0xd8 ) );
      _mm256_storeu_pd( y + i, _mm256_permute4x64_pd( _mm256_unpackhi_pd( a, b ), 0xd8 ) );
      unordered = _mm256_or_pd( unordered, _mm256_cmp_pd( a, b, _CMP_UNORD_Q ) );
      if constexpr ( Box )
      {
        low = _mm256_min_pd( _mm256_min_pd( low, a ), b );
        high = _mm256_max_pd( _mm256_max_pd( high, a ), b );
      }
    }
    nan |= _mm256_movemask_pd( unordered ) != 0;
    if constexpr ( Box )
    {
      double lows[2], highs[2];
      _mm_storeu_pd( lows, _mm_min_pd( _mm256_castpd256_pd128( low ), _mm256_extractf128_pd( low, 1 ) ) );
      _mm_storeu_pd( highs, _mm_max_pd( _mm256_castpd256_pd128( high ), _mm256_extractf128_pd( high, 1 ) ) );
      box.cover( GrowingBox { lows[0], lows[1], highs[0], highs[1] } );
    }
    return i;
  }
#endif

  /*
   * A geometry of a WKB blob as a source of the simple geometry builder.
   * Only the types OGR reads into the same objects are taken: points, line
   * strings, polygons and their multi forms, in 2D, Z (ISO or 2.5D codes), M
   * and ZM, every part of its collection's dimensions and no coordinate NaN.
   * Anything else makes the build fail, and OGR reads the feature.
   */
  struct WkbSource
  {
    WkbCursor *c = nullptr;
    bool little = true;
    OrvWKBTypes::Type flat = OrvWKBTypes::Unknown;
    bool z = false, m = false;
    int dims = 2;
    int pending = 0;

    quint32 u32()
    {
      quint32 v;
      std::memcpy( &v, c->pos, 4 );
      c->pos += 4;
      return little ? qFromLittleEndian( v ) : qFromBigEndian( v );
    }
    double f64()
    {
      quint64 v;
      std::memcpy( &v, c->pos, 8 );
      c->pos += 8;
      v = little ? qFromLittleEndian( v ) : qFromBigEndian( v );
      double d;
      std::memcpy( &d, &v, 8 );
      return d;
    }

    bool readHeader()
    {
      if ( !c->has( 5 ) || *c->pos > 1 )
        return false;
      little = *c->pos++ == 1;
      const quint32 code = u32();
      quint32 base;
      if ( code >= 0x80000001u && code <= 0x80000006u )
      {
        base = code & 0xffu;
        z = true;
        m = false;
      }
      else
      {
        base = code % 1000;
        const quint32 dim = code / 1000;
        if ( base < 1 || base > 6 || dim > 3 )
          return false;
        z = dim == 1 || dim == 3;
        m = dim == 2 || dim == 3;
      }
      flat = static_cast<OrvWKBTypes::Type>( base );
      dims = 2 + ( z ? 1 : 0 ) + ( m ? 1 : 0 );
      return true;
    }

    OrvWKBTypes::Type kind() const { return flat; }
    bool hasZ() const { return z; }
    bool hasM() const { return m; }

    bool point( double &x, double &y, double &zv, double &mv )
    {
      if ( !c->has( 8 * dims ) )
        return false;
      x = f64();
      y = f64();
      zv = z ? f64() : 0.0;
      mv = m ? f64() : 0.0;
      // OGR reads a point of NaN as empty.
      if ( std::isnan( x ) || std::isnan( y ) || std::isnan( zv ) || std::isnan( mv ) )
        return false;
      c->cover( x, y, true );
      return true;
    }

    int count()
    {
      if ( !c->has( 4 ) )
        return -1;
      const quint32 n = u32();
      // Every ring or part takes at least four bytes.
      return n > static_cast<quint32>( ( c->end - c->pos ) / 4 ) ? -1 : static_cast<int>( n );
    }

    int pointCount( int )
    {
      if ( !c->has( 4 ) )
        return -1;
      const quint32 n = u32();
      if ( n > static_cast<quint32>( ( c->end - c->pos ) / ( 8 * dims ) ) )
        return -1;
      pending = static_cast<int>( n );
      return pending;
    }

    //! Reads the points that pointCount() counted (and checked the bytes for).
    bool points( int ring, double *x, double *y, double *zs, double *ms )
    {
      // A line (-1) or a polygon's exterior ring (0).
      const bool outer = ring <= 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
      if ( little && dims == 2 )
        return c->box ? flatPoints<true>( x, y, outer ) : flatPoints<false>( x, y, outer );
#endif
      for ( int i = 0; i < pending; ++i )
      {
        x[i] = f64();
        y[i] = f64();
        const double zv = z ? f64() : 0.0;
        const double mv = m ? f64() : 0.0;
        if ( std::isnan( x[i] ) || std::isnan( y[i] ) || std::isnan( zv ) || std::isnan( mv ) )
          return false;
        if ( zs )
          zs[i] = zv;
        if ( ms )
          ms[i] = mv;
        c->cover( x[i], y[i], outer );
      }
      return true;
    }

    /**
     * points() of x and y in the machine's byte order: one pass, no test of
     * the order per value; the boxes grow with them where \a Box.
     */
    template <bool Box>
    bool flatPoints( double *x, double *y, bool outer )
    {
      const unsigned char *p = c->pos;
      const int n = pending;
      int i = 0;
      GrowingBox ring;
      bool nan = false;
#ifdef ORV_WKB_AVX2
      if ( haveAvx2() )
      {
        i = avx2Points<Box>( p, n, x, y, ring, nan );
        p += 16 * i;
      }
#endif
#ifdef __SSE2__
      // Two points at a time, x and y side by side in one register.
      __m128d low = _mm_set_pd( ring.yMin, ring.xMin ), high = _mm_set_pd( ring.yMax, ring.xMax );
      __m128d unordered = _mm_setzero_pd();
      for ( ; i + 1 < n; i += 2, p += 32 )
      {
        const __m128d a = _mm_loadu_pd( reinterpret_cast<const double *>( p ) );
        const __m128d b = _mm_loadu_pd( reinterpret_cast<const double *>( p + 16 ) );
        _mm_storeu_pd( x + i, _mm_unpacklo_pd( a, b ) );
        _mm_storeu_pd( y + i, _mm_unpackhi_pd( a, b ) );
        unordered = _mm_or_pd( unordered, _mm_cmpunord_pd( a, b ) );
        if constexpr ( Box )
        {
          low = _mm_min_pd( _mm_min_pd( low, a ), b );
          high = _mm_max_pd( _mm_max_pd( high, a ), b );
        }
      }
      nan |= _mm_movemask_pd( unordered ) != 0;
      if constexpr ( Box )
      {
        double lows[2], highs[2];
        _mm_storeu_pd( lows, low );
        _mm_storeu_pd( highs, high );
        ring.xMin = lows[0];
        ring.yMin = lows[1];
        ring.xMax = highs[0];
        ring.yMax = highs[1];
      }
#endif
      for ( ; i < n; ++i, p += 16 )
      {
        double xv, yv;
        std::memcpy( &xv, p, 8 );
        std::memcpy( &yv, p + 8, 8 );
        x[i] = xv;
        y[i] = yv;
        nan |= std::isnan( xv ) | std::isnan( yv );
        if constexpr ( Box )
        {
          ring.xMin = xv < ring.xMin ? xv : ring.xMin;
          ring.xMax = xv > ring.xMax ? xv : ring.xMax;
          ring.yMin = yv < ring.yMin ? yv : ring.yMin;
          ring.yMax = yv > ring.yMax ? yv : ring.yMax;
        }
      }
      c->pos = p;
      if constexpr ( Box )
      {
        c->envelope.cover( ring );
        if ( outer )
          c->bounds.cover( ring );
      }
      return !nan;
    }

    bool part( int, WkbSource &out )
    {
      out.c = c;
      return out.readHeader() && out.z == z && out.m == m;
    }

    /**
     * The geometry a line string, polygon or multi geometry of no points,
     * rings or parts reads into (OGR reads it as the empty geometry of its
     * type, whose ISO WKB is read as OGR's geometries are): null for any
     * other.
     */
    OrvAbstractGeometryV2 *empty() const
    {
      if ( flat == OrvWKBTypes::Point || !c->has( 4 ) )
        return nullptr;
      // No count, in either byte order.
      quint32 n;
      std::memcpy( &n, c->pos, 4 );
      if ( n != 0 )
        return nullptr;
      unsigned char wkb[9] = { 1 };
      qToLittleEndian<quint32>( static_cast<quint32>( flat ) + ( z ? 1000 : 0 ) + ( m ? 2000 : 0 ), wkb + 1 );
      return OrvGeometryUtils::geomFromWkb( OrvConstWkbPtr( wkb, sizeof( wkb ) ) );
    }
  };

  /*
   * Parses a GeoPackage geometry blob into \a geometry: Done for a geometry
   * of the simple kinds with every part of the blob's dimensions, ThroughOgr
   * otherwise (empty, extended, curves, collections, mixed dimensions, bytes
   * that do not hold a whole geometry). The envelope is left out where
   * \a envelope is null; where it is not, the geometry keeps the bounding
   * box worked out on the way.
   */
  OrvGeoPackageReader::Result parseBlob( const unsigned char *blob, int size, std::unique_ptr<OrvAbstractGeometryV2> &geometry, OrvOgrBox *envelope )
  {
    geometry.reset();
    // The header: "GP", version 0, flags (empty, extended, the envelope's
    // size), the SRS id and the envelope. The geometry of the layer's CRS
    // follows as WKB; OGR does not read the envelope or the id.
    if ( !blob || size < 8 || blob[0] != 'G' || blob[1] != 'P' || blob[2] != 0 )
      return OrvGeoPackageReader::ThroughOgr;
    const unsigned char flags = blob[3];
    if ( flags & 0x20 )
      return OrvGeoPackageReader::ThroughOgr;
    static const int envelopeBytes[] = { 0, 32, 48, 48, 64 };
    const int indicator = ( flags >> 1 ) & 0x07;
    if ( indicator > 4 || size < 8 + envelopeBytes[indicator] )
      return OrvGeoPackageReader::ThroughOgr;
    WkbCursor cursor;
    cursor.pos = blob + 8 + envelopeBytes[indicator];
    cursor.end = blob + size;
    cursor.box = envelope;
    WkbSource source;
    source.c = &cursor;
    if ( !source.readHeader() )
      return OrvGeoPackageReader::ThroughOgr;
    // An empty geometry has no box to test: a rectangle's read leaves it to OGR.
    if ( !envelope )
    {
      geometry.reset( source.empty() );
      if ( geometry )
        return OrvGeoPackageReader::Done;
    }
    // What follows the flag of an empty geometry is OGR's to read.
    if ( flags & 0x10 )
      return OrvGeoPackageReader::ThroughOgr;
    geometry.reset( OrvSimpleGeometryBuilder::build( source ) );
    if ( !geometry )
      return OrvGeoPackageReader::ThroughOgr;
    if ( envelope )
    {
      const GrowingBox &e = cursor.envelope, &b = cursor.bounds;
      *envelope = { e.xMin, e.yMin, e.xMax, e.yMax };
      // The box is the one the geometry works out, bit for bit, unless a
      // side lies at zero, where the order of the comparisons could pick
      // the other sign of it: that box is left to the geometry.
      if ( b.xMin != 0 && b.yMin != 0 && b.xMax != 0 && b.yMax != 0 )
        geometry->keepBoundingBox( OrvRectangle( b.xMin, b.yMin, b.xMax, b.yMax ) );
    }
    return OrvGeoPackageReader::Done;
  }
}

OrvGeoPackageReader::~OrvGeoPackageReader()
{
  sqlite3_finalize( mStatement );
}

namespace
{
  //! The query being looked for while the driver reads, and its text once found.
  struct Learning
  {
    const QStringList *columns = nullptr;
    QByteArray sql;
  };

  //! Whether \a stmt, without parameters, gives rows of the columns \a columns.
  bool givesColumns( sqlite3_stmt *stmt, const QStringList &columns )
  {
    if ( sqlite3_column_count( stmt ) != columns.size() || sqlite3_bind_parameter_count( stmt ) != 0 )
      return false;
    for ( int i = 0; i < columns.size(); ++i )
    {
      const char *name = sqlite3_column_name( stmt, i );
      if ( !name || QString::fromUtf8( name ) != columns.at( i ) )
        return false;
    }
    return true;
  }

  int traced( unsigned type, void *context, void *p, void * )
  {
    Learning *learning = static_cast<Learning *>( context );
    if ( type != SQLITE_TRACE_ROW || !learning->sql.isEmpty() )
      return 0;
    sqlite3_stmt *stmt = static_cast<sqlite3_stmt *>( p );
    if ( !givesColumns( stmt, *learning->columns ) )
      return 0;
    if ( const char *sql = sqlite3_sql( stmt ) )
      learning->sql = sql;
    return 0;
  }
}

bool OrvGeoPackageReader::open( sqlite3 *db, const QStringList &columns, bool geometry, const std::function<void()> &read )
{
  Learning learning;
  learning.columns = &columns;
  if ( !db || sqlite3_trace_v2( db, SQLITE_TRACE_ROW, traced, &learning ) != SQLITE_OK )
    return false;
  read();
  sqlite3_trace_v2( db, 0, nullptr, nullptr );
  return !learning.sql.isEmpty() && open( db, learning.sql, columns, geometry );
}

bool OrvGeoPackageReader::open( sqlite3 *db, const QByteArray &sql, const QStringList &columns, bool geometry )
{
  sqlite3_stmt *stmt = nullptr;
  if ( !db || sql.isEmpty() || sqlite3_prepare_v2( db, sql.constData(), sql.size(), &stmt, nullptr ) != SQLITE_OK || !givesColumns( stmt, columns ) )
  {
    sqlite3_finalize( stmt );
    return false;
  }
  sqlite3_finalize( mStatement );
  mDb = db;
  mStatement = stmt;
  mSql = sql;
  mHasGeometry = geometry;
  mFirstValue = geometry ? 2 : 1;
  rewind();
  return true;
}

OrvGeoPackageReader::Step OrvGeoPackageReader::nextRow()
{
  if ( !mStatement )
    return End;
  const int rc = sqlite3_step( mStatement );
  if ( rc == SQLITE_ROW )
    return Row;
  if ( rc == SQLITE_DONE )
    return End;
  mError = QString::fromUtf8( sqlite3_errmsg( mDb ) );
  return Failed;
}

void OrvGeoPackageReader::restart()
{
  if ( mStatement )
    sqlite3_reset( mStatement );
  mError.clear();
}

qint64 OrvGeoPackageReader::fid() const
{
  return sqlite3_column_int64( mStatement, 0 );
}

OrvGeoPackageReader::Result OrvGeoPackageReader::geometry( std::unique_ptr<OrvAbstractGeometryV2> &geometry, Box *envelope ) const
{
  geometry.reset();
  if ( !mHasGeometry )
    return Done;
  const int type = sqlite3_column_type( mStatement, 1 );
  if ( type == SQLITE_NULL )
    return Done;
  if ( type != SQLITE_BLOB )
    return ThroughOgr;
  const unsigned char *blob = static_cast<const unsigned char *>( sqlite3_column_blob( mStatement, 1 ) );
  return parseBlob( blob, sqlite3_column_bytes( mStatement, 1 ), geometry, envelope );
}

OrvGeoPackageReader::Result OrvGeoPackageReader::value( int column, QVariant::Type type, QVariant &value ) const
{
  const int i = mFirstValue + column;
  const int stored = sqlite3_column_type( mStatement, i );
  if ( stored == SQLITE_NULL )
  {
    value = QVariant( type );
    return Done;
  }
  // A value stored as the column's own kind reads as it is; OGR converts
  // the others in ways of its own, and reads them.
  switch ( type )
  {
    case QVariant::Int:
    case QVariant::Bool:
    {
      if ( stored != SQLITE_INTEGER )
        return ThroughOgr;
      const qint64 v = sqlite3_column_int64( mStatement, i );
      if ( v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max() )
        return ThroughOgr;
      value = type == QVariant::Bool ? QVariant( v != 0 ) : QVariant( static_cast<int>( v ) );
      return Done;
    }
    case QVariant::LongLong:
      if ( stored != SQLITE_INTEGER )
        return ThroughOgr;
      value = QVariant( static_cast<qlonglong>( sqlite3_column_int64( mStatement, i ) ) );
      return Done;
    case QVariant::Double:
      if ( stored != SQLITE_FLOAT )
        return ThroughOgr;
      value = QVariant( sqlite3_column_double( mStatement, i ) );
      return Done;
    case QVariant::String:
      if ( stored != SQLITE_TEXT )
        return ThroughOgr;
      // Up to the first NUL, as OGR keeps text.
      value = QVariant( QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( mStatement, i ) ) ) );
      return Done;
    default:
      return ThroughOgr;
  }
}
