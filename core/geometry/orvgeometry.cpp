/*
 * Holds a geometry value that shares its geometry object between copies and clones it before a
 * change. Reading methods go straight to the shared object, while editing ones detach first, alter
 * the private copy and then call changed(), so that cached engines built on the old shape are
 * thrown away. Predicates and two-operand overlays borrow a cached engine through a lease; the
 * other engine operations build one for the call. Results of engine calls pass through two small
 * helpers that turn a null into a logged failure. Once the raw geometry has been lent out for
 * writing, sharing and engine caching stop for that value until a new geometry is set.
 */
#include "geometry/orvgeometry.h"

#include <QMutex>
#include <QPainter>
#include <QTransform>
#include <memory>
#include <vector>

#include "geometry/orvcircularstringv2.h"
#include "geometry/orvcompoundcurvev2.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvgeos.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonv2.h"

// The block that copies of a value share. It owns the geometry and, with it, the engines built on
// that geometry, so both are dropped or duplicated together when a value detaches.
class OrvGeometryPrivate : public QSharedData
{
  public:
    OrvGeometryPrivate() = default;
    // Runs when a value detaches. The geometry is cloned, but the lent-out flag, the lock, the
    // idle engines and the generation start fresh: the engines refer to the other block's
    // geometry, and nobody holds a writable pointer to the new clone yet.
    OrvGeometryPrivate( const OrvGeometryPrivate &other )
      : QSharedData( other )
      , geometry( other.geometry ? other.geometry->clone() : nullptr )
    {
    }
    ~OrvGeometryPrivate() { delete geometry; }

    // Owned; null stands for a value without geometry, which is why the methods below test it
    // before use.
    OrvAbstractGeometryV2 *geometry = nullptr;
    //! The geometry was lent out: it may change behind the value's back.
    bool handedOut = false;
    // Engines on the geometry that no call is using (see EngineLease), and
    // the geometry's generation: a change of the geometry drops them, and
    // an engine made before it is not taken back.
    mutable QMutex engineLock;
    mutable std::vector<std::unique_ptr<OrvGeos>> idleEngines;
    mutable quint64 engineGeneration = 0;
};

namespace
{
  /**
   * An engine on a value's geometry for one call: one of the value's idle
   * engines, prepared since it is used again, or else a new one; given back
   * when the call is done. Threads that share a value (or copies of it)
   * thus run predicates and overlays on it at once, each on an engine of
   * its own. A geometry lent out may change behind the value's back: its
   * engines serve one call only.
   */
  class EngineLease
  {
    public:
      explicit EngineLease( const OrvGeometryPrivate *p )
        : mPrivate( p )
      {
        // The idle list and the generation are shared by the threads using this block, so they are
        // read and changed under the lock. The generation is noted now to tell, when the lease
        // ends, whether the geometry was replaced or edited meanwhile.
        QMutexLocker lock( &p->engineLock );
        mGeneration = p->engineGeneration;
        if ( !p->handedOut && !p->idleEngines.empty() )
        {
          mEngine = std::move( p->idleEngines.back() );
          p->idleEngines.pop_back();
          // The engine has left the list and belongs to this lease alone, so the lock can go
          // before the costly preparation and other threads need not wait for it.
          lock.unlock();
          // An engine found in the idle list has served before, which makes further use likely
          // enough to pay for preparing. One prepared on an earlier lease skips the step.
          if ( !mEngine->isPrepared() )
            mEngine->prepareGeometry();
          return;
        }
        lock.unlock();
        // No idle engine could be used. The new one is left unprepared, since preparing costs more
        // than it gains if the geometry is queried just once.
        mEngine.reset( new OrvGeos( p->geometry ) );
      }
      ~EngineLease()
      {
        // Decides under the lock whether the engine may be kept. If changed() ran during the
        // lease, the generations differ and the engine describes an outdated geometry; for a
        // lent-out geometry nobody could tell, so it is not kept either.
        QMutexLocker lock( &mPrivate->engineLock );
        if ( !mPrivate->handedOut && mGeneration == mPrivate->engineGeneration )
        {
          mPrivate->idleEngines.push_back( std::move( mEngine ) );
          return;
        }
        // Destroying an engine can take time, so it happens after the lock is released.
        lock.unlock();
        mEngine.reset();
      }
      EngineLease( const EngineLease & ) = delete;
      EngineLease &operator=( const EngineLease & ) = delete;

      OrvGeos *operator->() const { return mEngine.get(); }

    private:
      // Not owned and not reference counted: the block must outlive the lease. The callers below
      // keep to this by using a lease as a temporary inside one expression on their own block.
      const OrvGeometryPrivate *mPrivate;
      std::unique_ptr<OrvGeos> mEngine;
      quint64 mGeneration = 0;
  };

  // The initializer runs when the library is loaded, which registers both types with Qt by name
  // before queued signal connections need them. The stored ids themselves are not needed.
  int metaTypeIds[] = { qRegisterMetaType<OrvGeometry>( "OrvGeometry" ), qRegisterMetaType<OrvGeometry::Error>( "OrvGeometry::Error" ) };

  // Builds a new line that the caller owns, from x and y alone. An empty list gives a line without
  // points.
  OrvLineStringV2 *lineFromPoints( const QVector<OrvPoint> &pts )
  {
    OrvLineStringV2 *line = new OrvLineStringV2();
    QList<OrvPointV2> p;
    p.reserve( pts.size() );
    for ( const OrvPoint &pt : pts )
      p << OrvPointV2( pt.x(), pt.y() );
    line->setPoints( p );
    return line;
  }

  // Takes the first ring as the shell and the later ones as holes, so the order of the rings
  // matters. An empty list gives a polygon object without an exterior ring, not null.
  OrvPolygonV2 *polygonFromRings( const OrvPolygon &rings )
  {
    OrvPolygonV2 *poly = new OrvPolygonV2();
    for ( int i = 0; i < rings.size(); ++i )
    {
      if ( i == 0 )
        poly->setExteriorRing( lineFromPoints( rings.at( i ) ) );
      else
        poly->addInteriorRing( lineFromPoints( rings.at( i ) ) );
    }
    return poly;
  }

  // Accepts null so that callers can pass the outcome of a dynamic_cast directly: a geometry of
  // another type then simply yields an empty list. Arcs are turned into straight segments first,
  // so a curve can give more points than it has vertices.
  OrvPolyline pointsOf( const OrvCurveV2 *curve )
  {
    OrvPolyline out;
    if ( !curve )
      return out;
    std::unique_ptr<OrvLineStringV2> line( curve->curveToLine() );
    out.reserve( line->numPoints() );
    for ( int i = 0; i < line->numPoints(); ++i )
      out << OrvPoint( line->xAt( i ), line->yAt( i ) );
    return out;
  }

  // Shell first, then the holes, the same order polygonFromRings() expects. Null, or a polygon
  // without a shell, gives an empty list.
  OrvPolygon ringsOf( const OrvCurvePolygonV2 *poly )
  {
    OrvPolygon out;
    if ( !poly || !poly->exteriorRing() )
      return out;
    out << pointsOf( poly->exteriorRing() );
    for ( int i = 0; i < poly->numInteriorRings(); ++i )
      out << pointsOf( poly->interiorRing( i ) );
    return out;
  }

  // Chaikin corner cutting.
  QVector<OrvPoint> smoothPoints( const QVector<OrvPoint> &pts, bool closed, unsigned int iterations, double offset )
  {
    // The offset is the fraction of a segment cut off at both its ends. Beyond 0.5 the two cut
    // points would swap places and the line would run backwards; at 0.5 they meet in the middle of
    // the segment.
    offset = qBound( 0.0, offset, 0.5 );
    QVector<OrvPoint> cur = pts;
    // A pass roughly doubles the number of points, so the cap bounds memory: ten passes turn an
    // open line of 3 points into 3 * 1024 = 3072.
    iterations = qMin( iterations, 10u );
    for ( unsigned int it = 0; it < iterations; ++it )
    {
      // Two points have no corner between them to cut.
      if ( cur.size() < 3 )
        break;
      QVector<OrvPoint> next;
      const int n = cur.size();
      // An open line keeps its end points. With offset 0.25, (0,0) (10,0) (10,10) becomes (0,0)
      // (2.5,0) (7.5,0) (10,2.5) (10,7.5) (10,10): the corner is gone and the ends stay.
      if ( !closed )
        next << cur.first();
      const int last = closed ? n - 1 : n - 1;
      for ( int i = 0; i < last; ++i )
      {
        const OrvPoint a = cur.at( i ), b = cur.at( i + 1 );
        next << OrvPoint( a.x() + ( b.x() - a.x() ) * offset, a.y() + ( b.y() - a.y() ) * offset );
        next << OrvPoint( a.x() + ( b.x() - a.x() ) * ( 1 - offset ), a.y() + ( b.y() - a.y() ) * ( 1 - offset ) );
      }
      // A closed ring comes in with its first point repeated at the end. Its old start is a corner
      // like the others and gets cut, so the ring is closed again on the first new point, ready
      // for the next pass.
      if ( closed )
        next << next.first();
      else
        next << cur.last();
      cur = next;
    }
    return cur;
  }

