/*
 * Holds a surface as one owned outer ring and a list of owned inner rings, each of them a curve
 * that may contain arcs. ringN() numbers them, outer ring first, and most methods loop over these
 * numbers or pass a vertex call to the ring that the id names. Reading, writing and dimension
 * changes share helpers with other geometries through rings(). The code also serves OrvPolygonV2,
 * told apart by a dynamic_cast where the type or the allowed rings differ. Vertex edits must keep
 * rings closed, with equal first and last points, and changes to rings must be followed by
 * clearCache().
 */
#include "geometry/orvcurvepolygonv2.h"

#include <QPainter>
#include <limits>
#include <memory>

#include "geometry/orvcircularstringv2.h"
#include "geometry/orvcompoundcurvev2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"
#include "geometry/orvpolygonv2.h"

using namespace OrvGeometryUtils;

OrvCurvePolygonV2::OrvCurvePolygonV2()
{
  mWkbType = OrvWKBTypes::CurvePolygon;
}

OrvCurvePolygonV2::OrvCurvePolygonV2( const OrvCurvePolygonV2 &p )
  : OrvSurfaceV2( p )
{
  copyRings( p );
}

OrvCurvePolygonV2 &OrvCurvePolygonV2::operator=( const OrvCurvePolygonV2 &p )
{
  // The old rings are deleted before the copy is made, so assigning a polygon to itself would
  // destroy its own source.
  if ( &p != this )
  {
    OrvSurfaceV2::operator=( p );
    delete mExteriorRing;
    mExteriorRing = nullptr;
    qDeleteAll( mInteriorRings );
    mInteriorRings.clear();
    copyRings( p );
  }
  return *this;
}

// Overwrites mExteriorRing and appends to mInteriorRings, so the target must hold no rings when
// this is called; operator= deletes them first.
void OrvCurvePolygonV2::copyRings( const OrvCurvePolygonV2 &p )
{
  mExteriorRing = clonePart( p.mExteriorRing );
  // Holes without their shell make no polygon.
  if ( p.mExteriorRing && !mExteriorRing )
    return;
  for ( const OrvCurveV2 *r : p.mInteriorRings )
    if ( OrvCurveV2 *ring = clonePart( r ) )
      mInteriorRings << ring;
}

OrvCurvePolygonV2::~OrvCurvePolygonV2()
{
  delete mExteriorRing;
  qDeleteAll( mInteriorRings );
}

// Rings are compared by position, so the same holes in another order make the polygons unequal.
bool OrvCurvePolygonV2::operator==( const OrvCurvePolygonV2 &other ) const
{
  if ( wkbType() != other.wkbType() || ringCount() != other.ringCount() )
    return false;
  for ( int r = 0; r < ringCount(); ++r )
  {
    const OrvCurveV2 *a = ringN( r ), *b = other.ringN( r );
    if ( !a || !b || *a != *b )
      return false;
  }
  return true;
}

// Number 0 is the outer ring and the holes follow from 1: with two holes, ringN( 2 ) is
// mInteriorRings.at( 1 ). Without an outer ring the holes start at 0. An unknown number gives
// null, which nextVertex() uses to find its end. The ring stays owned by the polygon.
OrvCurveV2 *OrvCurvePolygonV2::ringN( int r ) const
{
  if ( r < 0 )
    return nullptr;
  if ( mExteriorRing )
  {
    if ( r == 0 )
      return mExteriorRing;
    --r;
  }
  return r < mInteriorRings.size() ? mInteriorRings.at( r ) : nullptr;
}

OrvCurvePolygonV2 *OrvCurvePolygonV2::clone() const
{
  return new OrvCurvePolygonV2( *this );
}

void OrvCurvePolygonV2::clear()
{
  delete mExteriorRing;
  mExteriorRing = nullptr;
  qDeleteAll( mInteriorRings );
  mInteriorRings.clear();
  // The flat type follows the class of the object, so that an emptied OrvPolygonV2 does not turn
  // into a curve polygon. Z and M are dropped.
  mWkbType = dynamic_cast<const OrvPolygonV2 *>( this ) ? OrvWKBTypes::Polygon : OrvWKBTypes::CurvePolygon;
  clearCache();
}

