/*
 * Implements a line of straight segments whose vertices lie in parallel arrays: x and y for each
 * vertex, z and m read only where the line has those dimensions. Editing, measuring, drawing and
 * export all work on these arrays, either directly or through point helpers inherited from the
 * base class. An empty line takes its Z and M dimensions from the first point or line added, and
 * later additions are fitted to them. Methods that set, add or remove points call clearCache()
 * afterwards, so that results kept for the old points are not reused.
 */
#include "geometry/orvlinestringv2.h"

#include <QPainter>
#include <limits>

#include "geometry/orvcircularstringv2.h"
#include "geometry/orvcompoundcurvev2.h"
#include "geometry/orvgeometryutils.h"

using namespace OrvGeometryUtils;

OrvLineStringV2::OrvLineStringV2()
  : OrvPointSequenceCurveV2( OrvWKBTypes::LineString )
{
}

bool OrvLineStringV2::operator==( const OrvCurveV2 &other ) const
{
  const OrvLineStringV2 *o = dynamic_cast<const OrvLineStringV2 *>( &other );
  // The type must match exactly, Z and M included, so the loop below can index the other line's mZ
  // and mM whenever this line has them.
  if ( !o || o->wkbType() != wkbType() || o->numPoints() != numPoints() )
    return false;
  for ( int i = 0; i < mX.size(); ++i )
  {
    // qFuzzyCompare() is relative and hardly ever matches against zero, hence the shift by 1: 0
    // and 1e-13 differ unshifted, but 1 and 1 + 1e-13 compare equal.
    if ( !qFuzzyCompare( mX[i] + 1, o->mX[i] + 1 ) || !qFuzzyCompare( mY[i] + 1, o->mY[i] + 1 ) )
      return false;
    if ( is3D() && !qFuzzyCompare( mZ[i] + 1, o->mZ[i] + 1 ) )
      return false;
    if ( isMeasure() && !qFuzzyCompare( mM[i] + 1, o->mM[i] + 1 ) )
      return false;
  }
  return true;
}

double OrvLineStringV2::xAt( int index ) const
{
  // An index out of range gives NaN for x and y, while zAt() and mAt() give 0.0.
  return index >= 0 && index < mX.size() ? mX.at( index ) : std::numeric_limits<double>::quiet_NaN();
}

double OrvLineStringV2::yAt( int index ) const
{
  return index >= 0 && index < mY.size() ? mY.at( index ) : std::numeric_limits<double>::quiet_NaN();
}

double OrvLineStringV2::zAt( int index ) const
{
  // The range is checked against mZ itself, so a line without z values answers 0.0 for every
  // index.
  return index >= 0 && index < mZ.size() ? mZ.at( index ) : 0.0;
}

double OrvLineStringV2::mAt( int index ) const
{
  return index >= 0 && index < mM.size() ? mM.at( index ) : 0.0;
}

void OrvLineStringV2::setXAt( int index, double x )
{
  if ( index >= 0 && index < mX.size() )
  {
    mX[index] = x;
    clearCache();
  }
}

void OrvLineStringV2::setYAt( int index, double y )
{
  if ( index >= 0 && index < mY.size() )
  {
    mY[index] = y;
    clearCache();
  }
}

void OrvLineStringV2::setZAt( int index, double z )
{
  // On a line without z values this does nothing; it does not add the dimension.
  if ( index >= 0 && index < mZ.size() )
  {
    mZ[index] = z;
    clearCache();
  }
}

void OrvLineStringV2::setMAt( int index, double m )
{
  if ( index >= 0 && index < mM.size() )
  {
    mM[index] = m;
    clearCache();
  }
}

