/*
 * Keeps a chain of owned curves in mCurves and presents it as one curve. Each member starts at the
 * point where the one before ends, and that shared point is stored in both but counted once.
 * Methods that take a vertex number use locate() to find the member and the index within it, then
 * pass the call on; closestSegment() goes the opposite way. Members have the Z and M dimension of
 * mWkbType, which the first member or the data read sets. Methods that change members in place
 * must call clearCache() afterwards, since values kept for the whole chain depend on them.
 */
#include "geometry/orvcompoundcurvev2.h"

#include <QPainter>
#include <limits>
#include <memory>

#include "geometry/orvcircularstringv2.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvlinestringv2.h"

using namespace OrvGeometryUtils;

OrvCompoundCurveV2::OrvCompoundCurveV2()
{
  mWkbType = OrvWKBTypes::CompoundCurve;
}

OrvCompoundCurveV2::OrvCompoundCurveV2( const OrvCompoundCurveV2 &curve )
  : OrvCurveV2( curve )
{
  // A member for which clonePart() gives null is left out, because the loops over mCurves use the
  // pointers without a check.
  for ( const OrvCurveV2 *c : curve.mCurves )
    if ( OrvCurveV2 *part = clonePart( c ) )
      mCurves << part;
}

OrvCompoundCurveV2 &OrvCompoundCurveV2::operator=( const OrvCompoundCurveV2 &curve )
{
  // Without this test, assigning a curve to itself would delete the members that are to be copied.
  if ( &curve != this )
  {
    OrvCurveV2::operator=( curve );  // clears the members through clear()
    qDeleteAll( mCurves );
    mCurves.clear();
    for ( const OrvCurveV2 *c : curve.mCurves )
      if ( OrvCurveV2 *part = clonePart( c ) )
        mCurves << part;
  }
  return *this;
}

OrvCompoundCurveV2::~OrvCompoundCurveV2()
{
  qDeleteAll( mCurves );
}

// Equal means the same type, dimension and members in the same order. Two chains with the same
// points but split differently are not equal, nor is a chain equal to a plain line string.
bool OrvCompoundCurveV2::operator==( const OrvCurveV2 &other ) const
{
  const OrvCompoundCurveV2 *o = dynamic_cast<const OrvCompoundCurveV2 *>( &other );
  if ( !o || o->wkbType() != wkbType() || o->nCurves() != nCurves() )
    return false;
  for ( int i = 0; i < mCurves.size(); ++i )
    if ( *mCurves.at( i ) != *o->mCurves.at( i ) )
      return false;
  return true;
}

const OrvCurveV2 *OrvCompoundCurveV2::curveAt( int i ) const
{
  return i >= 0 && i < mCurves.size() ? mCurves.at( i ) : nullptr;
}

// The first member sets the dimension of the chain and later ones are changed to fit it, so a 2D
// curve added to a chain with Z gets Z values. The caller must pass a curve that starts where the
// last member ends: this is not checked here, yet numPoints() and locate() count on it.
void OrvCompoundCurveV2::addCurve( OrvCurveV2 *c )
{
  if ( !c )
    return;
  if ( mCurves.isEmpty() )
    setZMTypeFromSubGeometry( c, OrvWKBTypes::CompoundCurve );
  // Members take the compound curve's dimension.
  if ( is3D() && !c->is3D() )
    c->addZValue();
  else if ( !is3D() && c->is3D() )
    c->dropZValue();
  if ( isMeasure() && !c->isMeasure() )
    c->addMValue();
  else if ( !isMeasure() && c->isMeasure() )
    c->dropMValue();
  mCurves << c;
  clearCache();
}

void OrvCompoundCurveV2::removeCurve( int i )
{
  if ( i < 0 || i >= mCurves.size() )
    return;
  delete mCurves.takeAt( i );
  clearCache();
}

