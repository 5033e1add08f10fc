/*
 * Holds a single point as four doubles and a WKB type, and reads, writes, transforms and edits it.
 * The type decides whether z and m are written or moved. NaN in both x and y marks an empty point:
 * the WKT reader sets it and the WKT and GeoJSON writers test for it. Dimension changes go through
 * changeDimension(), or through convertTo(), which sets the type itself; both paths reset a
 * dropped coordinate to 0.
 */
#include "geometry/orvpointv2.h"

#include <QPainter>
#include <QTransform>

#include "geometry/orvgeometryutils.h"

using namespace OrvGeometryUtils;

OrvPointV2::OrvPointV2( double x, double y )
  : mX( x ), mY( y )
{
  mWkbType = OrvWKBTypes::Point;
}

OrvPointV2::OrvPointV2( const OrvPoint &p )
  : mX( p.x() ), mY( p.y() )
{
  mWkbType = OrvWKBTypes::Point;
}

OrvPointV2::OrvPointV2( QPointF p )
  : mX( p.x() ), mY( p.y() )
{
  mWkbType = OrvWKBTypes::Point;
}

OrvPointV2::OrvPointV2( OrvWKBTypes::Type type, double x, double y, double z, double m )
  : mX( x ), mY( y ), mZ( z ), mM( m )
{
  // Z, M and 2.5D variants of Point are kept; a type of another kind becomes plain Point.
  mWkbType = OrvWKBTypes::flatType( type ) == OrvWKBTypes::Point ? type : OrvWKBTypes::Point;
}

bool OrvPointV2::operator==( const OrvPointV2 &pt ) const
{
  // qFuzzyCompare() uses a relative tolerance, which fails next to 0. Adding 1 helps: 0 and 1e-15
  // differ when compared directly, but 1 and 1 + 1e-15 count as equal. Types must match exactly,
  // so a 2D point never equals a Z point.
  return wkbType() == pt.wkbType() && qFuzzyCompare( mX + 1, pt.mX + 1 ) && qFuzzyCompare( mY + 1, pt.mY + 1 )
         && qFuzzyCompare( mZ + 1, pt.mZ + 1 ) && qFuzzyCompare( mM + 1, pt.mM + 1 );
}

OrvPointV2 *OrvPointV2::clone() const
{
  return new OrvPointV2( *this );
}

// Only the coordinates are reset; the type, and so the dimension, stays.
void OrvPointV2::clear()
{
  mX = mY = mZ = mM = 0.0;
  clearCache();
}

bool OrvPointV2::fromWkb( OrvConstWkbPtr wkb )
{
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::Point )
    {
      clear();
      return false;
    }
    // Values go into locals and reach the members only after every read has succeeded. z and m
    // default to 0 when the header's type lacks them.
    const double x = wkb.readDouble();
    const double y = wkb.readDouble();
    double z = 0, m = 0;
    if ( OrvWKBTypes::hasZ( type ) )
      z = wkb.readDouble();
    if ( OrvWKBTypes::hasM( type ) )
      m = wkb.readDouble();
    mWkbType = type;
    mX = x;
    mY = y;
    mZ = z;
    mM = m;
    clearCache();
    return true;
  }
  catch ( const OrvWkbException & )
  {
    clear();
    return false;
  }
}

// Declared ahead because fromWkt() calls it before its definition.
bool orvPointFromWktNode( OrvPointV2 *p, const WktNode &node );

bool OrvPointV2::fromWkt( const QString &wkt )
{
  clear();
  WktNode node;
  // The parser accepts other geometry types too, so the type is checked here; names are compared
  // in lower case.
  if ( !parseWkt( wkt, node ) || node.type != QLatin1String( "point" ) )
    return false;
  return orvPointFromWktNode( this, node );
}

bool orvPointFromWktNode( OrvPointV2 *p, const WktNode &node )
{
  bool hasZ, hasM;
  nodeDimension( node, hasZ, hasM );
  const OrvWKBTypes::Type type = OrvWKBTypes::zmType( OrvWKBTypes::Point, hasZ, hasM );
  // Tested before the coordinate count, because an EMPTY node has no coordinate to count.
  if ( node.empty )
  {
    // An empty point has no coordinates to hold; keep NaN so it reads as empty.
    *p = OrvPointV2( type, std::nan( "" ), std::nan( "" ) );
    return true;
  }
  // Exactly one coordinate is required: POINT (1 2, 3 4) is refused and leaves *p unchanged.
  if ( !node.coordinateList || node.coordinates.size() != 1 )
    return false;
  *p = nodePoints( node, hasZ, hasM ).first();
  return true;
}

int OrvPointV2::wkbSize() const
{
  // The 5 bytes are byte order (1) and type (4), with no count as in a curve. An XY point takes 21
  // bytes and an XYZM point 37.
  return 5 + 8 * OrvWKBTypes::coordDimensions( mWkbType );
}

// Writes no header. The order x, y, z, m is the one fromWkb() reads.
void OrvPointV2::writeCoordinates( OrvWkbWriter &w ) const
{
  w.writeDouble( mX );
  w.writeDouble( mY );
  if ( is3D() )
    w.writeDouble( mZ );
  if ( isMeasure() )
    w.writeDouble( mM );
}

QByteArray OrvPointV2::asWkb() const
{
  OrvWkbWriter w( wkbSize() );
  w.writeHeader( mWkbType );
  writeCoordinates( w );
  return w.data();
}

QString OrvPointV2::asWkt( int precision ) const
{
  // Both must be NaN; a point with a single NaN is still written as a coordinate.
  if ( std::isnan( mX ) && std::isnan( mY ) )
    return wktTypeStr() + QStringLiteral( " EMPTY" );
  return wktTypeStr() + QStringLiteral( " (" ) + wktCoordinate( *this, precision, is3D(), isMeasure() ) + QLatin1Char( ')' );
}