void OrvLineStringV2::append( const OrvLineStringV2 *line )
{
  if ( !line )
    return;
  // This has to come before the loop, because is3D() and isMeasure() there decide which arrays
  // grow. A line that already has points keeps its own dimensions: missing z or m values are
  // filled with 0.0 and surplus ones are dropped.
  if ( numPoints() < 1 )
    setZMTypeFromSubGeometry( line, OrvWKBTypes::LineString );
  const int n = line->numPoints();
  for ( int i = 0; i < n; ++i )
  {
    mX << line->mX.at( i );
    mY << line->mY.at( i );
    if ( is3D() )
      mZ << ( line->is3D() ? line->mZ.at( i ) : 0.0 );
    if ( isMeasure() )
      mM << ( line->isMeasure() ? line->mM.at( i ) : 0.0 );
  }
  clearCache();
}

void OrvLineStringV2::addVertex( const OrvPointV2 &pt )
{
  if ( mWkbType == OrvWKBTypes::Unknown || mX.isEmpty() )
    setZMTypeFromSubGeometry( &pt, OrvWKBTypes::LineString );
  insertPoint( mX.size(), pt );
  clearCache();
}

void OrvLineStringV2::close()
{
  // A line already closed is left alone, so calling this twice does not add a second closing
  // vertex.
  if ( numPoints() < 1 || isClosed() )
    return;
  addVertex( startPoint() );
}

QPolygonF OrvLineStringV2::asQPolygonF() const
{
  QPolygonF p;
  p.reserve( mX.size() );
  for ( int i = 0; i < mX.size(); ++i )
    p << QPointF( mX.at( i ), mY.at( i ) );
  return p;
}

OrvLineStringV2 *OrvLineStringV2::clone() const
{
  return new OrvLineStringV2( *this );
}

QDomElement OrvLineStringV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement e = doc.createElementNS( ns, QStringLiteral( "LineString" ) );
  e.appendChild( gml2Coordinates( doc, ns, pointVector(), precision ) );
  return e;
}

QDomElement OrvLineStringV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement e = doc.createElementNS( ns, QStringLiteral( "LineString" ) );
  e.appendChild( gml3PosList( doc, ns, pointVector(), precision, is3D() ) );
  return e;
}

QString OrvLineStringV2::asJSON( int precision ) const
{
  return QStringLiteral( "{\"type\": \"LineString\", \"coordinates\": %1}" ).arg( jsonPoints( pointVector(), precision ) );
}

double OrvLineStringV2::length() const
{
  // Only x and y count; z is ignored. Fewer than two points give 0.
  double len = 0;
  for ( int i = 1; i < mX.size(); ++i )
  {
    const double dx = mX.at( i ) - mX.at( i - 1 ), dy = mY.at( i ) - mY.at( i - 1 );
    len += std::sqrt( dx * dx + dy * dy );
  }
  return len;
}

OrvLineStringV2 *OrvLineStringV2::curveToLine( double, SegmentationToleranceType ) const
{
  // The segments are straight already, so the tolerance is not used and the caller gets a plain
  // copy to own.
  return clone();
}

void OrvLineStringV2::addToPainterPath( QPainterPath &path ) const
{
  if ( mX.isEmpty() )
    return;
  // Moving only when the path is not yet at the first vertex lets a line that continues the
  // previous curve stay in the same subpath; a needless moveTo() would start a new one.
  if ( path.isEmpty() || path.currentPosition() != QPointF( mX.at( 0 ), mY.at( 0 ) ) )
    path.moveTo( mX.at( 0 ), mY.at( 0 ) );
  for ( int i = 1; i < mX.size(); ++i )
    path.lineTo( mX.at( i ), mY.at( i ) );
}

void OrvLineStringV2::drawAsPolygon( QPainter &p ) const
{
  // drawPolygon() joins the last point to the first and fills with the painter's brush; draw()
  // uses a polyline, which does neither.
  p.drawPolygon( asQPolygonF() );
}

void OrvLineStringV2::draw( QPainter &p ) const
{
  p.drawPolyline( asQPolygonF() );
}

