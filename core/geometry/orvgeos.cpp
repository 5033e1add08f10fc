/*
 * Answers geometric questions and builds new geometries by translating the program's geometry
 * objects into GEOS ones, calling the GEOS C API and translating the results back. An engine
 * converts its own geometry on first use and keeps that copy, plus an optional prepared one, until
 * geometryChanged() drops both; call that after altering the source geometry, or the old copy goes
 * on answering. GEOS calls run on a context that belongs to the current thread, whose handler
 * stores the last message, and failing operations fetch their error text from there. Coordinates
 * and distances that are not finite or are too large are refused before GEOS sees them.
 */
#include "geometry/orvgeos.h"

#include <QByteArray>
#include <cmath>
#include <limits>
#include <vector>

#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonv2.h"

namespace
{
  // GEOS state of one thread: a context handle may serve only one thread at a time, so each thread
  // builds its own on first use through threadContext() and drops it when it ends.
  struct ThreadContext
  {
    ThreadContext()
    {
      handle = GEOS_init_r();
      // The handlers get this object's address, so it must not be copied or moved; the
      // thread_local in threadContext() stays in place for the thread's life.
      GEOSContext_setErrorMessageHandler_r( handle, &ThreadContext::onError, this );
      GEOSContext_setNoticeMessageHandler_r( handle, &ThreadContext::onNotice, this );
    }
    ~ThreadContext()
    {
      GEOS_finish_r( handle );
    }
    static void onError( const char *message, void *self )
    {
      // A later message replaces an earlier one, so the text has to be fetched right after the
      // call that failed.
      static_cast<ThreadContext *>( self )->lastError = QString::fromUtf8( message );
    }
    static void onNotice( const char *, void * ) {}

    GEOSContextHandle_t handle = nullptr;
    QString lastError;
  };

  ThreadContext &threadContext()
  {
    thread_local ThreadContext ctx;
    return ctx;
  }

  // Picks the message in order: what GEOS or refuse() left behind, then the fallback, then a
  // general text. Taking the message clears it even when errorMsg is null, so call this once per
  // failure.
  void setError( QString *errorMsg, const QString &fallback = QString() )
  {
    QString msg = OrvGeos::takeLastError();
    if ( msg.isEmpty() )
      msg = fallback.isEmpty() ? QStringLiteral( "geometry operation failed" ) : fallback;
    if ( errorMsg )
      *errorMsg = msg;
  }

  //! Fails a conversion or an operation before GEOS sees it: the reason
  //! becomes the thread's last error, which setError() reports.
  std::nullptr_t refuse( const QString &reason )
  {
    threadContext().lastError = reason;
    return nullptr;
  }

  //! Whether GEOS gets a coordinate (it gets it unchanged); false when it is refused.
  bool geosCoordinate( double v )
  {
    return std::isfinite( v ) && std::fabs( v ) <= OrvGeos::MAX_MAGNITUDE;
  }

  //! The coordinates GEOS gets for a point (z is 0 without one); false
  //! when they are refused.
  bool geosPoint( const OrvPointV2 &p, double &x, double &y, double &z )
  {
    x = p.x();
    y = p.y();
    z = p.is3D() ? p.z() : 0.0;
    return geosCoordinate( x ) && geosCoordinate( y ) && geosCoordinate( z );
  }

  std::nullptr_t refuseCoordinates()
  {
    return refuse( QStringLiteral( "coordinates must be finite and at most %1 in magnitude" ).arg( OrvGeos::MAX_MAGNITUDE ) );
  }

  //! Whether GEOS can work with a distance (a buffer width, an offset, a
  //! tolerance, a mitre limit); reports the reason when it cannot.
  bool usableDistance( double d, QString *errorMsg )
  {
    // The sign is left alone, as a negative width is meaningful: it shrinks a polygon in buffer().
    if ( std::isfinite( d ) && std::fabs( d ) <= OrvGeos::MAX_MAGNITUDE )
      return true;
    refuse( QStringLiteral( "distance must be finite and at most %1 in magnitude" ).arg( OrvGeos::MAX_MAGNITUDE ) );
    setError( errorMsg );
    return false;
  }

  //! The number of segments per quarter circle that GEOS is given.
  int geosSegments( int segments )
  {
    return qBound( 1, segments, OrvGeos::MAX_SEGMENTS );
  }

  GEOSGeometry *lineToGeos( GEOSContextHandle_t h, const OrvLineStringV2 &line, bool ring )
  {
    const int n = line.numPoints();
    const bool hasZ = line.is3D();
    GEOSCoordSequence *seq = nullptr;
    if ( n == 0 )
      seq = GEOSCoordSeq_create_r( h, 0, hasZ ? 3 : 2 );  // an empty ring is an empty linear ring
    else
    {
      // x, y and, with hasZ, z of each point in a row: four points with z give 12 doubles, and the
      // loop checks the heights too.
      QVector<double> buf = line.interleaved( hasZ );
      for ( double &v : buf )
        if ( !geosCoordinate( v ) )
          return refuseCoordinates();
      seq = GEOSCoordSeq_copyFromBuffer_r( h, buf.constData(), n, hasZ, 0 );
    }
    if ( !seq )
      return nullptr;
    // The new geometry takes over seq, so it is not freed here. GEOS rejects a ring that is not
    // closed, which comes back as null with a message.
    return ring ? GEOSGeom_createLinearRing_r( h, seq ) : GEOSGeom_createLineString_r( h, seq );
  }

  // Line strings go over as they are; other curves are turned into segments first, so an arc
  // reaches GEOS as an approximation.
  GEOSGeometry *curveToGeos( GEOSContextHandle_t h, const OrvCurveV2 *curve, bool ring )
  {
    if ( const OrvLineStringV2 *l = dynamic_cast<const OrvLineStringV2 *>( curve ) )
      return lineToGeos( h, *l, ring );
    // Arcs through refused points are not segmentized at all.
    QList<OrvPointV2> controlPoints;
    curve->points( controlPoints );
    double x, y, z;
    for ( const OrvPointV2 &p : controlPoints )
      if ( !geosPoint( p, x, y, z ) )
        return refuseCoordinates();
    std::unique_ptr<OrvLineStringV2> line( curve->curveToLine() );
    return line ? lineToGeos( h, *line, ring ) : nullptr;
  }