QDomElement OrvPointV2::asGML2( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement e = doc.createElementNS( ns, QStringLiteral( "Point" ) );
  e.appendChild( gml2Coordinates( doc, ns, QVector<OrvPointV2>() << *this, precision ) );
  return e;
}

QDomElement OrvPointV2::asGML3( QDomDocument &doc, int precision, const QString &ns ) const
{
  QDomElement e = doc.createElementNS( ns, QStringLiteral( "Point" ) );
  QDomElement pos = doc.createElementNS( ns, QStringLiteral( "pos" ) );
  // The attribute must equal the count of numbers in the text: three with z, otherwise two. m is
  // not written.
  pos.setAttribute( QStringLiteral( "srsDimension" ), is3D() ? 3 : 2 );
  QString text = formatNumber( mX, precision ) + QLatin1Char( ' ' ) + formatNumber( mY, precision );
  if ( is3D() )
    text += QLatin1Char( ' ' ) + formatNumber( mZ, precision );
  pos.appendChild( doc.createTextNode( text ) );
  e.appendChild( pos );
  return e;
}

QString OrvPointV2::asJSON( int precision ) const
{
  // An empty point (as read from WKB, NaN coordinates) has no coordinates.
  if ( std::isnan( mX ) && std::isnan( mY ) )
    return QStringLiteral( "{\"type\": \"Point\", \"coordinates\": []}" );
  // Only x and y are written, even for a point with z or m. The multi collections cut the array
  // out of this text, so coordinates must stay the last member, with one space after its colon.
  return QStringLiteral( "{\"type\": \"Point\", \"coordinates\": [%1, %2]}" ).arg( formatNumber( mX, precision ), formatNumber( mY, precision ) );
}

void OrvPointV2::transform( const QTransform &t )
{
  qreal x, y;
  t.map( mX, mY, &x, &y );
  clearCache();
  mX = x;
  mY = y;
}

void OrvPointV2::draw( QPainter &p ) const
{
  // Draws a square of side 4 centred on the point: (10, 10) covers 8 to 12 on both axes.
  p.drawRect( QRectF( mX - 2, mY - 2, 4, 4 ) );
}

// A negative id.vertex means the walk has not begun. The first call yields the point and sets the
// index to 0, so the next call returns false and ends the loop.
bool OrvPointV2::nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const
{
  if ( id.vertex < 0 )
  {
    id.part = 0;
    id.ring = 0;
    id.vertex = 0;
    id.type = OrvVertexId::SegmentVertex;
    vertex = *this;
    return true;
  }
  return false;
}

OrvCoordinateSequenceV2 OrvPointV2::coordinateSequence() const
{
  OrvCoordinateSequenceV2 seq;
  // Nested as one part with one ring of one point, the same shape as larger geometries use.
  seq << ( QList<QList<OrvPointV2>>() << ( QList<OrvPointV2>() << *this ) );
  return seq;
}

// The nearest position is the point itself, so the result is the squared distance to it. A point
// has no sides, hence leftOf is false, and the tolerance is not used.
double OrvPointV2::closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double ) const
{
  segmentPt = *this;
  vertexAfter = OrvVertexId( 0, 0, 0, OrvVertexId::SegmentVertex );
  if ( leftOf )
    *leftOf = false;
  return distanceSquared( pt.x(), pt.y() );
}

// The vertex id is ignored, as there is only one. z and m are taken only if both points have them.
bool OrvPointV2::moveVertex( OrvVertexId, const OrvPointV2 &newPos )
{
  clearCache();
  mX = newPos.mX;
  mY = newPos.mY;
  if ( is3D() && newPos.is3D() )
    mZ = newPos.mZ;
  if ( isMeasure() && newPos.isMeasure() )
    mM = newPos.mM;
  return true;
}

bool OrvPointV2::addZValue( double zValue )
{
  // Asked first because it may refuse; mZ is then left as it was.
  if ( !changeDimension( AddZ ) )
    return false;
  mZ = zValue;
  return true;
}

bool OrvPointV2::addMValue( double mValue )
{
  if ( !changeDimension( AddM ) )
    return false;
  mM = mValue;
  return true;
}

bool OrvPointV2::dropZValue()
{
  if ( !changeDimension( DropZ ) )
    return false;
  // Reset so that the old height cannot return through operator==, which compares z for 2D points
  // too.
  mZ = 0.0;
  return true;
}

bool OrvPointV2::dropMValue()
{
  if ( !changeDimension( DropM ) )
    return false;
  mM = 0.0;
  return true;
}

bool OrvPointV2::convertTo( OrvWKBTypes::Type type )
{
  if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::Point )
    return false;
  clearCache();
  // Values of dimensions the new type lacks are zeroed; the others are kept. Converting XYZ to XYM
  // drops z and keeps the m already stored.
  if ( !OrvWKBTypes::hasZ( type ) )
    mZ = 0.0;
  if ( !OrvWKBTypes::hasM( type ) )
    mM = 0.0;
  mWkbType = type;
  return true;
}

void OrvPointV2::transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d, bool transformZ )
{
  // The transform needs a z in any case, so 0 is passed when heights are not wanted and its result
  // is dropped. Working on locals leaves the members alone until the call has returned.
  double x = mX, y = mY, z = transformZ ? mZ : 0.0;
  ct.transformInPlace( x, y, z, d );
  clearCache();
  mX = x;
  mY = y;
  if ( transformZ )
    mZ = z;
}