// Built from clones, so the result does not depend on the life of this polygon. Null without an
// outer ring.
OrvAbstractGeometryV2 *OrvCurvePolygonV2::boundary() const
{
  if ( !mExteriorRing )
    return nullptr;
  QVector<OrvAbstractGeometryV2 *> rings;
  rings.reserve( 1 + mInteriorRings.size() );
  rings << mExteriorRing->clone();
  for ( const OrvCurveV2 *r : mInteriorRings )
    rings << r->clone();
  return boundaryOfRings( rings );
}

namespace
{
  //! The ring at the cursor, as readRing() keeps it; null when refused (logged).
  OrvCurveV2 *readRingPart( OrvConstWkbPtr &wkb )
  {
    std::unique_ptr<OrvAbstractGeometryV2> part( readPart( wkb ) );
    if ( !part )
      throw OrvWkbException( QStringLiteral( "invalid ring" ) );
    OrvCurveV2 *ring = dynamic_cast<OrvCurveV2 *>( part.get() );
    // The part is still held by the smart pointer here, so throwing frees it.
    if ( !ring )
      throw OrvWkbException( QStringLiteral( "a curve polygon ring must be a curve" ) );
    part.release();
    QString reason;
    ring = readRing( ring, false, reason );
    // A refused ring is reported by a null return, while malformed data throws. fromWkb() has to
    // handle both, and empties the polygon in either case.
    if ( !ring )
      refuseReading( QStringLiteral( "WKB" ), reason );
    return ring;
  }
}

// The first ring read becomes the outer one and the rest become holes. A wrong type returns false
// with the polygon already emptied.
bool OrvCurvePolygonV2::fromWkb( OrvConstWkbPtr wkb )
{
  clear();
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::CurvePolygon )
      return false;
    mWkbType = type;
    const int n = wkb.readCount( 9 );
    if ( n > 0 )
      wkb.enterParts();
    for ( int i = 0; i < n; ++i )
    {
      OrvCurveV2 *ring = readRingPart( wkb );
      if ( !ring )
      {
        clear();
        return false;
      }
      if ( i == 0 )
        mExteriorRing = ring;
      else
        mInteriorRings << ring;
    }
    return true;
  }
  catch ( const OrvWkbException & )
  {
    clear();
    return false;
  }
}

bool OrvCurvePolygonV2::fromWkt( const QString &wkt )
{
  clear();
  WktNode node;
  // geometryType() is virtual, so a subclass with its own type name is matched against that name.
  return parseWktOfType( wkt, geometryType().toLower(), node ) && fromWktNode( node );
}

// An empty node is a valid empty polygon that keeps its Z and M flags. Rings go into the members
// one by one as they pass, so a bad ring has to empty the polygon again before returning.
bool OrvCurvePolygonV2::fromWktNode( const WktNode &node )
{
  clear();
  const bool isPolygon = dynamic_cast<OrvPolygonV2 *>( this );
  bool hasZ, hasM;
  nodeDimension( node, hasZ, hasM );
  mWkbType = OrvWKBTypes::zmType( isPolygon ? OrvWKBTypes::Polygon : OrvWKBTypes::CurvePolygon, hasZ, hasM );
  if ( node.empty )
    return true;
  if ( node.coordinateList )
    return false;
  // An OrvPolygonV2 takes line strings only; a curve polygon also takes arcs and compound curves
  // as rings.
  QVector<OrvWKBTypes::Type> ringTypes { OrvWKBTypes::LineString };
  if ( !isPolygon )
    ringTypes << OrvWKBTypes::CircularString << OrvWKBTypes::CompoundCurve;
  for ( const WktNode &child : node.children )
  {
    OrvCurveV2 *ring = curveFromWktNode( childWithDimension( child, hasZ, hasM ), ringTypes );
    if ( !ring )
    {
      clear();
      return false;
    }
    QString reason;
    // readRing() may give back another pointer than it was passed, or null with a reason, so only
    // its result may be used from here on.
    ring = readRing( ring, node.triangle, reason );
    if ( !ring )
    {
      clear();
      return refuseReading( QStringLiteral( "WKT" ), reason );
    }
    if ( !mExteriorRing )
      mExteriorRing = ring;
    else
      mInteriorRings << ring;
  }
  mWkbType = OrvWKBTypes::zmType( isPolygon ? OrvWKBTypes::Polygon : OrvWKBTypes::CurvePolygon, hasZ, hasM );
  return true;
}