  OrvAbstractGeometryV2 *smoothGeometry( const OrvAbstractGeometryV2 *g, unsigned int iterations, double offset )
  {
    // Curves and polygons come back as straight lines and polygons in x and y, whatever their type
    // was. A closed curve is smoothed across its start point, an open one keeps its ends.
    if ( const OrvCurveV2 *c = dynamic_cast<const OrvCurveV2 *>( g ) )
      return lineFromPoints( smoothPoints( pointsOf( c ), c->isClosed(), iterations, offset ) );
    if ( const OrvCurvePolygonV2 *p = dynamic_cast<const OrvCurvePolygonV2 *>( g ) )
    {
      OrvPolygon rings = ringsOf( p );
      for ( QVector<OrvPoint> &r : rings )
        r = smoothPoints( r, true, iterations, offset );
      return polygonFromRings( rings );
    }
    if ( const OrvGeometryCollectionV2 *col = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    {
      // The collection is straightened first, and the result container takes its type from that
      // straight copy: the smoothed parts are straight lines and polygons, which a container made
      // for the original curved type need not match.
      std::unique_ptr<OrvGeometryCollectionV2> out( static_cast<OrvGeometryCollectionV2 *>( col->segmentize() ) );
      OrvGeometryCollectionV2 *res = static_cast<OrvGeometryCollectionV2 *>( OrvGeometryUtils::geometryForType( out->wkbType() ) );
      for ( int i = 0; i < out->numGeometries(); ++i )
      {
        OrvAbstractGeometryV2 *s = smoothGeometry( out->geometryN( i ), iterations, offset );
        // A refused part still belongs to this function and has to be deleted here; the remaining
        // parts are kept.
        if ( s && !res->addGeometry( s ) )
          delete s;
      }
      return res;
    }
    // Points have no corners to cut and are copied as they are. The clone keeps the promise that
    // the result is a new object owned by the caller.
    return g ? g->clone() : nullptr;
  }
}

// Even a value without geometry gets a data block, so the other methods can use d without testing
// it and need to test just the geometry inside.
OrvGeometry::OrvGeometry()
  : d( new OrvGeometryPrivate )
{
}

OrvGeometry::OrvGeometry( const OrvGeometry &other )
  : d( other.d )
{
  // A lent-out geometry may change through its handle: copies get their own.
  if ( d.constData()->handedOut )
    d.detach();
}

OrvGeometry &OrvGeometry::operator=( const OrvGeometry &other )
{
  if ( &other != this )
  {
    d = other.d;
    if ( d.constData()->handedOut )
      d.detach();
  }
  return *this;
}

// Takes ownership of geom, which is deleted with the last value sharing it. Null is allowed and
// gives a value without geometry, which the factory methods and byValue() rely on.
OrvGeometry::OrvGeometry( OrvAbstractGeometryV2 *geom )
  : d( new OrvGeometryPrivate )
{
  d->geometry = geom;
}

OrvGeometry::~OrvGeometry() = default;

// Lends the geometry for writing, so the value first gets its own copy; otherwise edits through
// the pointer would show in other values. The flag then stops copies from sharing it and engines
// from being kept. The pointer stays owned by the value and dies when setGeometry() replaces the
// geometry.
OrvAbstractGeometryV2 *OrvGeometry::geometry()
{
  if ( !d.constData()->geometry )
    return nullptr;
  d.detach();
  d->handedOut = true;
  return d->geometry;
}

// Read access without a copy: the pointer may refer to an object shared with other values and is
// owned by them, so it must be neither changed nor deleted. Using this instead of geometry() also
// keeps the engine cache in use.
const OrvAbstractGeometryV2 *OrvGeometry::constGet() const
{
  return d->geometry;
}

void OrvGeometry::setGeometry( OrvAbstractGeometryV2 *geom )
{
  // Setting the geometry already held must do nothing, because the code below would delete the
  // very object it then stores.
  if ( geom == d.constData()->geometry )
    return;
  detach();
  // Takes ownership of geom. The old geometry is deleted here, so an argument taken from inside
  // it, a part for example, has to be cloned by the caller first.
  delete d->geometry;
  d->geometry = geom;
  // Nobody holds a writable pointer to the new geometry, so engines may be cached again. The call
  // to changed() must follow, as idle engines from before the old geometry was lent out could
  // otherwise be picked up for the new one.
  d->handedOut = false;
  changed();
}

// Must come before a direct edit of the geometry, and before pointers into its parts are
// collected, since it may replace the object by a clone.
void OrvGeometry::detach()
{
  d.detach();
}

void OrvGeometry::changed()
{
  // Declared before the lock, so it is destroyed after it: the engines swapped into it are freed
  // once the lock has been released.
  std::vector<std::unique_ptr<OrvGeos>> dropped;
  QMutexLocker lock( &d.constData()->engineLock );
  dropped.swap( d.constData()->idleEngines );
  // Engines out on lease are not in the list and cannot be dropped here. Raising the generation
  // makes their leases discard them on return.
  ++d.constData()->engineGeneration;
}

bool OrvGeometry::isEmpty() const
{
  // Tells whether a geometry object is there at all. A line without points counts as not empty
  // here; isGeosEmpty() asks about the content.
  return !d->geometry;
}

OrvGeometry OrvGeometry::fromWkt( const QString &wkt )
{
  return OrvGeometry( OrvGeometryUtils::geomFromWkt( wkt ) );
}

OrvGeometry OrvGeometry::fromPoint( const OrvPoint &point )
{
  return OrvGeometry( new OrvPointV2( point.x(), point.y() ) );
}

OrvGeometry OrvGeometry::fromMultiPoint( const OrvMultiPoint &multipoint )
{
  OrvMultiPointV2 *mp = new OrvMultiPointV2();
  for ( const OrvPoint &p : multipoint )
    mp->addGeometry( new OrvPointV2( p.x(), p.y() ) );
  return OrvGeometry( mp );
}

OrvGeometry OrvGeometry::fromPolyline( const OrvPolyline &polyline )
{
  return OrvGeometry( lineFromPoints( polyline ) );
}

OrvGeometry OrvGeometry::fromMultiPolyline( const OrvMultiPolyline &multiline )
{
  OrvMultiLineStringV2 *ml = new OrvMultiLineStringV2();
  for ( const OrvPolyline &l : multiline )
    ml->addGeometry( lineFromPoints( l ) );
  return OrvGeometry( ml );
}

OrvGeometry OrvGeometry::fromPolygon( const OrvPolygon &polygon )
{
  return OrvGeometry( polygonFromRings( polygon ) );
}

OrvGeometry OrvGeometry::fromMultiPolygon( const OrvMultiPolygon &multipoly )
{
  OrvMultiPolygonV2 *mp = new OrvMultiPolygonV2();
  for ( const OrvPolygon &p : multipoly )
    mp->addGeometry( polygonFromRings( p ) );
  return OrvGeometry( mp );
}

OrvGeometry OrvGeometry::fromRect( const OrvRectangle &rect )
{
  // Five points counterclockwise from the lower left corner, the last repeating the first to close
  // the ring: a rectangle from (0,0) to (2,1) gives (0,0) (2,0) (2,1) (0,1) (0,0).
  OrvPolyline ring;
  ring << OrvPoint( rect.xMinimum(), rect.yMinimum() ) << OrvPoint( rect.xMaximum(), rect.yMinimum() )
       << OrvPoint( rect.xMaximum(), rect.yMaximum() ) << OrvPoint( rect.xMinimum(), rect.yMaximum() )
       << OrvPoint( rect.xMinimum(), rect.yMinimum() );
  return fromPolygon( OrvPolygon() << ring );
}

OrvGeometry OrvGeometry::fromQPointF( QPointF point )
{
  return OrvGeometry( new OrvPointV2( point.x(), point.y() ) );
}

OrvGeometry OrvGeometry::fromQPolygonF( const QPolygonF &polygon )
{
  // Whether the first and last points coincide decides the type: a closed outline becomes a
  // polygon, an open one, or one without points, a line.
  if ( polygon.isClosed() )
    return fromPolygon( createPolygonFromQPolygonF( polygon ) );
  return fromPolyline( createPolylineFromQPolygonF( polygon ) );
}

OrvPolygon OrvGeometry::createPolygonFromQPolygonF( const QPolygonF &polygon )
{
  OrvPolygon out;
  out << createPolylineFromQPolygonF( polygon );
  return out;
}

OrvPolyline OrvGeometry::createPolylineFromQPolygonF( const QPolygonF &polygon )
{
  OrvPolyline out;
  out.reserve( polygon.size() );
  for ( const QPointF &p : polygon )
    out << OrvPoint( p.x(), p.y() );
  return out;
}

OrvGeometryEngine *OrvGeometry::createGeometryEngine( const OrvAbstractGeometryV2 *geometry )
{
  // The caller owns the engine. It lies outside the cache of leases, so changed() does not reach
  // it and it must not be used after the geometry it was made for is changed or deleted.
  return new OrvGeos( geometry );
}

void OrvGeometry::convertPointList( const QList<OrvPoint> &input, QList<OrvPointV2> &output )
{
  output.clear();
  for ( const OrvPoint &p : input )
    output << OrvPointV2( p.x(), p.y() );
}

void OrvGeometry::convertPointList( const QList<OrvPointV2> &input, QList<OrvPoint> &output )
{
  output.clear();
  for ( const OrvPointV2 &p : input )
    output << OrvPoint( p.x(), p.y() );
}

namespace
{
  // A geometry operation the engine could not do (GEOS fails on many
  // invalid inputs, a self-intersecting ring say) answers no geometry, and
  // the engine's reason goes to the message log (logEngineFailure()); the
  // engine logs its predicates' failures itself.