  // Builds a GEOS copy that the caller owns, recursing into collections. Null means refused
  // coordinates, a failed GEOS call or a type that none of the casts match; the last leaves no
  // message, which is where a fallback text in setError() comes in. A null g matches no cast
  // either and ends at the final return.
  GEOSGeometry *toGeos( GEOSContextHandle_t h, const OrvAbstractGeometryV2 *g )
  {
    if ( const OrvPointV2 *p = dynamic_cast<const OrvPointV2 *>( g ) )
    {
      // Two NaN coordinates mark the empty point, the same form fromGeosImpl() returns. With just
      // one NaN the point is refused below.
      if ( std::isnan( p->x() ) && std::isnan( p->y() ) )
        return GEOSGeom_createEmptyPoint_r( h );
      double x, y, z;
      if ( !geosPoint( *p, x, y, z ) )
        return refuseCoordinates();
      if ( p->is3D() )
      {
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r( h, 1, 3 );
        GEOSCoordSeq_setXYZ_r( h, seq, 0, x, y, z );
        return GEOSGeom_createPoint_r( h, seq );
      }
      return GEOSGeom_createPointFromXY_r( h, x, y );
    }
    if ( const OrvCurveV2 *c = dynamic_cast<const OrvCurveV2 *>( g ) )
      return curveToGeos( h, c, false );
    if ( const OrvCurvePolygonV2 *cp = dynamic_cast<const OrvCurvePolygonV2 *>( g ) )
    {
      // Without a shell the polygon is empty, and its holes are not looked at.
      if ( !cp->exteriorRing() )
        return GEOSGeom_createEmptyPolygon_r( h );
      GEOSGeometry *shell = curveToGeos( h, cp->exteriorRing(), true );
      if ( !shell )
        return nullptr;
      const int nh = cp->numInteriorRings();
      std::vector<GEOSGeometry *> holes;
      holes.reserve( nh );
      for ( int i = 0; i < nh; ++i )
      {
        GEOSGeometry *hole = curveToGeos( h, cp->interiorRing( i ), true );
        if ( !hole )
        {
          // Nothing owns the shell and the finished holes yet, so they are freed one by one before
          // giving up.
          GEOSGeom_destroy_r( h, shell );
          for ( GEOSGeometry *x : holes )
            GEOSGeom_destroy_r( h, x );
          return nullptr;
        }
        holes.push_back( hole );
      }
      // From here the polygon owns shell and holes; the vector only held the pointers.
      return GEOSGeom_createPolygon_r( h, shell, holes.empty() ? nullptr : holes.data(), nh );
    }
    if ( const OrvGeometryCollectionV2 *col = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    {
      int type = GEOS_GEOMETRYCOLLECTION;
      // dynamic_cast also accepts subclasses. Curves are converted to line strings, so a multi
      // curve can be a GEOS multi line string.
      if ( dynamic_cast<const OrvMultiPointV2 *>( col ) )
        type = GEOS_MULTIPOINT;
      else if ( dynamic_cast<const OrvMultiCurveV2 *>( col ) )
        type = GEOS_MULTILINESTRING;
      else if ( dynamic_cast<const OrvMultiSurfaceV2 *>( col ) )
        type = GEOS_MULTIPOLYGON;
      const int n = col->numGeometries();
      std::vector<GEOSGeometry *> parts;
      parts.reserve( n );
      for ( int i = 0; i < n; ++i )
      {
        GEOSGeometry *part = toGeos( h, col->geometryN( i ) );
        if ( !part )
        {
          for ( GEOSGeometry *x : parts )
            GEOSGeom_destroy_r( h, x );
          return nullptr;
        }
        // An empty part adds nothing to any answer, and some of GEOS's
        // operations (distance, point on surface) fail hard on one.
        if ( GEOSisEmpty_r( h, part ) == 1 )
        {
          // Part numbers can shift by this: counting from 0, if part 1 of three is empty, GEOS
          // part 1 is part 2 of the collection.
          GEOSGeom_destroy_r( h, part );
          continue;
        }
        parts.push_back( part );
      }
      if ( parts.empty() )
        return GEOSGeom_createEmptyCollection_r( h, type );
      return GEOSGeom_createCollection_r( h, type, parts.data(), static_cast<unsigned int>( parts.size() ) );
    }
    return nullptr;
  }

  // Copies a line or ring out of g, which stays untouched. A sequence that is empty or cannot be
  // read gives an empty line rather than null, so callers can pass the result on without a test.
  OrvLineStringV2 *lineFromGeos( GEOSContextHandle_t h, const GEOSGeometry *g )
  {
    OrvLineStringV2 *line = new OrvLineStringV2();
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( h, g );
    unsigned int n = 0;
    if ( seq && GEOSCoordSeq_getSize_r( h, seq, &n ) && n > 0 )
    {
      const bool hasZ = GEOSHasZ_r( h, g ) == 1;
      QVector<double> buf( n * ( hasZ ? 3 : 2 ) );
      GEOSCoordSeq_copyToBuffer_r( h, seq, buf.data(), hasZ, 0 );
      line->setInterleaved( buf.constData(), static_cast<int>( n ), hasZ );
    }
    return line;
  }

  // Builds a new object that the caller owns; g stays the caller's as well. Types outside the
  // switch give null.
  OrvAbstractGeometryV2 *fromGeosImpl( GEOSContextHandle_t h, const GEOSGeometry *g )
  {
    const bool hasZ = GEOSHasZ_r( h, g ) == 1;
    switch ( GEOSGeomTypeId_r( h, g ) )
    {
      case GEOS_POINT:
      {
        // Tested first because an empty point has no coordinate 0 to read.
        if ( GEOSisEmpty_r( h, g ) == 1 )
          return new OrvPointV2( std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() );
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( h, g );
        double x = 0, y = 0, z = 0;
        GEOSCoordSeq_getXY_r( h, seq, 0, &x, &y );
        if ( hasZ )
        {
          GEOSCoordSeq_getZ_r( h, seq, 0, &z );
          return new OrvPointV2( OrvWKBTypes::PointZ, x, y, z );
        }
        return new OrvPointV2( x, y );
      }
      case GEOS_LINESTRING:
      case GEOS_LINEARRING:
        return lineFromGeos( h, g );
      case GEOS_POLYGON:
      {
        OrvPolygonV2 *poly = new OrvPolygonV2();
        if ( GEOSisEmpty_r( h, g ) == 1 )
          return poly;
        // The ring pointers belong to g and must not be destroyed; lineFromGeos() copies their
        // points into new lines for poly.
        poly->setExteriorRing( lineFromGeos( h, GEOSGetExteriorRing_r( h, g ) ) );
        const int nh = GEOSGetNumInteriorRings_r( h, g );
        for ( int i = 0; i < nh; ++i )
          poly->addInteriorRing( lineFromGeos( h, GEOSGetInteriorRingN_r( h, g, i ) ) );
        return poly;
      }
      case GEOS_MULTIPOINT:
      case GEOS_MULTILINESTRING:
      case GEOS_MULTIPOLYGON:
      case GEOS_GEOMETRYCOLLECTION:
      {
        const int type = GEOSGeomTypeId_r( h, g );
        OrvGeometryCollectionV2 *col = type == GEOS_MULTIPOINT ? new OrvMultiPointV2()
                                       : type == GEOS_MULTILINESTRING ? new OrvMultiLineStringV2()
                                       : type == GEOS_MULTIPOLYGON ? static_cast<OrvGeometryCollectionV2 *>( new OrvMultiPolygonV2() )
                                       : new OrvGeometryCollectionV2();
        const int n = GEOSGetNumGeometries_r( h, g );
        for ( int i = 0; i < n; ++i )
        {
          OrvAbstractGeometryV2 *part = fromGeosImpl( h, GEOSGetGeometryN_r( h, g, i ) );
          // A collection that turns a part down does not take it over, so it is deleted here.
          if ( part && !col->addGeometry( part ) )
            delete part;
        }
        return col;
      }
      default:
        return nullptr;
    }
  }

  //! Whether a line or ring of g has a segment of two distinct points whose
  //! squared length is below the smallest normal double (its sides under
  //! about 1.5e-154): GEOS's topology-preserving simplifier divides by that
  //! length, and on such a segment recursed until the stack ran out (or
  //! without end).
  bool hasVanishingSegment( GEOSContextHandle_t h, const GEOSGeometry *g )
  {
    const int type = GEOSGeomTypeId_r( h, g );
    if ( type == GEOS_LINESTRING || type == GEOS_LINEARRING )
    {
      const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( h, g );
      unsigned int n = 0;
      if ( !seq || !GEOSCoordSeq_getSize_r( h, seq, &n ) || n < 2 )
        return false;
      std::vector<double> xy( 2 * static_cast<size_t>( n ) );
      GEOSCoordSeq_copyToBuffer_r( h, seq, xy.data(), 0, 0 );
      for ( unsigned int i = 1; i < n; ++i )
      {
        const double dx = xy[2 * i] - xy[2 * i - 2], dy = xy[2 * i + 1] - xy[2 * i - 1];
        // Equal neighbours do not count, as the first test shows. With dx = 1e-160 and dy = 0 the
        // square is about 1e-320, below the limit of about 2.2e-308, so the answer is true; dx =
        // 1e-150 gives 1e-300, which is long enough.
        if ( ( dx != 0 || dy != 0 ) && dx * dx + dy * dy < std::numeric_limits<double>::min() )
          return true;
      }
      return false;
    }
    if ( type == GEOS_POLYGON )
    {
      if ( GEOSisEmpty_r( h, g ) == 1 )
        return false;
      if ( hasVanishingSegment( h, GEOSGetExteriorRing_r( h, g ) ) )
        return true;
      const int holes = GEOSGetNumInteriorRings_r( h, g );
      for ( int i = 0; i < holes; ++i )
        if ( hasVanishingSegment( h, GEOSGetInteriorRingN_r( h, g, i ) ) )
          return true;
      return false;
    }
    if ( type == GEOS_POINT )
      return false;
    const int parts = GEOSGetNumGeometries_r( h, g );
    for ( int i = 0; i < parts; ++i )
      if ( hasVanishingSegment( h, GEOSGetGeometryN_r( h, g, i ) ) )
        return true;
    return false;
  }

  // Ends an operation: turns g into an object the caller owns and destroys g, so g must not be
  // used afterwards. A null g means the GEOS call failed, and the message its handler stored is
  // reported.
  OrvAbstractGeometryV2 *takeResult( GEOSGeometry *g, QString *errorMsg )
  {
    if ( !g )
    {
      setError( errorMsg );
      return nullptr;
    }
    OrvAbstractGeometryV2 *res = OrvGeos::fromGeos( g );
    GEOSGeom_destroy_r( OrvGeos::context(), g );
    return res;
  }

  //! The result of a GEOS operation on one geometry; a missing geometry is an error.
  OrvAbstractGeometryV2 *unaryResult( const GEOSGeometry *g, GEOSGeometry *( *op )( GEOSContextHandle_t, const GEOSGeometry * ),
                                      QString *errorMsg )
  {
    if ( !g )
    {
      setError( errorMsg, QStringLiteral( "no geometry" ) );
      return nullptr;
    }
    return takeResult( op( OrvGeos::context(), g ), errorMsg );
  }
}

// The handle of the calling thread. It stays owned by that thread's context object, so callers
// must not finish it or pass it to another thread.
GEOSContextHandle_t OrvGeos::context()
{
  return threadContext().handle;
}

QString OrvGeos::takeLastError()
{
  QString e = threadContext().lastError;
  threadContext().lastError.clear();
  return e;
}

namespace
{
  /**
   * A predicate, relate or equality GEOS could not answer: its answer
   * (false, an empty matrix) would read as a real one, so its reason goes
   * to the message log as a failed operation's does, and to errorMsg.
   */
  void predicateFailed( const char *name, QString *errorMsg, const QString &fallback = QString() )
  {
    // Collected locally first, because the log needs the reason even when the caller passed no
    // errorMsg.
    QString reason;
    setError( &reason, fallback );
    OrvGeometryUtils::logEngineFailure( name, reason );
    if ( errorMsg )
      *errorMsg = reason;
  }