bool OrvLineStringV2::insertVertex( OrvVertexId position, const OrvPointV2 &vertex )
{
  // An index equal to the number of points is allowed and appends. Only the vertex number of the
  // position is looked at.
  if ( position.vertex < 0 || position.vertex > mX.size() )
    return false;
  // The dimensions must be settled before the insertion, since afterwards mX is no longer empty.
  if ( mWkbType == OrvWKBTypes::Unknown || mX.isEmpty() )
    setZMTypeFromSubGeometry( &vertex, OrvWKBTypes::LineString );
  insertPoint( position.vertex, vertex );
  clearCache();
  return true;
}

bool OrvLineStringV2::deleteVertex( OrvVertexId position )
{
  if ( position.vertex < 0 || position.vertex >= mX.size() )
    return false;
  removePoints( position.vertex );
  // A single point is not a line, so deleting either vertex of a two-point line empties it and
  // still returns true.
  if ( numPoints() == 1 )
    clear();
  clearCache();
  return true;
}

OrvLineStringV2 *OrvLineStringV2::reversed() const
{
  OrvLineStringV2 *copy = clone();
  copy->reversePoints();
  return copy;
}

// Tries each segment in turn and keeps the nearest. With fewer than two points it returns -1 and
// leaves the output arguments untouched.
double OrvLineStringV2::closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const
{
  double best = std::numeric_limits<double>::max();
  const int n = mX.size();
  for ( int i = 1; i < n; ++i )
  {
    double mx, my;
    const double d = sqrDistToLine( pt.x(), pt.y(), mX.at( i - 1 ), mY.at( i - 1 ), mX.at( i ), mY.at( i ), mx, my, epsilon );
    // The strict comparison keeps the earlier segment on a tie, as when the nearest place is a
    // vertex shared by two segments.
    if ( d < best )
    {
      best = d;
      segmentPt = OrvPointV2( mx, my );
      // The index is that of the segment's end vertex, so a new vertex inserted there falls within
      // the segment.
      vertexAfter = OrvVertexId( 0, 0, i, OrvVertexId::SegmentVertex );
      if ( leftOf )
        *leftOf = leftOfLine( pt.x(), pt.y(), mX.at( i - 1 ), mY.at( i - 1 ), mX.at( i ), mY.at( i ) ) < 0;
    }
  }
  return n < 2 ? -1.0 : best;
}

bool OrvLineStringV2::pointAt( int node, OrvPointV2 &point, OrvVertexId::VertexType &type ) const
{
  if ( node < 0 || node >= numPoints() )
    return false;
  point = pointN( node );
  type = OrvVertexId::SegmentVertex;
  return true;
}

// Averages the segment midpoints weighted by segment length. For (0,0), (4,0), (4,2) the midpoints
// (2,0) and (4,1) weigh 4 and 2, giving (16/6, 2/6).
OrvPointV2 OrvLineStringV2::centroid() const
{
  const int n = numPoints();
  if ( n == 0 )
    return OrvPointV2();
  double tx = 0, ty = 0, total = 0;
  for ( int i = 1; i < n; ++i )
  {
    const double dx = mX.at( i ) - mX.at( i - 1 ), dy = mY.at( i ) - mY.at( i - 1 );
    const double len = std::sqrt( dx * dx + dy * dy );
    tx += ( mX.at( i ) + mX.at( i - 1 ) ) / 2 * len;
    ty += ( mY.at( i ) + mY.at( i - 1 ) ) / 2 * len;
    total += len;
  }
  // A single point, or points that all coincide, have no length to divide by; the first vertex
  // stands in.
  if ( total == 0 )
    return OrvPointV2( mX.at( 0 ), mY.at( 0 ) );
  return OrvPointV2( tx / total, ty / total );
}

// Adds this line's shoelace terms to sum without resetting it, so the curves of a ring can be
// totalled one after another. Counterclockwise counts as positive: (0,0), (2,0), (2,2), (0,0) adds
// 2, and the reverse order adds -2. No closing segment is supplied.
void OrvLineStringV2::sumUpArea( double &sum ) const
{
  const int n = numPoints();
  for ( int i = 0; i + 1 < n; ++i )
    sum += 0.5 * ( mX.at( i ) * mY.at( i + 1 ) - mY.at( i ) * mX.at( i + 1 ) );
}