// Extends the last member if it is a line string. After an arc, or in an empty chain, a new line
// string is started.
void OrvCompoundCurveV2::addVertex( const OrvPointV2 &pt )
{
  if ( mCurves.isEmpty() || mWkbType == OrvWKBTypes::Unknown )
    setZMTypeFromSubGeometry( &pt, OrvWKBTypes::CompoundCurve );
  OrvLineStringV2 *line = mCurves.isEmpty() ? nullptr : dynamic_cast<OrvLineStringV2 *>( mCurves.last() );
  if ( !line )
  {
    line = new OrvLineStringV2();
    // The new line repeats the end point of the member before it, so the chain stays connected:
    // after an arc ending at B, adding C gives the line B-C.
    if ( !mCurves.isEmpty() )
      line->addVertex( mCurves.last()->endPoint() );
    mCurves << line;
  }
  // The caller's point stays as it is; a copy takes the dimension of the chain.
  OrvPointV2 p( pt );
  p.convertTo( OrvWKBTypes::zmType( OrvWKBTypes::Point, is3D(), isMeasure() ) );
  line->addVertex( p );
  clearCache();
}

// Closes with a straight piece back to the start, also when the last member is an arc. An empty or
// already closed chain stays unchanged.
void OrvCompoundCurveV2::close()
{
  if ( numPoints() < 1 || isClosed() )
    return;
  addVertex( startPoint() );
}

OrvCompoundCurveV2 *OrvCompoundCurveV2::clone() const
{
  return new OrvCompoundCurveV2( *this );
}

// Also resets the type, so Z and M are gone and the next member added sets the dimension anew.
void OrvCompoundCurveV2::clear()
{
  qDeleteAll( mCurves );
  mCurves.clear();
  mWkbType = OrvWKBTypes::CompoundCurve;
  clearCache();
}

bool OrvCompoundCurveV2::hasCurvedSegments() const
{
  for ( const OrvCurveV2 *c : mCurves )
    if ( c->hasCurvedSegments() )
      return true;
  return false;
}

// Reads into an emptied curve, and a failure on the way empties it again, so no half-read chain
// remains. Only line strings and circular strings are accepted as members.
bool OrvCompoundCurveV2::fromWkb( OrvConstWkbPtr wkb )
{
  clear();
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::CompoundCurve )
      return false;
    mWkbType = type;
    const int n = wkb.readCount( 9 );
    if ( n > 0 )
      wkb.enterParts();
    for ( int i = 0; i < n; ++i )
    {
      const OrvWKBTypes::Type childType = wkb.readHeader();
      // The smart pointer frees the member if reading its points throws; it goes over to mCurves
      // only once complete.
      std::unique_ptr<OrvPointSequenceCurveV2> c;
      if ( OrvWKBTypes::flatType( childType ) == OrvWKBTypes::LineString )
        c.reset( new OrvLineStringV2() );
      else if ( OrvWKBTypes::flatType( childType ) == OrvWKBTypes::CircularString )
        c.reset( new OrvCircularStringV2() );
      else
      {
        clear();
        return false;
      }
      c->readPoints( wkb, childType );
      c->convertTo( childType );
      mCurves << c.release();
    }
    // A member may have its own dimension in its header. It is brought to that of the chain, which
    // the outer header gave.
    for ( OrvCurveV2 *c : mCurves )
      c->convertTo( OrvWKBTypes::zmType( c->wkbType(), is3D(), isMeasure() ) );
    // The chain can only be checked as a whole once all members are there; an empty text means
    // that no fault was found.
    const QString fault = compoundCurveFault( mCurves );
    if ( !fault.isEmpty() )
    {
      clear();
      return refuseReading( QStringLiteral( "WKB" ), fault );
    }
    return true;
  }
  catch ( const OrvWkbException & )
  {
    clear();
    return false;
  }
}

bool OrvCompoundCurveV2::fromWkt( const QString &wkt )
{
  clear();
  WktNode node;
  return parseWktOfType( wkt, QStringLiteral( "compoundcurve" ), node ) && fromWktNode( node );
}

// An empty node gives an empty curve that keeps its Z and M flags and counts as success. A node
// that lists coordinates directly is refused, as the members have to be curves of their own.
bool OrvCompoundCurveV2::fromWktNode( const WktNode &node )
{
  clear();
  bool hasZ, hasM;
  nodeDimension( node, hasZ, hasM );
  mWkbType = OrvWKBTypes::zmType( OrvWKBTypes::CompoundCurve, hasZ, hasM );
  if ( node.empty )
    return true;
  if ( node.coordinateList )
    return false;
  for ( const WktNode &child : node.children )
  {
    // The member gets the dimension of the whole chain before it is read, and only the two listed
    // types are let through.
    OrvCurveV2 *curve = curveFromWktNode( childWithDimension( child, hasZ, hasM ), { OrvWKBTypes::LineString, OrvWKBTypes::CircularString } );
    if ( !curve )
    {
      clear();
      return false;
    }
    mCurves << curve;
  }
  mWkbType = OrvWKBTypes::zmType( OrvWKBTypes::CompoundCurve, hasZ, hasM );
  const QString fault = compoundCurveFault( mCurves );
  if ( !fault.isEmpty() )
  {
    clear();
    return refuseReading( QStringLiteral( "WKT" ), fault );
  }
  return true;
}