// Lists the pointers in ringN() order without passing on ownership. The order matters to
// closestSegment(), which uses a position in this list as the ring number.
QVector<OrvAbstractGeometryV2 *> OrvCurvePolygonV2::rings() const
{
  QVector<OrvAbstractGeometryV2 *> all;
  for ( int r = 0; r < ringCount(); ++r )
    all << ringN( r );
  return all;
}

int OrvCurvePolygonV2::wkbSize() const
{
  return partsWkbSize( rings() );
}

QByteArray OrvCurvePolygonV2::asWkb() const
{
  return partsWkb( mWkbType, rings() );
}

QString OrvCurvePolygonV2::asWkt( int precision ) const
{
  QStringList texts;
  // Without an outer ring no ring is written at all, not even holes.
  if ( mExteriorRing )
  {
    for ( int r = 0; r < ringCount(); ++r )
      texts << memberCurveWkt( ringN( r ), precision );
  }
  return partsWkt( wktTypeStr(), texts );
}

QDomElement OrvCurvePolygonV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement poly = doc.createElementNS( ns, QStringLiteral( "Polygon" ) );
  for ( int r = 0; r < ringCount(); ++r )
  {
    QDomElement boundary = doc.createElementNS( ns, r == 0 ? QStringLiteral( "outerBoundaryIs" ) : QStringLiteral( "innerBoundaryIs" ) );
    QDomElement ring = doc.createElementNS( ns, QStringLiteral( "LinearRing" ) );
    // A LinearRing holds straight edges only, so arcs are broken into pieces at the default
    // tolerance. The temporary line is freed after each ring.
    std::unique_ptr<OrvLineStringV2> line( ringN( r )->curveToLine() );
    ring.appendChild( gml2Coordinates( doc, ns, line->pointVector(), precision ) );
    boundary.appendChild( ring );
    poly.appendChild( boundary );
  }
  return poly;
}

QDomElement OrvCurvePolygonV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement poly = doc.createElementNS( ns, QStringLiteral( "Polygon" ) );
  for ( int r = 0; r < ringCount(); ++r )
  {
    QDomElement boundary = doc.createElementNS( ns, r == 0 ? QStringLiteral( "exterior" ) : QStringLiteral( "interior" ) );
    const OrvCurveV2 *curve = ringN( r );
    // A plain line string can be written as a LinearRing. Other curves need a Ring with a
    // curveMember, which keeps their arcs as arcs.
    if ( dynamic_cast<const OrvLineStringV2 *>( curve ) )
    {
      QDomElement ring = doc.createElementNS( ns, QStringLiteral( "LinearRing" ) );
      ring.appendChild( gml3PosList( doc, ns, static_cast<const OrvLineStringV2 *>( curve )->pointVector(), precision, is3D() ) );
      boundary.appendChild( ring );
    }
    else
    {
      QDomElement ring = doc.createElementNS( ns, QStringLiteral( "Ring" ) );
      QDomElement member = doc.createElementNS( ns, QStringLiteral( "curveMember" ) );
      member.appendChild( curve->asGML3( doc, precision, ns ) );
      ring.appendChild( member );
      boundary.appendChild( ring );
    }
    poly.appendChild( boundary );
  }
  return poly;
}

QString OrvCurvePolygonV2::asJSON( int precision ) const
{
  QStringList rings;
  for ( int r = 0; r < ringCount(); ++r )
  {
    // GeoJSON has no arcs, so each ring is written as straight pieces and the type is a plain
    // Polygon.
    std::unique_ptr<OrvLineStringV2> line( ringN( r )->curveToLine() );
    rings << jsonPoints( line->pointVector(), precision );
  }
  return QStringLiteral( "{\"type\": \"Polygon\", \"coordinates\": [%1]}" ).arg( rings.join( QStringLiteral( ", " ) ) );
}

double OrvCurvePolygonV2::area() const
{
  if ( !mExteriorRing )
    return 0.0;
  double total = 0.0;
  double a = 0.0;
  mExteriorRing->sumUpArea( a );
  // The sum of a ring is positive or negative depending on its direction, hence the absolute
  // values. An outer square of 10 by 10 with a hole of 2 by 2 gives 100 - 4 = 96 whichever way
  // either runs. The sum must start from zero for each ring, because sumUpArea() adds to it.
  total += std::fabs( a );
  for ( const OrvCurveV2 *r : mInteriorRings )
  {
    a = 0.0;
    r->sumUpArea( a );
    total -= std::fabs( a );
  }
  return total;
}