  //! A geometry by value: null where the engine gave none, its error logged.
  OrvGeometry byValue( OrvAbstractGeometryV2 *g, const char *operation, const QString &error )
  {
    // The error arrives by reference, so the text written by the engine call in the same argument
    // list is seen here no matter in which order the arguments were evaluated.
    if ( !g )
      OrvGeometryUtils::logEngineFailure( operation, error );
    return OrvGeometry( g );
  }
}

OrvGeometry OrvGeometry::unaryUnion( const QList<OrvGeometry> &geometryList )
{
  QList<OrvAbstractGeometryV2 *> parts;
  // Values without geometry are left out. The cast is there because the engine takes a list of
  // non-const pointers; the values in geometryList go on owning them.
  for ( const OrvGeometry &g : geometryList )
    if ( g.constGet() )
      parts << const_cast<OrvAbstractGeometryV2 *>( g.constGet() );
  // Nothing to unite is not an engine failure, so this answer is given without a log entry.
  if ( parts.isEmpty() )
    return OrvGeometry();
  // The engine needs no geometry of its own, since the inputs all come in the list.
  OrvGeos engine( nullptr );
  QString error;
  return byValue( engine.combine( parts, &error ), "unaryUnion", error );
}

namespace
{
  bool samePoints( const OrvPolyline &a, const OrvPolyline &b, double eps )
  {
    // Points are compared by position in the list, so the same ring started at another vertex, or
    // walked the other way, counts as different. A deviation of exactly eps still counts as equal.
    if ( a.size() != b.size() )
      return false;
    for ( int i = 0; i < a.size(); ++i )
      if ( std::fabs( a[i].x() - b[i].x() ) > eps || std::fabs( a[i].y() - b[i].y() ) > eps )
        return false;
    return true;
  }
}

bool OrvGeometry::compare( const OrvPolyline &p1, const OrvPolyline &p2, double epsilon )
{
  return samePoints( p1, p2, epsilon );
}

bool OrvGeometry::compare( const OrvPolygon &p1, const OrvPolygon &p2, double epsilon )
{
  // Rings must agree in number and order, not just in the area they enclose.
  if ( p1.size() != p2.size() )
    return false;
  for ( int i = 0; i < p1.size(); ++i )
    if ( !samePoints( p1[i], p2[i], epsilon ) )
      return false;
  return true;
}

bool OrvGeometry::compare( const OrvMultiPolygon &p1, const OrvMultiPolygon &p2, double epsilon )
{
  if ( p1.size() != p2.size() )
    return false;
  for ( int i = 0; i < p1.size(); ++i )
    if ( !compare( p1[i], p2[i], epsilon ) )
      return false;
  return true;
}

void OrvGeometry::fromWkb( const unsigned char *wkb, int length )
{
  // A null pointer or a length of zero or less leaves the value without geometry instead of
  // keeping the former one.
  OrvAbstractGeometryV2 *g = wkb && length > 0 ? OrvGeometryUtils::geomFromWkb( OrvConstWkbPtr( wkb, length ) ) : nullptr;
  setGeometry( g );
}

QByteArray OrvGeometry::asWkb() const
{
  if ( !d->geometry )
    return QByteArray();
  return d->geometry->asWkb();
}

int OrvGeometry::wkbSize() const
{
  return d->geometry ? d->geometry->wkbSize() : 0;
}

Orvo::WkbType OrvGeometry::wkbType() const
{
  if ( !d->geometry )
    return Orvo::WKBUnknown;
  const OrvWKBTypes::Type t = d->geometry->wkbType();
  int flat = 0;
  // Curved types are reported as their straight counterparts: a compound curve answers as a line
  // string, a curve polygon as a polygon. Code that needs the difference has to ask the geometry
  // itself.
  switch ( OrvWKBTypes::flatType( t ) )
  {
    case OrvWKBTypes::Point: flat = 1; break;
    case OrvWKBTypes::LineString:
    case OrvWKBTypes::CircularString:
    case OrvWKBTypes::CompoundCurve: flat = 2; break;
    case OrvWKBTypes::Polygon:
    case OrvWKBTypes::CurvePolygon: flat = 3; break;
    case OrvWKBTypes::MultiPoint: flat = 4; break;
    case OrvWKBTypes::MultiLineString:
    case OrvWKBTypes::MultiCurve: flat = 5; break;
    case OrvWKBTypes::MultiPolygon:
    case OrvWKBTypes::MultiSurface: flat = 6; break;
    default: return Orvo::WKBUnknown;
  }
  // A geometry with Z has the top bit set as well, so a line string with Z gives 0x80000000 + 2 =
  // 0x80000002. The sum is done unsigned because it does not fit in a signed int.
  if ( OrvWKBTypes::hasZ( t ) )
    return static_cast<Orvo::WkbType>( static_cast<int>( 0x80000000u + static_cast<unsigned>( flat ) ) );
  return static_cast<Orvo::WkbType>( flat );
}

Orvo::GeometryType OrvGeometry::type() const
{
  if ( !d->geometry )
    return Orvo::UnknownGeometry;
  switch ( OrvWKBTypes::geometryType( d->geometry->wkbType() ) )
  {
    case OrvWKBTypes::PointGeometry: return Orvo::Point;
    case OrvWKBTypes::LineGeometry: return Orvo::Line;
    case OrvWKBTypes::PolygonGeometry: return Orvo::Polygon;
    case OrvWKBTypes::NullGeometry: return Orvo::NoGeometry;
    default: return Orvo::UnknownGeometry;
  }
}

bool OrvGeometry::isMultipart() const
{
  return d->geometry && OrvWKBTypes::isMultiType( d->geometry->wkbType() );
}

QString OrvGeometry::exportToWkt( int precision ) const
{
  return d->geometry ? d->geometry->asWkt( precision ) : QString();
}

QString OrvGeometry::exportToGeoJSON( int precision ) const
{
  return d->geometry ? d->geometry->asJSON( precision ) : QStringLiteral( "null" );
}

OrvPoint OrvGeometry::asPoint() const
{
  // A value that holds something other than a single point, a multi point included, gives a
  // default point instead of an error. The other conversions likewise answer an empty list on a
  // type mismatch.
  const OrvPointV2 *p = dynamic_cast<const OrvPointV2 *>( d->geometry );
  return p ? OrvPoint( p->x(), p->y() ) : OrvPoint();
}

OrvPolyline OrvGeometry::asPolyline() const
{
  return pointsOf( dynamic_cast<const OrvCurveV2 *>( d->geometry ) );
}

OrvPolygon OrvGeometry::asPolygon() const
{
  return ringsOf( dynamic_cast<const OrvCurvePolygonV2 *>( d->geometry ) );
}

OrvMultiPoint OrvGeometry::asMultiPoint() const
{
  OrvMultiPoint out;
  const OrvMultiPointV2 *mp = dynamic_cast<const OrvMultiPointV2 *>( d->geometry );
  for ( int i = 0; mp && i < mp->numGeometries(); ++i )
  {
    const OrvPointV2 *p = static_cast<const OrvPointV2 *>( mp->geometryN( i ) );
    out << OrvPoint( p->x(), p->y() );
  }
  return out;
}

OrvMultiPolyline OrvGeometry::asMultiPolyline() const
{
  OrvMultiPolyline out;
  const OrvMultiCurveV2 *mc = dynamic_cast<const OrvMultiCurveV2 *>( d->geometry );
  for ( int i = 0; mc && i < mc->numGeometries(); ++i )
    out << pointsOf( static_cast<const OrvCurveV2 *>( mc->geometryN( i ) ) );
  return out;
}

OrvMultiPolygon OrvGeometry::asMultiPolygon() const
{
  OrvMultiPolygon out;
  const OrvMultiSurfaceV2 *ms = dynamic_cast<const OrvMultiSurfaceV2 *>( d->geometry );
  // Parts that are not polygons become empty entries, so positions in the list still match the
  // part numbers of the geometry.
  for ( int i = 0; ms && i < ms->numGeometries(); ++i )
    out << ringsOf( dynamic_cast<const OrvCurvePolygonV2 *>( ms->geometryN( i ) ) );
  return out;
}

QList<OrvGeometry> OrvGeometry::asGeometryCollection() const
{
  QList<OrvGeometry> out;
  if ( !d->geometry )
    return out;
  if ( const OrvGeometryCollectionV2 *c = dynamic_cast<const OrvGeometryCollectionV2 *>( d->geometry ) )
  {
    // The parts are cloned, so the returned values are independent of this one and outlive it. A
    // single geometry gives a list of one.
    for ( int i = 0; i < c->numGeometries(); ++i )
      out << OrvGeometry( c->geometryN( i )->clone() );
  }
  else
    out << OrvGeometry( d->geometry->clone() );
  return out;
}

QPointF OrvGeometry::asQPointF() const
{
  const OrvPoint p = asPoint();
  return QPointF( p.x(), p.y() );
}

QPolygonF OrvGeometry::asQPolygonF() const
{
  QPolygonF out;
  // Only the first part's outline fits the result: holes and further parts are left out. Looking
  // up with value(0) yields an empty list where there is no such part or ring, so an empty
  // geometry or a point ends in an empty polygon.
  OrvPolyline pts = type() == Orvo::Polygon ? ( isMultipart() ? ( asMultiPolygon().value( 0 ).value( 0 ) ) : asPolygon().value( 0 ) )
                    : ( isMultipart() ? asMultiPolyline().value( 0 ) : asPolyline() );
  for ( const OrvPoint &p : pts )
    out << QPointF( p.x(), p.y() );
  return out;
}

OrvGeometry OrvGeometry::convertToType( Orvo::GeometryType destType, bool destMultipart ) const
{
  if ( !d->geometry )
    return OrvGeometry();
  // Every vertex, part by part.
  OrvMultiPolyline parts;
  // The geometry is broken down to one point list per ring or line, in x and y only. The
  // conversions below, except polygon to polygon, work from these lists and thus lose Z.
  const OrvCoordinateSequenceV2 seq = d->geometry->coordinateSequence();
  for ( const auto &part : seq )
    for ( const auto &ring : part )
    {
      OrvPolyline pl;
      for ( const OrvPointV2 &p : ring )
        pl << OrvPoint( p.x(), p.y() );
      parts << pl;
    }
  switch ( destType )
  {
    case Orvo::Point:
    {
      OrvMultiPoint pts;
      for ( const OrvPolyline &pl : parts )
        pts << pl;
      if ( destMultipart )
        return fromMultiPoint( pts );
      // A single point is possible only from a geometry with exactly one vertex; picking one of
      // several would lose the rest silently.
      return pts.size() == 1 ? fromPoint( pts.first() ) : OrvGeometry();
    }
    case Orvo::Line:
    {
      // The points of a multi point come as lists of one vertex, which make no lines. They are
      // strung together in their order into one line, for which at least two are needed.
      if ( type() == Orvo::Point )
      {
        OrvPolyline all;
        for ( const OrvPolyline &pl : parts )
          all << pl;
        if ( all.size() < 2 )
          return OrvGeometry();
        parts = OrvMultiPolyline() << all;
      }
      if ( destMultipart )
        return fromMultiPolyline( parts );
      // Rings count as lines here, so a polygon with a hole yields two and converts to a multi
      // line but not to a single one.
      return parts.size() == 1 ? fromPolyline( parts.first() ) : OrvGeometry();
    }
    case Orvo::Polygon:
    {
      // Polygons keep their structure and just change between single and multi; going through the
      // point lists would merge holes and parts into one ring.
      if ( type() == Orvo::Polygon )
      {
        OrvGeometry copy( *this );
        if ( destMultipart )
          copy.convertToMultiType();
        else if ( !copy.convertToSingleType() )
          return OrvGeometry();
        return copy;
      }
      // Lines and points give one ring running through all vertices in order, even across parts.
      // The points (0,0) (4,0) (4,3) end up as a ring of four, with (0,0) added to close it.
      OrvPolyline all;
      for ( const OrvPolyline &pl : parts )
        all << pl;
      if ( all.size() < 3 )
        return OrvGeometry();
      if ( !( all.first() == all.last() ) )
        all << all.first();
      OrvGeometry poly = fromPolygon( OrvPolygon() << all );
      if ( destMultipart )
        poly.convertToMultiType();
      return poly;
    }
    default:
      return OrvGeometry();
  }
}

bool OrvGeometry::convertToMultiType()
{
  if ( !d.constData()->geometry )
    return false;
  if ( isMultipart() )
    return true;
  OrvAbstractGeometryV2 *multi = OrvGeometryUtils::geometryForType( OrvWKBTypes::multiType( d.constData()->geometry->wkbType() ) );
  // Types without a collection counterpart fail here, and the value stays as it was.
  OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( multi );
  if ( !c )
  {
    delete multi;
    return false;
  }
  if ( !c->addGeometry( d.constData()->geometry->clone() ) )
  {
    delete multi;
    return false;
  }
  // The new container holds a clone, so deleting the former geometry inside setGeometry() does not
  // touch the part.
  setGeometry( c );
  return true;
}

bool OrvGeometry::convertToSingleType()
{
  const OrvGeometryCollectionV2 *c = dynamic_cast<const OrvGeometryCollectionV2 *>( d.constData()->geometry );
  if ( !d.constData()->geometry )
    return false;
  // Already a single geometry, so there is nothing to do and the call succeeds. A collection with
  // no part or with several cannot become a single one without loss and is refused unchanged.
  if ( !c )
    return true;
  if ( c->numGeometries() != 1 )
    return false;
  // The part belongs to the collection that setGeometry() deletes, hence the clone.
  setGeometry( c->geometryN( 0 )->clone() );
  return true;
}

void OrvGeometry::convertToStraightSegment()
{
  // Returning early spares straight geometries a detach and the loss of their cached engines.
  if ( !requiresConversionToStraightSegments() )
    return;
  setGeometry( d.constData()->geometry->segmentize() );
}

bool OrvGeometry::requiresConversionToStraightSegments() const
{
  return d->geometry && d->geometry->hasCurvedSegments();
}

void OrvGeometry::draw( QPainter &p ) const
{
  if ( d->geometry )
    d->geometry->draw( p );
}

double OrvGeometry::area() const
{
  // A missing geometry answers -1, which tells it apart from lines and points with a true area of
  // 0. The length and distance below do the same.
  return d->geometry ? d->geometry->area() : -1.0;
}

double OrvGeometry::length() const
{
  if ( !d->geometry )
    return -1.0;
  // For polygons the length is that of their outline.
  return d->geometry->dimension() == 2 ? d->geometry->perimeter() : d->geometry->length();
}

double OrvGeometry::distance( const OrvGeometry &geom ) const
{
  if ( !d->geometry || !geom.constGet() )
    return -1.0;
  // The lease is a temporary that lives to the end of the statement, so the engine is given back
  // after the distance has been computed. Just this value's engine is cached; the other geometry
  // is passed in anew.
  return EngineLease( d.constData() )->distance( *geom.constGet() );
}

OrvRectangle OrvGeometry::boundingBox() const
{
  return d->geometry ? d->geometry->boundingBox() : OrvRectangle();
}

bool OrvGeometry::intersects( const OrvRectangle &r ) const
{
  // Tests the real shape against the rectangle, not just the bounding boxes, so a diagonal line
  // can miss a rectangle that lies within its box.
  const OrvGeometry g = fromRect( r );
  return intersects( &g );
}

// Defines one predicate that forwards to the engine method of the same name. With a geometry
// missing on either side the answer is false, for disjoint() too, so disjoint() is not simply the
// opposite of intersects() in that case.
#define ORV_PREDICATE( name ) \
  bool OrvGeometry::name( const OrvGeometry *geometry ) const \
  { \
    if ( !d->geometry || !geometry || !geometry->constGet() ) \
      return false; \
    return EngineLease( d.constData() )->name( *geometry->constGet() ); \
  }

ORV_PREDICATE( intersects )
ORV_PREDICATE( contains )
ORV_PREDICATE( disjoint )
ORV_PREDICATE( touches )
ORV_PREDICATE( overlaps )
ORV_PREDICATE( within )
ORV_PREDICATE( crosses )

bool OrvGeometry::equals( const OrvGeometry *geometry ) const
{
  if ( !d->geometry || !geometry || !geometry->constGet() )
    return false;
  return EngineLease( d.constData() )->isEqual( *geometry->constGet() );
}

bool OrvGeometry::contains( const OrvPoint *p ) const
{
  if ( !p )
    return false;
  const OrvGeometry g = fromPoint( *p );
  return contains( &g );
}

bool OrvGeometry::isGeosEqual( const OrvGeometry &geom ) const
{
  return equals( &geom );
}

bool OrvGeometry::isGeosValid() const
{
  // Without a geometry the answer is not valid, although isGeosEmpty() below reports the same
  // value as empty. The engine is made for this call and stays out of the cache.
  if ( !d->geometry )
    return false;
  OrvGeos engine( d->geometry );
  return engine.isValid();
}

bool OrvGeometry::isGeosEmpty() const
{
  if ( !d->geometry )
    return true;
  OrvGeos engine( d->geometry );
  return engine.isEmpty();
}

void OrvGeometry::validateGeometry( QList<Error> &errors ) const
{
  if ( !d->geometry )
    return;
  OrvGeos engine( d->geometry );
  OrvPointV2 where;
  bool hasWhere = false;
  // Adds at most one error, the reason the engine gives, and leaves entries already in the list
  // alone. The location is attached only if the engine reports one, as the point otherwise holds
  // just its default.
  const QString reason = engine.validityReason( &where, &hasWhere );
  if ( !reason.isEmpty() )
    errors << ( hasWhere ? Error( reason, OrvPoint( where.x(), where.y() ) ) : Error( reason ) );
}

OrvGeometry *OrvGeometry::fromResult( OrvAbstractGeometryV2 *g, const char *operation, const QString &error )
{
  // The counterpart of byValue() for methods that return a pointer: null after logging, otherwise
  // a new value that the caller must delete and that owns g.
  if ( !g )
  {
    OrvGeometryUtils::logEngineFailure( operation, error );
    return nullptr;
  }
  return new OrvGeometry( g );
}

// Serves as a whole function body, since it returns from within. The name is used twice, as the
// engine method to call and as the text in the log, and the error pointer is added behind the
// given arguments.
#define ORV_ENGINE_OP( name, ... ) \
  if ( !d->geometry ) \
    return nullptr; \
  OrvGeos engine( d->geometry ); \
  QString error; \
  return fromResult( engine.name( __VA_ARGS__, &error ), #name, error );

OrvGeometry *OrvGeometry::buffer( double distance, int segments ) const { ORV_ENGINE_OP( buffer, distance, segments ) }
OrvGeometry *OrvGeometry::buffer( double distance, int segments, int endCapStyle, int joinStyle, double mitreLimit ) const
{
  ORV_ENGINE_OP( buffer, distance, segments, endCapStyle, joinStyle, mitreLimit )
}
OrvGeometry *OrvGeometry::offsetCurve( double distance, int segments, int joinStyle, double mitreLimit ) const
{
  ORV_ENGINE_OP( offsetCurve, distance, segments, joinStyle, mitreLimit )
}
OrvGeometry *OrvGeometry::simplify( double tolerance ) const { ORV_ENGINE_OP( simplify, tolerance ) }
OrvGeometry *OrvGeometry::interpolate( double distance ) const { ORV_ENGINE_OP( interpolate, distance ) }
// Written out by hand because the macro puts a comma after its arguments, which does not compile
// when there are none.
OrvGeometry *OrvGeometry::convexHull() const
{
  if ( !d->geometry )
    return nullptr;
  OrvGeos engine( d->geometry );
  QString error;
  return fromResult( engine.convexHull( &error ), "convexHull", error );
}

// Defines an overlay of two geometries on a leased engine. A missing operand gives null without a
// log entry, while a null from the engine is logged under the method's name. The caller owns the
// result.
#define ORV_OVERLAY( name ) \
  OrvGeometry *OrvGeometry::name( const OrvGeometry *geometry ) const \
  { \
    if ( !d->geometry || !geometry || !geometry->constGet() ) \
      return nullptr; \
    QString error; \
    return fromResult( EngineLease( d.constData() )->name( *geometry->constGet(), &error ), #name, error ); \
  }

ORV_OVERLAY( intersection )
ORV_OVERLAY( combine )
ORV_OVERLAY( difference )
ORV_OVERLAY( symDifference )

OrvGeometry *OrvGeometry::centroid() const
{
  if ( !d->geometry )
    return nullptr;
  OrvGeos engine( d->geometry );
  OrvPointV2 c;
  QString error;
  // The engine reports failure by its return value here, so a null is passed on purpose to get the
  // same logging and null answer as the other operations.
  if ( !engine.centroid( c, &error ) )
    return fromResult( nullptr, "centroid", error );
  // The point lives on the stack, while the value deletes what it holds, so it gets a heap copy.
  return new OrvGeometry( c.clone() );
}

OrvGeometry *OrvGeometry::pointOnSurface() const
{
  if ( !d->geometry )
    return nullptr;
  OrvGeos engine( d->geometry );
  OrvPointV2 c;
  QString error;
  if ( !engine.pointOnSurface( c, &error ) )
    return fromResult( nullptr, "pointOnSurface", error );
  return new OrvGeometry( c.clone() );
}

OrvGeometry OrvGeometry::smooth( unsigned int iterations, double offset ) const
{
  if ( !d->geometry )
    return OrvGeometry();
  return OrvGeometry( smoothGeometry( d->geometry, iterations, offset ) );
}

OrvPolyline OrvGeometry::smoothLine( const OrvPolyline &polyline, unsigned int iterations, double offset ) const
{
  // Treated as open even if its ends coincide, so the end points stay fixed. By contrast, smooth()
  // looks at whether the curve is closed.
  return smoothPoints( polyline, false, iterations, offset );
}

OrvPolygon OrvGeometry::smoothPolygon( const OrvPolygon &polygon, unsigned int iterations, double offset ) const
{
  OrvPolygon out;
  // Rings are expected to repeat their first point at the end; they come back closed in the same
  // way.
  for ( const OrvPolyline &r : polygon )
    out << smoothPoints( r, true, iterations, offset );
  return out;
}

double OrvGeometry::interpolateAngle( double distance ) const
{
  const OrvCurveV2 *c = dynamic_cast<const OrvCurveV2 *>( d->geometry );
  if ( !c )
    return 0.0;
  const OrvPolyline pts = pointsOf( c );
  double along = 0;
  for ( int i = 1; i < pts.size(); ++i )
  {
    const double seg = std::hypot( pts[i].x() - pts[i - 1].x(), pts[i].y() - pts[i - 1].y() );
    // Finds the segment the distance falls on. For (0,0) (10,0) (10,5), a distance of 10 still
    // belongs to the first segment as 0 + 10 >= 10, and 12 to the second. Distances past the end
    // take the last segment, negative ones the first.
    if ( along + seg >= distance || i == pts.size() - 1 )
      return OrvGeometryUtils::lineAngle( pts[i - 1].x(), pts[i - 1].y(), pts[i].x(), pts[i].y() );
    along += seg;
  }
  return 0.0;
}

double OrvGeometry::lineLocatePoint( const OrvGeometry &point ) const
{
  const OrvPointV2 *p = dynamic_cast<const OrvPointV2 *>( point.constGet() );
  // Needs a line on this side and a single point on the other; -1 marks a wrong combination, since
  // 0 is a valid position at the start of the line.
  if ( !d->geometry || !p || d->geometry->dimension() != 1 )
    return -1;
  OrvGeos engine( d->geometry );
  return engine.lineLocatePoint( *p );
}

OrvGeometry OrvGeometry::mergeLines() const
{
  if ( !d->geometry )
    return OrvGeometry();
  OrvGeos engine( d->geometry );
  QString error;
  return byValue( engine.mergeLines( &error ), "mergeLines", error );
}

OrvGeometry OrvGeometry::extrude( double x, double y )
{
  const OrvCurveV2 *c = dynamic_cast<const OrvCurveV2 *>( d->geometry );
  if ( !c )
    return OrvGeometry();
  OrvPolyline ring = pointsOf( c );
  // The count is fixed before the loop because the ring grows while it is read.
  const int n = ring.size();
  if ( n < 2 )
    return OrvGeometry();
  // The shifted copy is added backwards so that the outline does not cross over. The line (0,0)
  // (10,0) extruded by (0,2) gives (0,0) (10,0) (10,2) (0,2) (0,0).
  for ( int i = n - 1; i >= 0; --i )
    ring << OrvPoint( ring[i].x() + x, ring[i].y() + y );
  ring << ring.first();
  return fromPolygon( OrvPolygon() << ring );
}

OrvGeometry OrvGeometry::nearestPoint( const OrvGeometry &other ) const
{
  if ( !d->geometry || !other.constGet() )
    return OrvGeometry();
  OrvGeos engine( d->geometry );
  QString error;
  std::unique_ptr<OrvAbstractGeometryV2> line( engine.shortestLine( *other.constGet(), &error ) );
  if ( !line )
    OrvGeometryUtils::logEngineFailure( "nearestPoint", error );
  const OrvLineStringV2 *l = dynamic_cast<const OrvLineStringV2 *>( line.get() );
  // The shortest line runs from this geometry to the other, so its start is the wanted point. The
  // line itself is freed when the function ends.
  return l ? OrvGeometry( new OrvPointV2( l->startPoint() ) ) : OrvGeometry();
}

OrvGeometry OrvGeometry::shortestLine( const OrvGeometry &other ) const
{
  if ( !d->geometry || !other.constGet() )
    return OrvGeometry();
  OrvGeos engine( d->geometry );
  QString error;
  return byValue( engine.shortestLine( *other.constGet(), &error ), "shortestLine", error );
}

// Vertex numbers count every vertex in walking order.

bool OrvGeometry::vertexId( int nr, OrvVertexId &id ) const
{
  if ( !d->geometry || nr < 0 )
    return false;
  // A default id stands before the first vertex, and stepping on from there gives the numbering
  // from 0. The cost grows with nr, so loops over all vertices are better written with
  // nextVertex() directly. On failure id is left untouched.
  OrvVertexId v;
  OrvPointV2 p;
  int i = 0;
  while ( d->geometry->nextVertex( v, p ) )
  {
    if ( i++ == nr )
    {
      id = v;
      return true;
    }
  }
  return false;
}

bool OrvGeometry::vertexIdFromVertexNr( int nr, OrvVertexId &id ) const
{
  return vertexId( nr, id );
}

int OrvGeometry::vertexNrFromVertexId( OrvVertexId i ) const
{
  if ( !d->geometry )
    return -1;
  OrvVertexId v;
  OrvPointV2 p;
  int nr = 0;
  // The reverse of vertexId(), using the same walk so that the two numberings agree. An id the
  // geometry does not have gives -1.
  while ( d->geometry->nextVertex( v, p ) )
  {
    if ( v == i )
      return nr;
    ++nr;
  }
  return -1;
}

OrvPoint OrvGeometry::vertexAt( int atVertex ) const
{
  OrvVertexId id;
  if ( !vertexId( atVertex, id ) )
    return OrvPoint();
  const OrvPointV2 p = d->geometry->vertexAt( id );
  return OrvPoint( p.x(), p.y() );
}

OrvPoint OrvGeometry::closestVertex( const OrvPoint &point, int &atVertex, int &beforeVertex, int &afterVertex, double &sqrDist ) const
{
  // The outputs are set before the first return, so the caller finds -1 in them if there is no
  // geometry or no vertex.
  atVertex = beforeVertex = afterVertex = -1;
  sqrDist = -1;
  if ( !d->geometry )
    return OrvPoint();
  OrvVertexId v;
  OrvPointV2 p;
  int nr = 0;
  OrvPoint best;
  while ( d->geometry->nextVertex( v, p ) )
  {
    const double dist = p.distanceSquared( point.x(), point.y() );
    // The negative start value means that nothing has been found yet. On a tie the earlier vertex
    // stays, so for a closed ring the first vertex is reported and not the equal closing one.
    if ( sqrDist < 0 || dist < sqrDist )
    {
      sqrDist = dist;
      atVertex = nr;
      best = OrvPoint( p.x(), p.y() );
    }
    ++nr;
  }
  if ( atVertex >= 0 )
    adjacentVertices( atVertex, beforeVertex, afterVertex );
  return best;
}

double OrvGeometry::closestVertexWithContext( const OrvPoint &point, int &atVertex ) const
{
  int before, after;
  double dist;
  // The neighbours are looked up and discarded. The result is the squared distance, or -1 without
  // a vertex.
  closestVertex( point, atVertex, before, after, dist );
  return dist;
}

double OrvGeometry::closestSegmentWithContext( const OrvPoint &point, OrvPoint &minDistPoint, int &afterVertex, double *leftOf, double epsilon ) const
{
  afterVertex = -1;
  if ( !d->geometry )
    return -1;
  OrvPointV2 seg;
  OrvVertexId after;
  bool left = false;
  const double dist = d->geometry->closestSegment( OrvPointV2( point.x(), point.y() ), seg, after, &left, epsilon );
  // A negative distance means that no segment was found, as with points; minDistPoint and leftOf
  // then keep the caller's values, and afterVertex stays -1.
  if ( dist < 0 )
    return -1;
  minDistPoint = OrvPoint( seg.x(), seg.y() );
  afterVertex = vertexNrFromVertexId( after );
  // The side is given by its sign: -1 for left, 1 otherwise.
  if ( leftOf )
    *leftOf = left ? -1.0 : 1.0;
  return dist;
}

double OrvGeometry::sqrDistToVertexAt( OrvPoint &point, int atVertex ) const
{
  OrvVertexId id;
  if ( !vertexId( atVertex, id ) )
    return -1;
  return d->geometry->vertexAt( id ).distanceSquared( point.x(), point.y() );
}

double OrvGeometry::distanceToVertex( int vertex ) const
{
  OrvVertexId id;
  if ( !vertexId( vertex, id ) )
    return -1;
  OrvVertexId v;
  OrvPointV2 p, prev;
  double total = 0;
  bool havePrev = false;
  while ( d->geometry->nextVertex( v, p ) )
  {
    // Adds a segment only if both its ends lie in the vertex's own part and ring, so the distance
    // counts from the start of that ring and no jump between parts enters it. On (0,0) (3,4)
    // (3,10), vertex 2 gives 5 + 6 = 11 and vertex 0 gives 0.
    if ( havePrev && v.part == id.part && v.ring == id.ring )
      total += std::sqrt( prev.distanceSquared( p.x(), p.y() ) );
    else if ( v.part != id.part || v.ring != id.ring )
      havePrev = false;
    if ( v == id )
      return total;
    prev = p;
    havePrev = v.part == id.part && v.ring == id.ring;
  }
  return -1;
}

double OrvGeometry::angleAtVertex( int vertex ) const
{
  OrvVertexId id;
  if ( !vertexId( vertex, id ) )
    return 0.0;
  return d->geometry->vertexAngle( id );
}

void OrvGeometry::adjacentVertices( int atVertex, int &beforeVertex, int &afterVertex ) const
{
  beforeVertex = afterVertex = -1;
  OrvVertexId id;
  if ( !vertexId( atVertex, id ) )
    return;
  // Numbers run on through the whole geometry, but neighbours must lie in the same ring, so
  // position and count within the ring decide. The ends of an open line have -1 on their outer
  // side.
  const int count = d->geometry->vertexCount( id.part, id.ring );
  if ( id.vertex > 0 )
    beforeVertex = atVertex - 1;
  if ( id.vertex + 1 < count )
    afterVertex = atVertex + 1;
  // In a square of 5 vertices numbered 0 to 4, where 4 repeats 0, the vertex before 0 is 0 + 5 - 2
  // = 3 and the one after 4 is 4 - 5 + 2 = 1. Because atVertex is part of the sum, this holds for
  // later rings too.
  if ( d->geometry->dimension() == 2 && count > 1 )
  {
    // A ring's first and last vertices are one: step over the closing point.
    if ( id.vertex == 0 )
      beforeVertex = atVertex + count - 2;
    else if ( id.vertex == count - 1 )
      afterVertex = atVertex - count + 2;
  }
}

bool OrvGeometry::insertVertex( double x, double y, int beforeVertex )
{
  OrvVertexId id;
  // The number must name an existing vertex, so a point cannot be appended behind the last one
  // this way. Checking before detaching spares a copy if the number is wrong.
  if ( !vertexId( beforeVertex, id ) )
    return false;
  // The edit works on a private copy, and changed() afterwards drops the engines built on the old
  // shape. The id holds positions, not pointers, so it stays valid for the copy.
  detach();
  const bool ok = d->geometry->insertVertex( id, OrvPointV2( x, y ) );
  changed();
  return ok;
}

bool OrvGeometry::moveVertex( double x, double y, int atVertex )
{
  return moveVertex( OrvPointV2( x, y ), atVertex );
}

bool OrvGeometry::moveVertex( const OrvPointV2 &p, int atVertex )
{
  OrvVertexId id;
  if ( !vertexId( atVertex, id ) )
    return false;
  detach();
  const bool ok = d->geometry->moveVertex( id, p );
  changed();
  return ok;
}

bool OrvGeometry::deleteVertex( int atVertex )
{
  OrvVertexId id;
  if ( !vertexId( atVertex, id ) )
    return false;
  detach();
  const bool ok = d->geometry->deleteVertex( id );
  changed();
  return ok;
}

int OrvGeometry::addRing( const QList<OrvPoint> &ring )
{
  OrvLineStringV2 *line = lineFromPoints( ring.toVector() );
  // The cast selects the overload for curves, which stores clones of the ring. The line therefore
  // remains owned here and is deleted afterwards.
  const int res = addRing( static_cast<OrvCurveV2 *>( line ) );
  delete line;
  return res;
}

int OrvGeometry::addRing( OrvCurveV2 *ring )
{
  // 1 not a polygon, 2 ring not closed, 3 ring invalid, 4 ring crosses
  // existing rings, 5 ring not inside a polygon.
  if ( !ring )
    return 3;
  if ( !d.constData()->geometry || type() != Orvo::Polygon )
    return 1;
  // Four points are the least for a closed ring: three corners and the repeated first point.
  if ( !ring->isClosed() || ring->numPoints() < 4 )
    return 2;
  // The ring is wrapped as a polygon of its own, so that the engine checks it as an area and can
  // compare areas below.
  std::unique_ptr<OrvPolygonV2> ringPoly( new OrvPolygonV2() );
  ringPoly->setExteriorRing( ring->clone() );
  OrvGeos ringEngine( ringPoly.get() );
  if ( !ringEngine.isValid() )
    return 3;
  // Detaching comes before the polygons are collected, since their pointers must lead into this
  // value's own copy and not into one shared with others.
  detach();
  OrvAbstractGeometryV2 *g = d->geometry;
  QList<OrvCurvePolygonV2 *> polys;
  if ( OrvCurvePolygonV2 *p = dynamic_cast<OrvCurvePolygonV2 *>( g ) )
    polys << p;
  else if ( OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( g ) )
    for ( int i = 0; i < c->numGeometries(); ++i )
      if ( OrvCurvePolygonV2 *p = dynamic_cast<OrvCurvePolygonV2 *>( c->geometryN( i ) ) )
        polys << p;
  for ( OrvCurvePolygonV2 *p : polys )
  {
    // The shell is tested without its holes, so a ring lying in a hole still counts as inside the
    // polygon and is then reported as a clash with that hole (4), not as lying outside (5).
    std::unique_ptr<OrvPolygonV2> shell( new OrvPolygonV2() );
    if ( !p->exteriorRing() )
      continue;
    shell->setExteriorRing( p->exteriorRing()->clone() );
    OrvGeos shellEngine( shell.get() );
    if ( !shellEngine.contains( *ringPoly ) )
      continue;
    for ( int i = 0; i < p->numInteriorRings(); ++i )
    {
      std::unique_ptr<OrvPolygonV2> hole( new OrvPolygonV2() );
      hole->setExteriorRing( p->interiorRing( i )->clone() );
      // Touching a hole is an intersection as well, so a ring that shares just a boundary point
      // with one is refused.
      if ( ringEngine.intersects( *hole ) )
        return 4;
    }
    // The first polygon that contains the ring takes it. A clone is stored, as the caller keeps
    // ownership of ring.
    p->addInteriorRing( ring->clone() );
    changed();
    return 0;
  }
  return 5;
}

int OrvGeometry::addPart( const QList<OrvPoint> &points, Orvo::GeometryType geomType )
{
  QList<OrvPointV2> pts;
  convertPointList( points, pts );
  return addPart( pts, geomType );
}

int OrvGeometry::addPart( const QList<OrvPointV2> &points, Orvo::GeometryType geomType )
{
  // Without a stated type the part follows the geometry already there. For a value without
  // geometry, one point makes a point and any other number is treated as a line; a polygon has to
  // be asked for.
  if ( geomType == Orvo::UnknownGeometry )
    geomType = d.constData()->geometry ? type() : ( points.size() == 1 ? Orvo::Point : Orvo::Line );
  OrvAbstractGeometryV2 *part = nullptr;
  if ( geomType == Orvo::Point )
  {
    if ( points.size() != 1 )
      return 2;
    part = points.first().clone();
  }
  else if ( geomType == Orvo::Line )
  {
    if ( points.size() < 2 )
      return 2;
    OrvLineStringV2 *l = new OrvLineStringV2();
    l->setPoints( points );
    part = l;
  }
  else if ( geomType == Orvo::Polygon )
  {
    if ( points.size() < 3 )
      return 2;
    OrvLineStringV2 *l = new OrvLineStringV2();
    l->setPoints( points );
    // Closing the ring here lets callers pass just the corners, which is why three points are
    // enough.
    l->close();
    OrvPolygonV2 *poly = new OrvPolygonV2();
    poly->setExteriorRing( l );
    part = poly;
  }
  else
    return 2;
  return addPart( part, geomType );
}

int OrvGeometry::addPart( OrvAbstractGeometryV2 *part, Orvo::GeometryType geomType )
{
  // 0 success, 1 not a multi type, 2 part of the wrong type.
  if ( !part )
    return 2;
  // The part is taken over in every case: on the failing returns the guard deletes it, so callers
  // must not do so or use it again.
  std::unique_ptr<OrvAbstractGeometryV2> guard( part );
  if ( !d.constData()->geometry )
  {
    // A value without geometry has no type to compare with, so the part is checked against the
    // type asked for. The cast relies on both enumerations numbering points, lines and polygons
    // alike.
    if ( geomType != Orvo::UnknownGeometry && OrvWKBTypes::geometryType( part->wkbType() ) != static_cast<OrvWKBTypes::GeometryType>( geomType ) )
      return 2;
    OrvAbstractGeometryV2 *multi = OrvGeometryUtils::geometryForType( OrvWKBTypes::multiType( part->wkbType() ) );
    OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( multi );
    if ( !c || !c->addGeometry( part ) )
    {
      delete multi;
      return 2;
    }
    // The container owns the part from here on; without the release it would be deleted twice.
    guard.release();
    setGeometry( c );
    return 0;
  }
  if ( !isMultipart() && !convertToMultiType() )
    return 1;
  detach();
  OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( d->geometry );
  if ( !c )
    return 1;
  // A multi polygon holds straight polygons, so a curved one is converted first. The conversion
  // finishes before the guard is reset, which deletes the curved original, and part must then
  // follow to the new object.
  if ( OrvWKBTypes::flatType( c->wkbType() ) == OrvWKBTypes::MultiPolygon && dynamic_cast<OrvCurvePolygonV2 *>( part ) && !dynamic_cast<OrvPolygonV2 *>( part ) )
  {
    OrvPolygonV2 *poly = static_cast<OrvCurvePolygonV2 *>( part )->toPolygon();
    guard.reset( poly );
    part = poly;
  }
  if ( !c->addGeometry( part ) )
    return 2;
  guard.release();
  changed();
  return 0;
}

int OrvGeometry::addPart( const OrvGeometry &newPart )
{
  if ( !newPart.constGet() )
    return 2;
  // The other value keeps its geometry and a clone is added. As the clone is made first, a value
  // can even be passed to itself.
  return addPart( newPart.constGet()->clone() );
}

bool OrvGeometry::deleteRing( int ringNum, int partNum )
{
  // Ring 0 is the outline, which cannot be removed this way. Holes count from 1 here but from 0 in
  // the polygon, so ring 1 becomes interior ring 0 below.
  if ( ringNum < 1 || !d.constData()->geometry )
    return false;
  detach();
  OrvCurvePolygonV2 *p = dynamic_cast<OrvCurvePolygonV2 *>( d->geometry );
  if ( OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( d->geometry ) )
    p = dynamic_cast<OrvCurvePolygonV2 *>( c->geometryN( partNum ) );
  else if ( partNum != 0 )
    return false;
  if ( !p )
    return false;
  const bool ok = p->removeInteriorRing( ringNum - 1 );
  changed();
  return ok;
}

bool OrvGeometry::deletePart( int partNum )
{
  if ( !d.constData()->geometry )
    return false;
  OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( d.constData()->geometry );
  if ( !c )
  {
    // A single geometry is its own part 0, and deleting it leaves the value without geometry. A
    // collection that loses its last part, on the other hand, remains as an empty collection.
    if ( partNum != 0 )
      return false;
    setGeometry( nullptr );
    return true;
  }
  if ( partNum < 0 || partNum >= c->numGeometries() )
    return false;
  detach();
  const bool ok = static_cast<OrvGeometryCollectionV2 *>( d->geometry )->removeGeometry( partNum );
  changed();
  return ok;
}

int OrvGeometry::splitGeometry( const QList<OrvPoint> &splitLine, QList<OrvGeometry> &newGeometries, bool topological, QList<OrvPoint> &topologyTestPoints )
{
  if ( !d.constData()->geometry )
    return 1;
  std::unique_ptr<OrvLineStringV2> line( lineFromPoints( splitLine.toVector() ) );
  QList<OrvAbstractGeometryV2 *> pieces;
  QList<OrvPointV2> testPoints;
  int res;
  {
    // The inner block ends the engine's life before setGeometry() deletes the geometry it was
    // built on.
    OrvGeos engine( d.constData()->geometry );
    res = engine.splitGeometry( *line, pieces, topological, testPoints );
  }
  // Test points are appended for the caller even when the split did not succeed.
  for ( const OrvPointV2 &p : testPoints )
    topologyTestPoints << OrvPoint( p.x(), p.y() );
  if ( res != 0 || pieces.isEmpty() )
  {
    qDeleteAll( pieces );
    return res;
  }
  // The first piece stays in this value, the others are new geometries.
  OrvAbstractGeometryV2 *first = pieces.takeFirst();
  if ( isMultipart() )
  {
    // A multi value keeps its type, so the piece that stays is put into a new container of that
    // type.
    OrvAbstractGeometryV2 *multi = OrvGeometryUtils::geometryForType( d.constData()->geometry->wkbType() );
    if ( OrvGeometryCollectionV2 *c = dynamic_cast<OrvGeometryCollectionV2 *>( multi ) )
    {
      if ( !c->addGeometry( first ) )
        delete first;
      first = c;
    }
    else
      delete multi;
  }
  setGeometry( first );
  // The remaining pieces pass into new values that own them; entries already in newGeometries are
  // kept.
  for ( OrvAbstractGeometryV2 *p : pieces )
    newGeometries << OrvGeometry( p );
  return 0;
}

int OrvGeometry::reshapeGeometry( const QList<OrvPoint> &reshapeWithLine )
{
  if ( !d.constData()->geometry || reshapeWithLine.size() < 2 )
    return 1;
  std::unique_ptr<OrvLineStringV2> line( lineFromPoints( reshapeWithLine.toVector() ) );
  OrvAbstractGeometryV2 *res = nullptr;
  {
    OrvGeos engine( d.constData()->geometry );
    res = engine.reshape( *line );
  }
  if ( !res )
    return 1;
  // The engine may answer a single geometry for a multi value. It is wrapped again through a
  // temporary value, whose geometry is cloned because the temporary deletes its own.
  if ( isMultipart() && !dynamic_cast<OrvGeometryCollectionV2 *>( res ) )
  {
    OrvGeometry tmp( res );
    tmp.convertToMultiType();
    setGeometry( tmp.constGet()->clone() );
  }
  else
    setGeometry( res );
  return 0;
}

int OrvGeometry::makeDifference( const OrvGeometry *other )
{
  if ( !d.constData()->geometry || !other || !other->constGet() )
    return 1;
  OrvAbstractGeometryV2 *res = nullptr;
  {
    // The engine is gone before the result replaces the geometry it refers to. If there is no
    // result, the value stays as it was and 1 is returned.
    OrvGeos engine( d.constData()->geometry );
    res = engine.difference( *other->constGet() );
  }
  if ( !res )
    return 1;
  setGeometry( res );
  return 0;
}

int OrvGeometry::translate( double dx, double dy )
{
  return transform( QTransform::fromTranslate( dx, dy ) );
}

int OrvGeometry::rotate( double rotation, const OrvPoint &center )
{
  // Clockwise, in degrees, about center.
  QTransform t = QTransform::fromTranslate( center.x(), center.y() );
  // Qt applies the steps to a point in reverse order: move center to the origin, turn, move back.
  // The sign is negated because Qt's positive angles turn counterclockwise with y pointing up.
  // Rotating (11,10) by 90 about (10,10) goes through (1,0) and (0,-1) to (10,9).
  t.rotate( -rotation );
  t.translate( -center.x(), -center.y() );
  return transform( t );
}

int OrvGeometry::transform( const QTransform &t )
{
  if ( !d.constData()->geometry )
    return 1;
  // The same order as in the vertex edits: own copy, change in place, then drop the engines.
  // translate() and rotate() end here and so need none of these steps themselves.
  detach();
  d->geometry->transform( t );
  changed();
  return 0;
}

int OrvGeometry::transform( const OrvCoordinateTransform &ct )
{
  if ( !d.constData()->geometry )
    return 1;
  detach();
  d->geometry->transform( ct );
  changed();
  return 0;
}