// Copies the pointers, not the curves: the members stay owned by this object, and a change made
// through the list reaches them.
QVector<OrvAbstractGeometryV2 *> OrvCompoundCurveV2::parts() const
{
  return QVector<OrvAbstractGeometryV2 *>( mCurves.constBegin(), mCurves.constEnd() );
}

int OrvCompoundCurveV2::wkbSize() const
{
  return partsWkbSize( parts() );
}

QByteArray OrvCompoundCurveV2::asWkb() const
{
  return partsWkb( mWkbType, parts() );
}

QString OrvCompoundCurveV2::asWkt( int precision ) const
{
  QStringList texts;
  for ( const OrvCurveV2 *c : mCurves )
    texts << memberCurveWkt( c, precision );
  return partsWkt( wktTypeStr(), texts );
}

// Written as one line string, with the arcs broken into straight pieces at the default tolerance.
// asJSON() does the same.
QDomElement OrvCompoundCurveV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  std::unique_ptr<OrvLineStringV2> line( curveToLine() );
  return line->asGML2( doc, precision, ns );
}

QDomElement OrvCompoundCurveV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement curve = doc.createElementNS( ns, QStringLiteral( "Curve" ) );
  QDomElement segments = doc.createElementNS( ns, QStringLiteral( "segments" ) );
  // Arcs stay arcs here: each member becomes a segment of its own, in chain order. A shared end
  // point is therefore written twice, as the end of one segment and the start of the next.
  for ( const OrvCurveV2 *c : mCurves )
  {
    QList<OrvPointV2> pts;
    c->points( pts );
    const bool arc = dynamic_cast<const OrvCircularStringV2 *>( c );
    QDomElement seg = doc.createElementNS( ns, arc ? QStringLiteral( "ArcString" ) : QStringLiteral( "LineStringSegment" ) );
    seg.appendChild( gml3PosList( doc, ns, pts.toVector(), precision, is3D() ) );
    segments.appendChild( seg );
  }
  curve.appendChild( segments );
  return curve;
}

QString OrvCompoundCurveV2::asJSON( int precision ) const
{
  std::unique_ptr<OrvLineStringV2> line( curveToLine() );
  return line->asJSON( precision );
}

double OrvCompoundCurveV2::length() const
{
  return sumOverParts( parts(), &OrvAbstractGeometryV2::length );
}

OrvPointV2 OrvCompoundCurveV2::startPoint() const
{
  return mCurves.isEmpty() ? OrvPointV2() : mCurves.first()->startPoint();
}

OrvPointV2 OrvCompoundCurveV2::endPoint() const
{
  return mCurves.isEmpty() ? OrvPointV2() : mCurves.last()->endPoint();
}

// Appends the straight version of each member to one new line, which the caller owns. An empty
// chain gives an empty line, not null.
OrvLineStringV2 *OrvCompoundCurveV2::curveToLine( double tolerance, SegmentationToleranceType toleranceType ) const
{
  OrvLineStringV2 *line = new OrvLineStringV2();
  for ( const OrvCurveV2 *c : mCurves )
  {
    std::unique_ptr<OrvLineStringV2> part( c->curveToLine( tolerance, toleranceType ) );
    if ( part )
      line->append( part.get() );
  }
  line->convertTo( OrvWKBTypes::zmType( OrvWKBTypes::LineString, is3D(), isMeasure() ) );
  // Shared end points of consecutive members appear once.
  QList<OrvPointV2> pts;
  // Only neighbouring points are compared, by exact x and y, so a closed curve keeps its closing
  // point. Points that differ only in Z or M also count as equal, and the first of them is kept.
  line->points( pts );
  QList<OrvPointV2> unique;
  for ( const OrvPointV2 &p : pts )
    if ( unique.isEmpty() || !( unique.last().x() == p.x() && unique.last().y() == p.y() ) )
      unique << p;
  if ( unique.size() != pts.size() )
  {
    line->setPoints( unique );
    line->convertTo( OrvWKBTypes::zmType( OrvWKBTypes::LineString, is3D(), isMeasure() ) );
  }
  return line;
}