// Counts the lengths of the holes as well as that of the outer ring.
double OrvCurvePolygonV2::perimeter() const
{
  return sumOverParts( rings(), &OrvAbstractGeometryV2::length );
}

OrvPolygonV2 *OrvCurvePolygonV2::surfaceToPolygon() const
{
  return toPolygon();
}

// Gives a new polygon of straight edges that the caller owns. Without an outer ring it is empty,
// even if there are holes.
OrvPolygonV2 *OrvCurvePolygonV2::toPolygon( double tolerance, SegmentationToleranceType toleranceType ) const
{
  OrvPolygonV2 *poly = new OrvPolygonV2();
  if ( mExteriorRing )
  {
    // The outer ring goes first because it sets the dimension to which the holes are then
    // converted.
    poly->setExteriorRing( mExteriorRing->curveToLine( tolerance, toleranceType ) );
    for ( const OrvCurveV2 *r : mInteriorRings )
      poly->addInteriorRing( r->curveToLine( tolerance, toleranceType ) );
  }
  return poly;
}

OrvAbstractGeometryV2 *OrvCurvePolygonV2::segmentize( double tolerance, SegmentationToleranceType toleranceType ) const
{
  return toPolygon( tolerance, toleranceType );
}

bool OrvCurvePolygonV2::hasCurvedSegments() const
{
  for ( int r = 0; r < ringCount(); ++r )
    if ( ringN( r )->hasCurvedSegments() )
      return true;
  return false;
}

const OrvCurveV2 *OrvCurvePolygonV2::interiorRing( int i ) const
{
  return i >= 0 && i < mInteriorRings.size() ? mInteriorRings.at( i ) : nullptr;
}

// Takes ownership of the ring and deletes the one before. The new ring decides the dimension of
// the whole polygon, so holes already present are converted to it. Null removes the outer ring but
// leaves the type and the holes.
void OrvCurvePolygonV2::setExteriorRing( OrvCurveV2 *ring )
{
  // Setting the ring already held must do nothing, or it would be deleted and then kept.
  if ( ring == mExteriorRing )
    return;
  delete mExteriorRing;
  mExteriorRing = ring;
  if ( ring )
  {
    const bool isPolygon = dynamic_cast<OrvPolygonV2 *>( this );
    setZMTypeFromSubGeometry( ring, isPolygon ? OrvWKBTypes::Polygon : OrvWKBTypes::CurvePolygon );
    for ( OrvCurveV2 *r : mInteriorRings )
      r->convertTo( OrvWKBTypes::zmType( r->wkbType(), is3D(), isMeasure() ) );
  }
  clearCache();
}

void OrvCurvePolygonV2::takeRings( OrvCurveV2 *exterior, const QList<OrvCurveV2 *> &interiors )
{
  // Meant for a polygon without rings: old ones would be overwritten and never deleted. Unlike
  // addInteriorRing(), this converts nothing, so the holes must already have the dimension of the
  // outer ring.
  Q_ASSERT( !mExteriorRing && mInteriorRings.isEmpty() && exterior );
  mExteriorRing = exterior;
  mInteriorRings = interiors;
  setZMTypeFromSubGeometry( exterior, OrvWKBTypes::flatType( mWkbType ) );
  clearCache();
}

// The old holes are deleted before the list is used, so it must not contain any of them. Null
// entries are skipped.
void OrvCurvePolygonV2::setInteriorRings( const QList<OrvCurveV2 *> &rings )
{
  qDeleteAll( mInteriorRings );
  mInteriorRings.clear();
  for ( OrvCurveV2 *r : rings )
    if ( r )
      addInteriorRing( r );
  clearCache();
}

void OrvCurvePolygonV2::addInteriorRing( OrvCurveV2 *ring )
{
  // A ring held twice would be deleted twice, so one that the polygon already has is ignored.
  if ( !ring || ring == mExteriorRing || mInteriorRings.contains( ring ) )
    return;
  ring->convertTo( OrvWKBTypes::zmType( ring->wkbType(), is3D(), isMeasure() ) );
  mInteriorRings << ring;
  clearCache();
}