  //! The GEOS geometry of geom for a predicate of engine on it; null when
  //! the engine's or geom's cannot be had (the failure reported).
  OrvGeos::GeomPtr predicateInput( const OrvGeos &engine, const OrvAbstractGeometryV2 &geom, const char *name, QString *errorMsg )
  {
    // The engine's geometry is tried first. If that fails the other is not converted, as a second
    // refusal would overwrite the reason.
    OrvGeos::GeomPtr other;
    if ( engine.geosGeometry() )
      other = OrvGeos::asGeos( &geom );
    if ( !other )
      predicateFailed( name, errorMsg, QStringLiteral( "geometry cannot be converted" ) );
    return other;
  }
}

void OrvGeos::GeomDeleter::operator()( GEOSGeometry *g ) const
{
  if ( g )
    GEOSGeom_destroy_r( OrvGeos::context(), g );
}

void OrvGeos::PreparedDeleter::operator()( const GEOSPreparedGeometry *g ) const
{
  if ( g )
    GEOSPreparedGeom_destroy_r( OrvGeos::context(), g );
}

OrvGeos::GeomPtr OrvGeos::asGeos( const OrvAbstractGeometryV2 *geom )
{
  if ( !geom )
    return GeomPtr();
  return GeomPtr( toGeos( context(), geom ) );
}

OrvAbstractGeometryV2 *OrvGeos::fromGeos( const GEOSGeometry *geos )
{
  if ( !geos )
    return nullptr;
  return fromGeosImpl( context(), geos );
}

OrvGeos::OrvGeos( const OrvAbstractGeometryV2 *geometry )
  : OrvGeometryEngine( geometry )
{
}

OrvGeos::~OrvGeos() = default;

// Converts on the first call and keeps the result. A failed conversion is not remembered: the next
// call tries again and so leaves its reason again. The cache is written from a const method, so
// threads sharing an engine need a lock.
const GEOSGeometry *OrvGeos::geosGeometry() const
{
  if ( !mGeos && mGeometry )
    mGeos = asGeos( mGeometry );
  return mGeos.get();
}

void OrvGeos::geometryChanged()
{
  // The prepared geometry refers to mGeos, so it has to go first.
  mPrepared.reset();
  mGeos.reset();
}

// Speeds up repeated predicates against the same geometry by letting GEOS index it. If either step
// fails mPrepared stays null and predicate() uses the plain functions.
void OrvGeos::prepareGeometry()
{
  mPrepared.reset();
  if ( const GEOSGeometry *g = geosGeometry() )
    mPrepared.reset( GEOSPrepare_r( context(), g ) );
}

// Shared body of the two-operand operations. The order counts for Difference, which takes geom
// away from this geometry.
OrvAbstractGeometryV2 *OrvGeos::overlay( const OrvAbstractGeometryV2 &geom, Overlay op, QString *errorMsg ) const
{
  const GEOSGeometry *a = geosGeometry();
  GeomPtr b = asGeos( &geom );
  if ( !a || !b )
  {
    setError( errorMsg, QStringLiteral( "geometry cannot be converted" ) );
    return nullptr;
  }
  GEOSContextHandle_t h = context();
  GEOSGeometry *res = nullptr;
  switch ( op )
  {
    case Intersection: res = GEOSIntersection_r( h, a, b.get() ); break;
    case Difference: res = GEOSDifference_r( h, a, b.get() ); break;
    case Union: res = GEOSUnion_r( h, a, b.get() ); break;
    case SymDifference: res = GEOSSymDifference_r( h, a, b.get() ); break;
  }
  return takeResult( res, errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::intersection( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const
{
  return overlay( geom, Intersection, errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::difference( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const
{
  return overlay( geom, Difference, errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::combine( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const
{
  return overlay( geom, Union, errorMsg );
}

// Unites this engine's geometry, if any, with the list in a single GEOS call instead of pair by
// pair. Null entries are skipped; the list's geometries stay the caller's.
OrvAbstractGeometryV2 *OrvGeos::combine( const QList<OrvAbstractGeometryV2 *> &geomList, QString *errorMsg ) const
{
  GEOSContextHandle_t h = context();
  std::vector<GEOSGeometry *> parts;
  QList<const OrvAbstractGeometryV2 *> inputs;
  if ( mGeometry )
    inputs << mGeometry;
  for ( const OrvAbstractGeometryV2 *g : geomList )
    if ( g )
      inputs << g;
  for ( const OrvAbstractGeometryV2 *g : inputs )
  {
    // toGeos() rather than the cached geosGeometry(): the collection below takes over its parts,
    // and the cache must keep its own copy.
    GEOSGeometry *p = toGeos( h, g );
    if ( !p )
    {
      // A union without one of its parts would be a wrong answer.
      for ( GEOSGeometry *x : parts )
        GEOSGeom_destroy_r( h, x );
      setError( errorMsg, QStringLiteral( "geometry cannot be converted" ) );
      return nullptr;
    }
    parts.push_back( p );
  }
  if ( parts.empty() )
  {
    setError( errorMsg, QStringLiteral( "no geometry to combine" ) );
    return nullptr;
  }
  GeomPtr col( GEOSGeom_createCollection_r( h, GEOS_GEOMETRYCOLLECTION, parts.data(), parts.size() ) );
  return takeResult( GEOSUnaryUnion_r( h, col.get() ), errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::symDifference( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const
{
  return overlay( geom, SymDifference, errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::buffer( double distance, int segments, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return nullptr;
  }
  if ( !usableDistance( distance, errorMsg ) )
    return nullptr;
  return takeResult( GEOSBuffer_r( context(), g, distance, geosSegments( segments ) ), errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::buffer( double distance, int segments, int endCapStyle, int joinStyle, double mitreLimit, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return nullptr;
  }
  if ( !usableDistance( distance, errorMsg ) || !usableDistance( mitreLimit, errorMsg ) )
    return nullptr;
  // GEOS numbers both styles from 1 to 3. Values outside go to the nearer end: 0 becomes 1 and 7
  // becomes 3.
  endCapStyle = qBound( 1, endCapStyle, 3 );
  joinStyle = qBound( 1, joinStyle, 3 );
  return takeResult( GEOSBufferWithStyle_r( context(), g, distance, geosSegments( segments ), endCapStyle, joinStyle, mitreLimit ), errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::offsetCurve( double distance, int segments, int joinStyle, double mitreLimit, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return nullptr;
  }
  // The sign of distance picks the side of the line, so only its size is tested and it is passed
  // on unchanged.
  if ( !usableDistance( distance, errorMsg ) || !usableDistance( mitreLimit, errorMsg ) )
    return nullptr;
  joinStyle = qBound( 1, joinStyle, 3 );
  return takeResult( GEOSOffsetCurve_r( context(), g, distance, geosSegments( segments ), joinStyle, mitreLimit ), errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::simplify( double tolerance, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return nullptr;
  }
  if ( !usableDistance( tolerance, errorMsg ) )
    return nullptr;
  // Has to come before the GEOS call: running out of stack ends the process and cannot be turned
  // into an error message.
  if ( hasVanishingSegment( context(), g ) )
  {
    refuse( QStringLiteral( "a segment is too short to simplify (its squared length is below %1)" ).arg( std::numeric_limits<double>::min() ) );
    setError( errorMsg );
    return nullptr;
  }
  return takeResult( GEOSTopologyPreserveSimplify_r( context(), g, tolerance ), errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::interpolate( double distance, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return nullptr;
  }
  if ( !usableDistance( distance, errorMsg ) )
    return nullptr;
  return takeResult( GEOSInterpolate_r( context(), g, distance ), errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::envelope( QString *errorMsg ) const
{
  return unaryResult( geosGeometry(), GEOSEnvelope_r, errorMsg );
}

namespace
{
  // Reads a point result into pt and destroys res, so callers must not touch it again. pt is left
  // alone when false is returned.
  bool pointResult( GEOSGeometry *res, OrvPointV2 &pt, QString *errorMsg )
  {
    if ( !res )
    {
      setError( errorMsg );
      return false;
    }
    GEOSContextHandle_t h = OrvGeos::context();
    bool ok = false;
    if ( GEOSisEmpty_r( h, res ) == 1 )
    {
      // The point of an empty geometry is the empty point.
      pt = OrvPointV2( std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() );
      ok = true;
    }
    else
    {
      double x, y;
      if ( GEOSGeomGetX_r( h, res, &x ) && GEOSGeomGetY_r( h, res, &y ) )
      {
        pt = OrvPointV2( x, y );
        ok = true;
      }
    }
    GEOSGeom_destroy_r( h, res );
    return ok;
  }
}

// The centroid can lie outside the geometry, for instance in the bay of a C shape;
// pointOnSurface() gives a point on it.
bool OrvGeos::centroid( OrvPointV2 &pt, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return false;
  }
  return pointResult( GEOSGetCentroid_r( context(), g ), pt, errorMsg );
}

bool OrvGeos::pointOnSurface( OrvPointV2 &pt, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return false;
  }
  return pointResult( GEOSPointOnSurface_r( context(), g ), pt, errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::convexHull( QString *errorMsg ) const
{
  return unaryResult( geosGeometry(), GEOSConvexHull_r, errorMsg );
}

double OrvGeos::distance( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const
{
  const GEOSGeometry *a = geosGeometry();
  GeomPtr b = asGeos( &geom );
  // No distance is negative, so -1 can stand for failure. The tests run left to right, so GEOS is
  // not called without both geometries.
  double d = -1.0;
  if ( !a || !b || !GEOSDistance_r( context(), a, b.get(), &d ) )
  {
    setError( errorMsg );
    return -1.0;
  }
  return d;
}

// Asks whether this geometry stands in relation p to geom; for Within and Contains swapping the
// two changes the answer. False also means no answer, which predicateFailed() logs and reports.
bool OrvGeos::predicate( const OrvAbstractGeometryV2 &geom, Predicate p, QString *errorMsg ) const
{
  // Indexed by the value of p, so the order has to follow the Predicate enum.
  static const char *const names[] = { "intersects", "touches", "crosses", "within", "overlaps", "contains", "disjoint" };
  GeomPtr b = predicateInput( *this, geom, names[p], errorMsg );
  if ( !b )
    return false;
  const GEOSGeometry *a = geosGeometry();
  GEOSContextHandle_t h = context();
  // GEOS answers 0, 1 or, after an exception, 2. Starting with 2 makes a p that no case handles
  // count as a failure.
  char r = 2;
  // The prepared geometry takes the left place in each call, just as a does below, so both
  // branches ask for the same relation.
  if ( mPrepared )
  {
    const GEOSPreparedGeometry *pg = mPrepared.get();
    switch ( p )
    {
      case Intersects: r = GEOSPreparedIntersects_r( h, pg, b.get() ); break;
      case Touches: r = GEOSPreparedTouches_r( h, pg, b.get() ); break;
      case Crosses: r = GEOSPreparedCrosses_r( h, pg, b.get() ); break;
      case Within: r = GEOSPreparedWithin_r( h, pg, b.get() ); break;
      case Overlaps: r = GEOSPreparedOverlaps_r( h, pg, b.get() ); break;
      case Contains: r = GEOSPreparedContains_r( h, pg, b.get() ); break;
      case Disjoint: r = GEOSPreparedDisjoint_r( h, pg, b.get() ); break;
    }
  }
  else
  {
    switch ( p )
    {
      case Intersects: r = GEOSIntersects_r( h, a, b.get() ); break;
      case Touches: r = GEOSTouches_r( h, a, b.get() ); break;
      case Crosses: r = GEOSCrosses_r( h, a, b.get() ); break;
      case Within: r = GEOSWithin_r( h, a, b.get() ); break;
      case Overlaps: r = GEOSOverlaps_r( h, a, b.get() ); break;
      case Contains: r = GEOSContains_r( h, a, b.get() ); break;
      case Disjoint: r = GEOSDisjoint_r( h, a, b.get() ); break;
    }
  }
  if ( r == 2 )
  {
    predicateFailed( names[p], errorMsg );
    return false;
  }
  return r == 1;
}

bool OrvGeos::intersects( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const { return predicate( geom, Intersects, errorMsg ); }
bool OrvGeos::touches( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const { return predicate( geom, Touches, errorMsg ); }
bool OrvGeos::crosses( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const { return predicate( geom, Crosses, errorMsg ); }
// True when this geometry lies inside geom; contains() asks the reverse.
bool OrvGeos::within( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const { return predicate( geom, Within, errorMsg ); }
bool OrvGeos::overlaps( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const { return predicate( geom, Overlaps, errorMsg ); }
bool OrvGeos::contains( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const { return predicate( geom, Contains, errorMsg ); }
bool OrvGeos::disjoint( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const { return predicate( geom, Disjoint, errorMsg ); }

// Returns the DE-9IM matrix as nine characters, or an empty string when there is no answer. Two
// separate squares give FF2FF1212.
QString OrvGeos::relate( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const
{
  GeomPtr b = predicateInput( *this, geom, "relate", errorMsg );
  if ( !b )
    return QString();
  char *m = GEOSRelate_r( context(), geosGeometry(), b.get() );
  if ( !m )
  {
    predicateFailed( "relate", errorMsg );
    return QString();
  }
  const QString res = QString::fromLatin1( m );
  GEOSFree_r( context(), m );
  return res;
}

bool OrvGeos::relatePattern( const OrvAbstractGeometryV2 &geom, const QString &pattern, QString *errorMsg ) const
{
  const QByteArray pat = pattern.toLatin1();
  if ( pat.size() != 9 )
  {
    setError( errorMsg, QStringLiteral( "a relate pattern has nine characters" ) );
    return false;
  }
  GeomPtr b = predicateInput( *this, geom, "relatePattern", errorMsg );
  if ( !b )
    return false;
  // For instance T*F**F*** matches when this geometry is within geom.
  const char r = GEOSRelatePattern_r( context(), geosGeometry(), b.get(), pat.constData() );
  if ( r == 2 )
  {
    predicateFailed( "relatePattern", errorMsg );
    return false;
  }
  return r == 1;
}

double OrvGeos::area( QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  double a = 0;
  // A point or a line has area 0, a real answer, so failure is -1.
  if ( !g || !GEOSArea_r( context(), g, &a ) )
  {
    setError( errorMsg );
    return -1.0;
  }
  return a;
}

// For a polygon this is the perimeter, holes included: a 10 by 10 square with a 2 by 2 hole gives
// 40 + 8 = 48.
double OrvGeos::length( QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  double l = 0;
  if ( !g || !GEOSLength_r( context(), g, &l ) )
  {
    setError( errorMsg );
    return -1.0;
  }
  return l;
}

bool OrvGeos::isValid( QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "geometry cannot be converted" ) );
    return false;
  }
  const char r = GEOSisValid_r( context(), g );
  // The text costs a second validity check, so it is fetched only when the answer is not yes and
  // the caller wants it.
  if ( r != 1 && errorMsg )
    *errorMsg = validityReason();
  return r == 1;
}

// Returns an empty string for a valid geometry, otherwise the reason. *hasLocation turns true only
// when location is given and GEOS named a readable place; otherwise *location is left alone.
QString OrvGeos::validityReason( OrvPointV2 *location, bool *hasLocation ) const
{
  if ( hasLocation )
    *hasLocation = false;
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    QString reason;
    setError( &reason, QStringLiteral( "geometry cannot be converted" ) );
    return reason;
  }
  char *reason = nullptr;
  GEOSGeometry *loc = nullptr;
  // reason and loc are allocated by GEOS and have to be freed here, whatever r says; both go at
  // the end.
  const char r = GEOSisValidDetail_r( context(), g, 0, &reason, &loc );
  QString res;
  if ( r == 0 )
  {
    res = reason ? QString::fromUtf8( reason ) : QStringLiteral( "invalid geometry" );
    if ( loc && location )
    {
      double x, y;
      if ( GEOSGeomGetX_r( context(), loc, &x ) && GEOSGeomGetY_r( context(), loc, &y ) )
      {
        *location = OrvPointV2( x, y );
        if ( hasLocation )
          *hasLocation = true;
      }
    }
  }
  else if ( r == 2 )
    res = takeLastError();
  if ( reason )
    GEOSFree_r( context(), reason );
  if ( loc )
    GEOSGeom_destroy_r( context(), loc );
  return res;
}

// Compares shapes, not point lists: a square with an extra point in the middle of a side equals
// the plain one, and the start point or direction of a ring does not matter.
bool OrvGeos::isEqual( const OrvAbstractGeometryV2 &geom, QString *errorMsg ) const
{
  GeomPtr b = predicateInput( *this, geom, "equals", errorMsg );
  if ( !b )
    return false;
  const char r = GEOSEquals_r( context(), geosGeometry(), b.get() );
  if ( r == 2 )
    predicateFailed( "equals", errorMsg );
  return r == 1;
}

bool OrvGeos::isEmpty( QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  if ( !g )
  {
    setError( errorMsg, QStringLiteral( "geometry cannot be converted" ) );
    return false;
  }
  return GEOSisEmpty_r( context(), g ) == 1;
}

OrvAbstractGeometryV2 *OrvGeos::unaryUnion( QString *errorMsg ) const
{
  return unaryResult( geosGeometry(), GEOSUnaryUnion_r, errorMsg );
}

OrvAbstractGeometryV2 *OrvGeos::mergeLines( QString *errorMsg ) const
{
  return unaryResult( geosGeometry(), GEOSLineMerge_r, errorMsg );
}

// Measures how far along the line the place nearest to point lies: for a line from (0,0) to (10,0)
// and the point (3,4) it is 3. Failure gives -1.
double OrvGeos::lineLocatePoint( const OrvPointV2 &point, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  GeomPtr p = asGeos( &point );
  if ( !g || !p )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return -1;
  }
  if ( GEOSisEmpty_r( context(), p.get() ) == 1 )
  {
    setError( errorMsg, QStringLiteral( "an empty point has no place on a line" ) );  // GEOS reads its missing coordinate
    return -1;
  }
  const double d = GEOSProject_r( context(), g, p.get() );
  if ( d < 0 )
    setError( errorMsg );
  return d;
}

// Builds a new line that starts on this geometry and ends on other, at the places where they come
// closest; it is flat, as only x and y are read.
OrvAbstractGeometryV2 *OrvGeos::shortestLine( const OrvAbstractGeometryV2 &other, QString *errorMsg ) const
{
  const GEOSGeometry *a = geosGeometry();
  GeomPtr b = asGeos( &other );
  if ( !a || !b )
  {
    setError( errorMsg, QStringLiteral( "no geometry" ) );
    return nullptr;
  }
  GEOSCoordSequence *seq = GEOSNearestPoints_r( context(), a, b.get() );
  if ( !seq )
  {
    setError( errorMsg );
    return nullptr;
  }
  double x1, y1, x2, y2;
  GEOSCoordSeq_getXY_r( context(), seq, 0, &x1, &y1 );
  GEOSCoordSeq_getXY_r( context(), seq, 1, &x2, &y2 );
  GEOSCoordSeq_destroy_r( context(), seq );
  OrvLineStringV2 *line = new OrvLineStringV2();
  line->setPoints( QList<OrvPointV2>() << OrvPointV2( x1, y1 ) << OrvPointV2( x2, y2 ) );
  return line;
}

// Cuts the geometry along splitLine and appends the pieces, owned by the caller, to newGeometries.
// Returns 0 when there are at least two pieces, 1 when nothing is split and 2 on an error. The
// engine's own geometry is not changed: a caller has to replace it with the pieces.
int OrvGeos::splitGeometry( const OrvLineStringV2 &splitLine, QList<OrvAbstractGeometryV2 *> &newGeometries, bool topological,
                            QList<OrvPointV2> &topologyTestPoints, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  GeomPtr line = asGeos( &splitLine );
  if ( !g || !line || splitLine.numPoints() < 2 )
  {
    setError( errorMsg, QStringLiteral( "invalid split line" ) );
    return 2;
  }
  GEOSContextHandle_t h = context();
  if ( GEOSIntersects_r( h, g, line.get() ) != 1 )
    return 1;
  if ( topological )
  {
    // For a polygon the split line is met with the boundary, for a line with the line itself. The
    // points are added before it is known whether the split succeeds.
    GeomPtr boundary( mGeometry->dimension() == 2 ? GEOSBoundary_r( h, g ) : GEOSGeom_clone_r( h, g ) );
    GeomPtr crossing( boundary ? GEOSIntersection_r( h, boundary.get(), line.get() ) : nullptr );
    if ( crossing )
    {
      std::unique_ptr<OrvAbstractGeometryV2> pts( fromGeos( crossing.get() ) );
      OrvVertexId id;
      OrvPointV2 v;
      while ( pts && pts->nextVertex( id, v ) )
        topologyTestPoints << v;
    }
  }
  QList<OrvAbstractGeometryV2 *> pieces;
  const int dim = mGeometry->dimension();
  if ( dim == 2 )
  {
    GeomPtr boundary( GEOSBoundary_r( h, g ) );
    // The union cuts all lines where they cross, which polygonize needs: it builds faces only from
    // edges that meet at their ends.
    GeomPtr both( boundary ? GEOSUnion_r( h, boundary.get(), line.get() ) : nullptr );
    if ( !both )
    {
      setError( errorMsg );
      return 2;
    }
    const GEOSGeometry *in[] = { both.get() };
    GeomPtr faces( GEOSPolygonize_r( h, in, 1 ) );
    const int n = faces ? GEOSGetNumGeometries_r( h, faces.get() ) : 0;
    for ( int i = 0; i < n; ++i )
    {
      const GEOSGeometry *face = GEOSGetGeometryN_r( h, faces.get(), i );
      // A face can also be a hole of g or ground outside that the line encloses, so one inner
      // point decides. For the square from 0 to 10 and the line (5,-1) to (5,11) both faces stay;
      // a line that ends at (5,5) leaves only one face.
      GeomPtr inner( GEOSPointOnSurface_r( h, face ) );
      if ( inner && GEOSWithin_r( h, inner.get(), g ) == 1 )
        pieces << fromGeos( face );
    }
  }
  else if ( dim == 1 )
  {
    // Noding the line with the split line cuts it where they cross; the
    // pieces of the line itself are those it covers.
    GeomPtr noded( GEOSUnion_r( h, g, line.get() ) );
    if ( !noded )
    {
      setError( errorMsg );
      return 2;
    }
    const int n = GEOSGetNumGeometries_r( h, noded.get() );
    for ( int i = 0; i < n; ++i )
    {
      const GEOSGeometry *piece = GEOSGetGeometryN_r( h, noded.get(), i );
      // The parts of the split line that run off g are not covered by it and drop out.
      if ( GEOSCovers_r( h, g, piece ) == 1 )
        pieces << fromGeos( piece );
    }
  }
  else
    return 1;
  // A single piece means nothing was cut off, for instance when the line only touches the
  // geometry. It has no other owner yet, so it is deleted.
  if ( pieces.size() < 2 )
  {
    qDeleteAll( pieces );
    return 1;
  }
  newGeometries << pieces;
  return 0;
}

// Returns a changed copy that the caller owns, or null when reshapeLine does not fit the geometry
// or a step fails. A line needs reshapeLine to start and end on it; a polygon gains or loses area.
OrvAbstractGeometryV2 *OrvGeos::reshape( const OrvLineStringV2 &reshapeLine, QString *errorMsg ) const
{
  const GEOSGeometry *g = geosGeometry();
  GeomPtr line = asGeos( &reshapeLine );
  if ( !g || !line || reshapeLine.numPoints() < 2 )
  {
    setError( errorMsg, QStringLiteral( "invalid reshape line" ) );
    return nullptr;
  }
  GEOSContextHandle_t h = context();
  if ( mGeometry->dimension() != 2 )
  {
    // A line: the part between the points nearest to the reshape line's ends is replaced.
    const OrvLineStringV2 *src = dynamic_cast<const OrvLineStringV2 *>( mGeometry );
    if ( !src || src->numPoints() < 2 )
      return nullptr;
    const OrvPointV2 s = reshapeLine.startPoint(), e = reshapeLine.endPoint();
    std::unique_ptr<OrvPointV2> sp( new OrvPointV2( s.x(), s.y() ) ), ep( new OrvPointV2( e.x(), e.y() ) );
    GeomPtr gs = asGeos( sp.get() ), ge = asGeos( ep.get() );
    double ds = 0, de = 0;
    GEOSDistance_r( h, g, gs.get(), &ds );
    GEOSDistance_r( h, g, ge.get(), &de );
    // The allowance grows with the line: length 99 gives 1e-8 * 100 = 1e-6.
    const double tol = 1e-8 * ( 1 + src->length() );
    if ( ds > tol || de > tol )
      return nullptr;  // the reshape line must start and end on the line
    double ps = GEOSProject_r( h, g, gs.get() ), pe = GEOSProject_r( h, g, ge.get() );
    // reshapeLine may be drawn against the line's direction. Swapping the positions and reversing
    // the points keeps the direction of the original.
    const bool reversed = ps > pe;
    if ( reversed )
      std::swap( ps, pe );
    OrvLineStringV2 *out = new OrvLineStringV2();
    QList<OrvPointV2> pts;
    double along = 0;
    pts << src->pointN( 0 );
    int i = 1;
    // Keeps the points before ps. For (0,0) (10,0) reshaped by (2,0) (5,3) (8,0), ps is 2 and pe
    // is 8: the first segment already reaches 10, so only (0,0) is kept here, then the three
    // points follow and the loop below adds (10,0).
    for ( ; i < src->numPoints(); ++i )
    {
      const double seg = std::hypot( src->xAt( i ) - src->xAt( i - 1 ), src->yAt( i ) - src->yAt( i - 1 ) );
      if ( along + seg >= ps )
        break;
      along += seg;
      pts << src->pointN( i );
    }
    QList<OrvPointV2> middle;
    reshapeLine.points( middle );
    if ( reversed )
      std::reverse( middle.begin(), middle.end() );
    pts << middle;
    along = 0;
    for ( int k = 1; k < src->numPoints(); ++k )
    {
      const double seg = std::hypot( src->xAt( k ) - src->xAt( k - 1 ), src->yAt( k ) - src->yAt( k - 1 ) );
      along += seg;
      if ( along > pe )
        pts << src->pointN( k );
    }
    out->setPoints( pts );
    return out;
  }
  // A polygon: faces between the boundary and the line are added when they
  // lie outside, or the smaller side is cut away when the line runs inside.
  GeomPtr boundary( GEOSBoundary_r( h, g ) );
  GeomPtr both( boundary ? GEOSUnion_r( h, boundary.get(), line.get() ) : nullptr );
  if ( !both )
  {
    setError( errorMsg );
    return nullptr;
  }
  const GEOSGeometry *in[] = { both.get() };
  GeomPtr faces( GEOSPolygonize_r( h, in, 1 ) );
  const int n = faces ? GEOSGetNumGeometries_r( h, faces.get() ) : 0;
  std::vector<GEOSGeometry *> inside, outside;
  for ( int i = 0; i < n; ++i )
  {
    const GEOSGeometry *face = GEOSGetGeometryN_r( h, faces.get(), i );
    // An inner point decides the side, as in splitGeometry(). The face is cloned because faces
    // owns it and destroys it on return.
    GeomPtr p( GEOSPointOnSurface_r( h, face ) );
    if ( p && GEOSWithin_r( h, p.get(), g ) == 1 )
      inside.push_back( GEOSGeom_clone_r( h, face ) );
    else
      outside.push_back( GEOSGeom_clone_r( h, face ) );
  }
  GEOSGeometry *result = nullptr;
  // An outside face wins over cutting. The square from 0 to 10 with the line (10,2) (12,5) (10,8)
  // gains a triangle of area 6 and grows from 100 to 106.
  if ( !outside.empty() )
  {
    std::vector<GEOSGeometry *> all;
    all.push_back( GEOSGeom_clone_r( h, g ) );
    all.insert( all.end(), outside.begin(), outside.end() );
    // g itself goes into the union, so its inner faces are not needed.
    for ( GEOSGeometry *x : inside )
      GEOSGeom_destroy_r( h, x );
    GeomPtr col( GEOSGeom_createCollection_r( h, GEOS_GEOMETRYCOLLECTION, all.data(), all.size() ) );
    result = GEOSUnaryUnion_r( h, col.get() );
  }
  else if ( inside.size() >= 2 )
  {
    // Keep the largest piece.
    double best = -1;
    // result holds the largest piece so far and each loser is freed, so one piece remains to hand
    // on. Cutting a 10 by 10 square at x = 3 gives 30 and 70, and 70 stays; of equal pieces the
    // first does.
    for ( GEOSGeometry *x : inside )
    {
      double a = 0;
      GEOSArea_r( h, x, &a );
      if ( a > best )
      {
        best = a;
        if ( result )
          GEOSGeom_destroy_r( h, result );
        result = x;
      }
      else
        GEOSGeom_destroy_r( h, x );
    }
  }
  else
  {
    for ( GEOSGeometry *x : inside )
      GEOSGeom_destroy_r( h, x );
    return nullptr;
  }
  return takeResult( result, errorMsg );
}