// Members with 3 and 4 points give 3 + 4 - 1 = 6. The qMax() keeps an empty chain at 0 instead of
// 1.
int OrvCompoundCurveV2::numPoints() const
{
  int n = 0;
  for ( const OrvCurveV2 *c : mCurves )
    n += c->numPoints();
  return n - qMax( 0, mCurves.size() - 1 );  // shared end points count once
}

void OrvCompoundCurveV2::points( QList<OrvPointV2> &pts ) const
{
  pts.clear();
  for ( const OrvCurveV2 *c : mCurves )
  {
    QList<OrvPointV2> p;
    c->points( p );
    // The first point of a later member is the last point already in the list. Dropping it keeps
    // the list in step with numPoints() and locate().
    if ( !pts.isEmpty() && !p.isEmpty() )
      p.removeFirst();
    pts << p;
  }
}

// Every member after the first counts without its first point. With members of 3 and 4 points,
// vertex 2 is index 2 of member 0, and vertex 3 is index 3 - 3 + 1 = 1 of member 1. A shared point
// is thus always found as the end of the earlier member. A false return leaves curve and index
// unset, so callers must test it first.
bool OrvCompoundCurveV2::locate( int vertex, int &curve, int &index ) const
{
  if ( vertex < 0 )
    return false;
  int offset = 0;
  for ( int i = 0; i < mCurves.size(); ++i )
  {
    const int n = mCurves.at( i )->numPoints();
    const int first = i == 0 ? 0 : 1;
    const int count = n - first;
    if ( vertex < offset + count )
    {
      curve = i;
      index = vertex - offset + first;
      return true;
    }
    offset += count;
  }
  return false;
}

void OrvCompoundCurveV2::transform( const QTransform &t )
{
  for ( OrvCurveV2 *c : mCurves )
    c->transform( t );
  clearCache();
}

void OrvCompoundCurveV2::addToPainterPath( QPainterPath &path ) const
{
  for ( const OrvCurveV2 *c : mCurves )
    c->addToPainterPath( path );
}

void OrvCompoundCurveV2::drawAsPolygon( QPainter &p ) const
{
  QPainterPath path;
  addToPainterPath( path );
  p.drawPath( path );
}

void OrvCompoundCurveV2::draw( QPainter &p ) const
{
  QPainterPath path;
  addToPainterPath( path );
  p.drawPath( path );
}

// For members after the first the index within the member is at least 1, so their first point,
// shared with the member before, is never the place of insertion.
bool OrvCompoundCurveV2::insertVertex( OrvVertexId position, const OrvPointV2 &vertex )
{
  int c, i;
  if ( !locate( position.vertex, c, i ) )
  {
    // The number just past the last vertex belongs to no member and means appending. An empty
    // chain refuses it.
    if ( position.vertex == numPoints() && !mCurves.isEmpty() )
    {
      addVertex( vertex );
      return true;
    }
    return false;
  }
  OrvVertexId sub( 0, 0, i, position.type );
  const bool ok = mCurves.at( c )->insertVertex( sub, vertex );
  clearCache();
  return ok;
}

// A shared point is stored twice, so both copies have to move or the chain would come apart.
// locate() names the end of the earlier member, and the start of the next one follows it.
bool OrvCompoundCurveV2::moveVertex( OrvVertexId position, const OrvPointV2 &newPos )
{
  int c, i;
  if ( !locate( position.vertex, c, i ) )
    return false;
  bool ok = mCurves.at( c )->moveVertex( OrvVertexId( 0, 0, i, position.type ), newPos );
  // A shared end point moves in both members.
  if ( i == mCurves.at( c )->numPoints() - 1 && c + 1 < mCurves.size() )
    ok &= mCurves.at( c + 1 )->moveVertex( OrvVertexId( 0, 0, 0, position.type ), newPos );
  if ( i == 0 && c > 0 )
    ok &= mCurves.at( c - 1 )->moveVertex( OrvVertexId( 0, 0, mCurves.at( c - 1 )->numPoints() - 1, position.type ), newPos );
  clearCache();
  return ok;
}