// Here nr counts holes from 0, one less than the ringN() number when there is an outer ring.
bool OrvCurvePolygonV2::removeInteriorRing( int nr )
{
  if ( nr < 0 || nr >= mInteriorRings.size() )
    return false;
  delete mInteriorRings.takeAt( nr );
  clearCache();
  return true;
}

void OrvCurvePolygonV2::transform( const QTransform &t )
{
  for ( int r = 0; r < ringCount(); ++r )
    ringN( r )->transform( t );
  clearCache();
}

void OrvCurvePolygonV2::draw( QPainter &p ) const
{
  if ( !mExteriorRing )
    return;
  QPainterPath path;
  mExteriorRing->addToPainterPath( path );
  path.closeSubpath();
  // All rings end up in one path. QPainterPath fills by the odd-even rule by default, so the area
  // inside both the outer ring and a hole stays unpainted. Each ring is closed before the next is
  // added.
  for ( const OrvCurveV2 *r : mInteriorRings )
  {
    QPainterPath hole;
    r->addToPainterPath( hole );
    hole.closeSubpath();
    path.addPath( hole );
  }
  p.drawPath( path );
}

// Steps through the vertices ring by ring. The caller starts with a default or negative id and
// passes the same id back each time, since it carries the position; false means that the end is
// reached.
bool OrvCurvePolygonV2::nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const
{
  if ( !mExteriorRing )
    return false;
  if ( id.part < 0 || id.ring < 0 )
  {
    id.part = 0;
    id.ring = 0;
    id.vertex = -1;
  }
  while ( true )
  {
    const OrvCurveV2 *ring = ringN( id.ring );
    if ( !ring )
      return false;
    OrvVertexId sub( 0, 0, id.vertex, id.type );
    if ( ring->nextVertex( sub, vertex ) )
    {
      id.vertex = sub.vertex;
      id.type = sub.type;
      return true;
    }
    // This ring has no more vertices. Starting the next one at -1 makes its first vertex the next
    // result, and rings without points are passed over by the same loop.
    ++id.ring;
    id.vertex = -1;
  }
}

OrvCoordinateSequenceV2 OrvCurvePolygonV2::coordinateSequence() const
{
  // The result is a single part with one point list per ring. It goes through the cache, which is
  // why changes to the rings must be followed by clearCache().
  return mCache.coordinateSequence( [this] {
    QList<QList<OrvPointV2>> rings;
    for ( int r = 0; r < ringCount(); ++r )
    {
      QList<OrvPointV2> pts;
      ringN( r )->points( pts );
      rings << pts;
    }
    OrvCoordinateSequenceV2 seq;
    seq << rings;
    return seq;
  } );
}

int OrvCurvePolygonV2::nCoordinates() const
{
  int n = 0;
  for ( int r = 0; r < ringCount(); ++r )
    n += ringN( r )->nCoordinates();
  return n;
}

// A ring number that does not exist gives a default point, not an error.
OrvPointV2 OrvCurvePolygonV2::vertexAt( OrvVertexId id ) const
{
  const OrvCurveV2 *ring = ringN( id.ring );
  if ( !ring )
    return OrvPointV2();
  return ring->vertexAt( OrvVertexId( 0, 0, id.vertex, id.type ) );
}

double OrvCurvePolygonV2::closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const
{
  int r = -1;
  OrvVertexId va;
  const double best = closestPartSegment( rings(), pt, segmentPt, va, leftOf, epsilon, r );
  // The vertex number needs no conversion, since each ring numbers its own vertices. If no ring
  // gives a segment, vertexAfter stays as it was.
  if ( r >= 0 )
    vertexAfter = OrvVertexId( 0, r, va.vertex, va.type );
  return best;
}

bool OrvCurvePolygonV2::insertVertex( OrvVertexId position, const OrvPointV2 &vertex )
{
  OrvCurveV2 *ring = ringN( position.ring );
  if ( !ring )
    return false;
  const int n = ring->numPoints();
  bool ok = ring->insertVertex( OrvVertexId( 0, 0, position.vertex, position.type ), vertex );
  // Inserting before the first point of a closed ring moves its closing point too.
  if ( ok && position.vertex == 0 && n > 0 )
    ring->moveVertex( OrvVertexId( 0, 0, ring->numPoints() - 1, OrvVertexId::SegmentVertex ), vertex );
  clearCache();
  return ok;
}

