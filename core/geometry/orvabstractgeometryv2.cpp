/*
 * Supplies the geometry behaviour that can be derived from a few virtual calls: walking
 * nextVertex() gives emptiness and the bounding box, and coordinateSequence() gives the vertex
 * count and the centroid. The shared state is the WKB type, whose z and m flags changeDimension()
 * alters together with those of the parts it is given, while convertTo() reaches a target type
 * through the virtual add and drop calls. A static hook, common to all geometries, reports the
 * destruction of those marked as wrapped.
 */
#include "geometry/orvabstractgeometryv2.h"

#include <limits>
#include <memory>

#include "geometry/orvcurvev2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvpointv2.h"

OrvAbstractGeometryV2::DestroyedHook OrvAbstractGeometryV2::sDestroyedHook = nullptr;

OrvAbstractGeometryV2::OrvAbstractGeometryV2() = default;

// The derived destructors have already run here, so the hook may use the pointer only to identify
// the object, not to call its virtual methods.
OrvAbstractGeometryV2::~OrvAbstractGeometryV2()
{
  if ( mWrapped && sDestroyedHook )
    sDestroyedHook( this );
}

void OrvAbstractGeometryV2::setDestroyedHook( DestroyedHook hook )
{
  sDestroyedHook = hook;
}

// Takes over the type alone. The wrapped mark and the parent keep their initial values, since a
// copy is a new object without a script handle or a holder.
OrvAbstractGeometryV2::OrvAbstractGeometryV2( const OrvAbstractGeometryV2 &geom )
  : mWkbType( geom.mWkbType )
{
}

OrvAbstractGeometryV2 &OrvAbstractGeometryV2::operator=( const OrvAbstractGeometryV2 &geom )
{
  // Without this test a self-assignment would clear its own source. The type is set after clear(),
  // so it stands whatever clear() does to it; the target keeps its own wrapped mark and parent.
  if ( &geom != this )
  {
    clear();
    mWkbType = geom.mWkbType;
  }
  return *this;
}

int OrvAbstractGeometryV2::nCoordinates() const
{
  int n = 0;
  const OrvCoordinateSequenceV2 seq = coordinateSequence();
  for ( const auto &part : seq )
    for ( const auto &ring : part )
      n += ring.size();
  return n;
}

QString OrvAbstractGeometryV2::wktTypeStr() const
{
  return OrvGeometryUtils::wktType( mWkbType );
}

bool OrvAbstractGeometryV2::isEmpty() const
{
  if ( mWkbType == OrvWKBTypes::Unknown )
    return true;
  OrvVertexId id;
  OrvPointV2 p;
  return !nextVertex( id, p );
}

OrvRectangle OrvAbstractGeometryV2::calculateBoundingBox() const
{
  // The limits start inverted, so the first vertex replaces all four of them.
  double xmin = std::numeric_limits<double>::max(), ymin = xmin;
  double xmax = -xmin, ymax = -ymin;
  OrvVertexId id;
  OrvPointV2 v;
  bool any = false;
  int guard = 0;
  // The guard ends the walk after 100000000 vertices even if a nextVertex() never reports the end.
  while ( nextVertex( id, v ) && guard++ < 100000000 )
  {
    any = true;
    xmin = qMin( xmin, v.x() );
    ymin = qMin( ymin, v.y() );
    xmax = qMax( xmax, v.x() );
    ymax = qMax( ymax, v.y() );
  }
  // Without a vertex the inverted starting limits would be returned.
  if ( !any )
    return OrvRectangle( 0, 0, 0, 0 );
  return OrvRectangle( xmin, ymin, xmax, ymax );
}

// Only the flat part of baseGeomType counts: a PolygonZ base with a measured 2D part gives
// PolygonM. A null part leaves the type as it is.
void OrvAbstractGeometryV2::setZMTypeFromSubGeometry( const OrvAbstractGeometryV2 *subgeom, OrvWKBTypes::Type baseGeomType )
{
  if ( !subgeom )
    return;
  mWkbType = OrvWKBTypes::zmType( OrvWKBTypes::flatType( baseGeomType ), subgeom->is3D(), subgeom->isMeasure() );
}

namespace
{
  // Area-weighted centroid of the rings of a segmentized surface, length
  // weighted of its lines, plain mean of its points: whichever highest
  // dimension is present.
  struct CentroidSum
  {
    // ax and ay hold centroid times area, so dividing by a gives the weighted mean; the length
    // sums work the same way.
    double ax = 0, ay = 0, a = 0;   // area
    double lx = 0, ly = 0, l = 0;   // length
    double px = 0, py = 0;
    int n = 0;                      // points
  };

  // Shoelace sums over a ring that must repeat its first point at the end. The square (0,0),
  // (2,0), (2,2), (0,2), (0,0) gives a = 4 and cx = 24, so x = 24 / (6 * 4) = 1. Turned clockwise,
  // both change sign and x stays 1.
  void addRing( const QList<OrvPointV2> &ring, CentroidSum &s, double sign )
  {
    double a = 0, cx = 0, cy = 0;
    for ( int i = 0; i + 1 < ring.size(); ++i )
    {
      const double x0 = ring[i].x(), y0 = ring[i].y(), x1 = ring[i + 1].x(), y1 = ring[i + 1].y();
      const double c = x0 * y1 - x1 * y0;
      a += c;
      cx += ( x0 + x1 ) * c;
      cy += ( y0 + y1 ) * c;
    }
    a /= 2.0;
    // Avoids a division by zero; such a ring still counts through its lines.
    if ( a == 0 )
      return;
    // Holes are subtracted whatever their orientation.
    const double w = sign * std::fabs( a );
    s.ax += cx / ( 6.0 * a ) * w;
    s.ay += cy / ( 6.0 * a ) * w;
    s.a += w;
  }