bool OrvCompoundCurveV2::deleteVertex( OrvVertexId position )
{
  int c, i;
  if ( !locate( position.vertex, c, i ) )
    return false;
  OrvCurveV2 *curve = mCurves.at( c );
  const bool ok = curve->deleteVertex( OrvVertexId( 0, 0, i, position.type ) );
  if ( curve->numPoints() < 2 )
    removeCurve( c );
  else if ( c + 1 < mCurves.size() && i >= curve->numPoints() )
  {
    // The shared end point went: join the next member to the new end.
    mCurves.at( c + 1 )->moveVertex( OrvVertexId( 0, 0, 0, OrvVertexId::SegmentVertex ), curve->endPoint() );
  }
  else if ( i == 0 && c > 0 )
    mCurves.at( c - 1 )->moveVertex( OrvVertexId( 0, 0, mCurves.at( c - 1 )->numPoints() - 1, OrvVertexId::SegmentVertex ), curve->startPoint() );
  clearCache();
  return ok;
}

// Both the order of the members and each member itself are turned round: A-B, B-C becomes C-B,
// B-A. The members already have the right dimension, so they go straight into the list.
OrvCompoundCurveV2 *OrvCompoundCurveV2::reversed() const
{
  OrvCompoundCurveV2 *r = new OrvCompoundCurveV2();
  r->mWkbType = mWkbType;
  for ( int i = mCurves.size() - 1; i >= 0; --i )
    r->mCurves << mCurves.at( i )->reversed();
  return r;
}

// When no member gives a segment, c stays -1 and vertexAfter is left as the caller had it.
double OrvCompoundCurveV2::closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const
{
  int c = -1;
  OrvVertexId va;
  const double best = closestPartSegment( parts(), pt, segmentPt, va, leftOf, epsilon, c );
  if ( c >= 0 )
  {
    // The member's numbering goes over to the whole curve, whose members
    // share their end points.
    int offset = 0;
    // This is the reverse of locate(). With members of 3 and 4 points, a hit in member 1 before
    // its vertex 1 gives 3 + 1 - 1 = 3, which locate() maps back to index 1 of member 1.
    for ( int i = 0; i < c; ++i )
      offset += mCurves.at( i )->numPoints() - ( i == 0 ? 0 : 1 );
    vertexAfter = OrvVertexId( 0, 0, offset + va.vertex - ( c == 0 ? 0 : 1 ), va.type );
  }
  return best;
}

bool OrvCompoundCurveV2::pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const
{
  int c, i;
  if ( !locate( node, c, i ) )
    return false;
  return mCurves.at( c )->pointAt( i, point, type );
}

// Each member adds its share to the same running sum; the caller sets the starting value.
void OrvCompoundCurveV2::sumUpArea( double &sum ) const
{
  for ( const OrvCurveV2 *c : mCurves )
    c->sumUpArea( sum );
}

double OrvCompoundCurveV2::vertexAngle( OrvVertexId vertex ) const
{
  int c, i;
  if ( !locate( vertex.vertex, c, i ) )
    return 0.0;
  return mCurves.at( c )->vertexAngle( OrvVertexId( 0, 0, i, vertex.type ) );
}

// This and the next three methods pass the member pointers to the shared changeDimension(), so the
// members themselves are changed and not copies.
bool OrvCompoundCurveV2::addZValue( double zValue )
{
  return changeDimension( AddZ, parts(), zValue );
}

bool OrvCompoundCurveV2::addMValue( double mValue )
{
  return changeDimension( AddM, parts(), mValue );
}

bool OrvCompoundCurveV2::dropZValue()
{
  return changeDimension( DropZ, parts() );
}

bool OrvCompoundCurveV2::dropMValue()
{
  return changeDimension( DropM, parts() );
}

OrvRectangle OrvCompoundCurveV2::calculateBoundingBox() const
{
  // A curve without members keeps this zero rectangle as its box.
  OrvRectangle box( 0, 0, 0, 0 );
  bool have = false;
  for ( const OrvCurveV2 *c : mCurves )
    box = combine( box, c->boundingBox(), have );
  return box;
}

void OrvCompoundCurveV2::transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d, bool transformZ )
{
  for ( OrvCurveV2 *c : mCurves )
    c->transform( ct, d, transformZ );
  // The members were changed directly, so what this curve has cached from their points no longer
  // holds.
  clearCache();
}