double OrvLineStringV2::vertexAngle( OrvVertexId vertex ) const
{
  const int n = numPoints();
  if ( n < 2 || vertex.vertex < 0 || vertex.vertex >= n )
    return 0.0;
  const int v = vertex.vertex;
  if ( v == 0 || v == n - 1 )
  {
    // In a closed line the first and last vertices are the same place, so both take the average of
    // the last segment and the first. The neighbour before it is n - 2, because n - 1 repeats
    // vertex 0.
    if ( isClosed() && n > 2 )
      return averageAngle( mX.at( n - 2 ), mY.at( n - 2 ), mX.at( 0 ), mY.at( 0 ), mX.at( 1 ), mY.at( 1 ) );
    if ( v == 0 )
      return lineAngle( mX.at( 0 ), mY.at( 0 ), mX.at( 1 ), mY.at( 1 ) );
    return lineAngle( mX.at( n - 2 ), mY.at( n - 2 ), mX.at( n - 1 ), mY.at( n - 1 ) );
  }
  return averageAngle( mX.at( v - 1 ), mY.at( v - 1 ), mX.at( v ), mY.at( v ), mX.at( v + 1 ), mY.at( v + 1 ) );
}

OrvAbstractGeometryV2 *OrvLineStringV2::toCurveType() const
{
  OrvCompoundCurveV2 *cc = new OrvCompoundCurveV2();
  // The compound curve is given a clone, so this line stays independent of the result, which the
  // caller owns.
  cc->addCurve( clone() );
  return cc;
}

bool OrvLineStringV2::convertTo( OrvWKBTypes::Type type )
{
  if ( type == mWkbType )
    return true;
  // Only the dimensions can change here. Z and M are handled separately: going from LineStringZ to
  // LineStringM drops z and adds m.
  if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::LineString )
    return false;
  if ( OrvWKBTypes::hasZ( type ) && !is3D() )
    addZValue();
  else if ( !OrvWKBTypes::hasZ( type ) && is3D() )
    dropZValue();
  if ( OrvWKBTypes::hasM( type ) && !isMeasure() )
    addMValue();
  else if ( !OrvWKBTypes::hasM( type ) && isMeasure() )
    dropMValue();
  mWkbType = type;
  return true;
}

OrvRectangle OrvLineStringV2::calculateBoundingBox() const
{
  return pointsBoundingBox();
}

// Replaces all points from a packed buffer, which must hold n * stride values; m values are
// discarded. With z, point 2 is read from positions 6, 7 and 8.
void OrvLineStringV2::setInterleaved( const double *buf, int n, bool hasZ )
{
  const int stride = hasZ ? 3 : 2;
  mX.resize( n );
  mY.resize( n );
  mZ.resize( hasZ ? n : 0 );
  mM.clear();
  for ( int i = 0; i < n; ++i )
  {
    mX[i] = buf[i * stride];
    mY[i] = buf[i * stride + 1];
    if ( hasZ )
      mZ[i] = buf[i * stride + 2];
  }
  mWkbType = hasZ ? OrvWKBTypes::LineStringZ : OrvWKBTypes::LineString;
  clearCache();
}

QVector<double> OrvLineStringV2::interleaved( bool withZ ) const
{
  const int n = mX.size();
  const int stride = withZ ? 3 : 2;
  QVector<double> buf( n * stride );
  const bool hasZ = is3D();
  for ( int i = 0; i < n; ++i )
  {
    buf[i * stride] = mX.at( i );
    buf[i * stride + 1] = mY.at( i );
    // A line without z fills the requested z slots with NaN, which keeps "no z" distinct from a
    // height of 0. M values are not written.
    if ( withZ )
      buf[i * stride + 2] = hasZ ? mZ.at( i ) : std::numeric_limits<double>::quiet_NaN();
  }
  return buf;
}