bool OrvCurvePolygonV2::moveVertex( OrvVertexId position, const OrvPointV2 &newPos )
{
  OrvCurveV2 *ring = ringN( position.ring );
  if ( !ring )
    return false;
  const int n = ring->numPoints();
  // The range is checked against the ring first, so that the test for its last point below works
  // on a valid number.
  if ( position.vertex < 0 || position.vertex >= n )
    return false;
  bool ok = ring->moveVertex( OrvVertexId( 0, 0, position.vertex, position.type ), newPos );
  // The first and last points of a ring are one vertex.
  if ( position.vertex == 0 )
    ring->moveVertex( OrvVertexId( 0, 0, n - 1, position.type ), newPos );
  else if ( position.vertex == n - 1 )
    ring->moveVertex( OrvVertexId( 0, 0, 0, position.type ), newPos );
  clearCache();
  return ok;
}

// Removes one corner and keeps the ring closed. When too few points would remain, the whole ring
// is removed, and with the outer ring its holes go too.
bool OrvCurvePolygonV2::deleteVertex( OrvVertexId position )
{
  OrvCurveV2 *ring = ringN( position.ring );
  if ( !ring )
    return false;
  const int n = ring->numPoints();
  // This has to come before the test for short rings, or a wrong number would remove a whole ring.
  if ( position.vertex < 0 || position.vertex >= n )
    return false;
  // A triangle has 4 stored points, as the first is repeated at the end. Taking one corner away
  // would leave only two.
  if ( n <= 4 )
  {
    // Too few points for a ring: the ring goes.
    if ( ring == mExteriorRing )
      clear();
    else
      removeInteriorRing( mInteriorRings.indexOf( ring ) );
    clearCache();
    return true;
  }
  bool ok = ring->deleteVertex( OrvVertexId( 0, 0, position.vertex, position.type ) );
  if ( ok && ( position.vertex == 0 || position.vertex == n - 1 ) )
  {
    // Keep the ring closed.
    const int m = ring->numPoints();
    // In A B C D A, deleting vertex 0 leaves B C D A, and the last point moves to B. Deleting the
    // last vertex leaves A B C D, and the first point moves to D. Both ways corner A is gone and
    // the ring is closed.
    if ( position.vertex == 0 )
      ring->moveVertex( OrvVertexId( 0, 0, m - 1, OrvVertexId::SegmentVertex ), ring->startPoint() );
    else
      ring->moveVertex( OrvVertexId( 0, 0, 0, OrvVertexId::SegmentVertex ), ring->endPoint() );
  }
  clearCache();
  return ok;
}

double OrvCurvePolygonV2::vertexAngle( OrvVertexId vertex ) const
{
  const OrvCurveV2 *ring = ringN( vertex.ring );
  if ( !ring )
    return 0.0;
  return ring->vertexAngle( OrvVertexId( 0, 0, vertex.vertex, vertex.type ) );
}

// The part number is ignored, since a polygon is a single part; an unknown ring has 0 vertices.
int OrvCurvePolygonV2::vertexCount( int, int ring ) const
{
  const OrvCurveV2 *r = ringN( ring );
  return r ? r->vertexCount() : 0;
}

// As with the other three dimension methods, rings() passes the stored pointers, so the outer ring
// and the holes are changed in place.
bool OrvCurvePolygonV2::addZValue( double zValue )
{
  return changeDimension( AddZ, rings(), zValue );
}

bool OrvCurvePolygonV2::addMValue( double mValue )
{
  return changeDimension( AddM, rings(), mValue );
}

bool OrvCurvePolygonV2::dropZValue()
{
  return changeDimension( DropZ, rings() );
}

bool OrvCurvePolygonV2::dropMValue()
{
  return changeDimension( DropM, rings() );
}

OrvRectangle OrvCurvePolygonV2::calculateBoundingBox() const
{
  if ( !mExteriorRing )
    return OrvRectangle( 0, 0, 0, 0 );
  // Holes lie within the outer ring, so its box covers them.
  return mExteriorRing->boundingBox();
}

void OrvCurvePolygonV2::transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d, bool transformZ )
{
  for ( int r = 0; r < ringCount(); ++r )
    ringN( r )->transform( ct, d, transformZ );
  // The rings were transformed directly, so the box and coordinates cached for the polygon are out
  // of date.
  clearCache();
}