  void addLine( const QList<OrvPointV2> &line, CentroidSum &s )
  {
    for ( int i = 0; i + 1 < line.size(); ++i )
    {
      const double dx = line[i + 1].x() - line[i].x(), dy = line[i + 1].y() - line[i].y();
      const double len = std::sqrt( dx * dx + dy * dy );
      s.lx += ( line[i].x() + line[i + 1].x() ) / 2.0 * len;
      s.ly += ( line[i].y() + line[i + 1].y() ) / 2.0 * len;
      s.l += len;
    }
    for ( const OrvPointV2 &p : line )
    {
      s.px += p.x();
      s.py += p.y();
      ++s.n;
    }
  }

  void addGeometry( const OrvAbstractGeometryV2 *g, CentroidSum &s )
  {
    const OrvCoordinateSequenceV2 seq = g->coordinateSequence();
    const int dim = g->dimension();
    for ( const auto &part : seq )
    {
      for ( int r = 0; r < part.size(); ++r )
      {
        if ( dim == 2 )
          addRing( part[r], s, r == 0 ? 1.0 : -1.0 );
        // Surfaces add their lines and points too, so that centroid() has something to fall back
        // on when the area is zero.
        addLine( part[r], s );
      }
    }
  }
}

OrvPointV2 OrvAbstractGeometryV2::centroid() const
{
  CentroidSum s;
  if ( hasCurvedSegments() )
  {
    // Curves are first replaced by straight pieces of at most 0.1 degrees of arc (pi / 1800). The
    // result is a new object, hence the owning pointer.
    std::unique_ptr<OrvAbstractGeometryV2> seg( segmentize( M_PI / 1800, MaximumAngle ) );
    if ( seg )
      addGeometry( seg.get(), s );
  }
  else
    addGeometry( this, s );
  // A 4 by 4 square centred on (2,2) with a 2 by 2 hole centred on (1,1) gives (32 - 4) / (16 -
  // 4), about 2.33, for both x and y.
  if ( s.a != 0 )
    return OrvPointV2( s.ax / s.a, s.ay / s.a );
  if ( s.l > 0 )
    return OrvPointV2( s.lx / s.l, s.ly / s.l );
  if ( s.n > 0 )
    return OrvPointV2( s.px / s.n, s.py / s.n );
  return OrvPointV2();
}

// The base class has no curves to replace, so both arguments go unused; the caller owns the copy.
OrvAbstractGeometryV2 *OrvAbstractGeometryV2::segmentize( double, SegmentationToleranceType ) const
{
  return clone();
}

bool OrvAbstractGeometryV2::changeDimension( DimensionChange change, const QVector<OrvAbstractGeometryV2 *> &parts, double value )
{
  const bool adds = change == AddZ || change == AddM;
  const bool has = change == AddZ || change == DropZ ? is3D() : isMeasure();
  // True for adding what is there already and for dropping what is not, so the type and the parts
  // stay untouched in both cases.
  if ( has == adds )
    return false;
  switch ( change )
  {
    case AddZ:
      mWkbType = OrvWKBTypes::addZ( mWkbType );
      for ( OrvAbstractGeometryV2 *g : parts )
        g->addZValue( value );
      break;
    case AddM:
      // A 2.5D type has no measured form of its own: it becomes the ZM type.
      if ( mWkbType == OrvWKBTypes::to25D( OrvWKBTypes::flatType( mWkbType ) ) )
        mWkbType = OrvWKBTypes::zmType( OrvWKBTypes::flatType( mWkbType ), true, true );
      else
        mWkbType = OrvWKBTypes::addM( mWkbType );
      for ( OrvAbstractGeometryV2 *g : parts )
        g->addMValue( value );
      break;
    case DropZ:
      mWkbType = OrvWKBTypes::dropZ( mWkbType );
      for ( OrvAbstractGeometryV2 *g : parts )
        g->dropZValue();
      break;
    case DropM:
      mWkbType = OrvWKBTypes::dropM( mWkbType );
      for ( OrvAbstractGeometryV2 *g : parts )
        g->dropMValue();
      break;
  }
  clearCache();
  return true;
}

bool OrvAbstractGeometryV2::convertTo( OrvWKBTypes::Type type )
{
  if ( type == mWkbType )
    return true;
  // Only the z and m dimensions can change here; another kind of geometry is refused before
  // anything is touched.
  if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::flatType( mWkbType ) )
    return false;
  const bool needZ = OrvWKBTypes::hasZ( type );
  const bool needM = OrvWKBTypes::hasM( type );
  // Dropping an absent dimension changes nothing, so no test is needed, whereas adding is tested
  // first. LineString to LineStringZM adds z and then m, with their default values.
  if ( !needZ )
    dropZValue();
  else if ( !is3D() )
    addZValue();
  if ( !needM )
    dropMValue();
  else if ( !isMeasure() )
    addMValue();
  return true;
}

bool OrvVertexId::isValid( const OrvAbstractGeometryV2 *geom ) const
{
  if ( !geom )
    return false;
  // The order matters: the part is checked before it is used to ask for rings, and the ring before
  // it is used to ask for vertices. A negative vertex passes, as an id that names no vertex yet.
  return part >= 0 && part < geom->partCount() && ring < geom->ringCount( part )
         && ( vertex < 0 || vertex < geom->vertexCount( part, ring ) );
}
