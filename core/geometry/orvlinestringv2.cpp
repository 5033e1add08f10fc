#include "orvlinestringv2.h"

#include <QPainter>
#include <QTransform>
#include <limits>

#include "orvcircularstringv2.h"
#include "orvcompoundcurvev2.h"
#include "orvgeometryutils.h"

using namespace OrvGeometryUtils;

OrvLineStringV2::OrvLineStringV2()
{
  mWkbType = OrvWKBTypes::LineString;
}

OrvLineStringV2::OrvLineStringV2( const OrvLineStringV2 &other )
  : OrvCurveV2( other )
  , mX( other.mX ), mY( other.mY ), mZ( other.mZ ), mM( other.mM )
{
}

OrvLineStringV2 &OrvLineStringV2::operator=( const OrvLineStringV2 &other )
{
  if ( &other != this )
  {
    OrvCurveV2::operator=( other );
    mX = other.mX;
    mY = other.mY;
    mZ = other.mZ;
    mM = other.mM;
  }
  return *this;
}

bool OrvLineStringV2::operator==( const OrvCurveV2 &other ) const
{
  const OrvLineStringV2 *o = dynamic_cast<const OrvLineStringV2 *>( &other );
  if ( !o || o->wkbType() != wkbType() || o->numPoints() != numPoints() )
    return false;
  for ( int i = 0; i < mX.size(); ++i )
  {
    if ( !qFuzzyCompare( mX[i] + 1, o->mX[i] + 1 ) || !qFuzzyCompare( mY[i] + 1, o->mY[i] + 1 ) )
      return false;
    if ( is3D() && !qFuzzyCompare( mZ[i] + 1, o->mZ[i] + 1 ) )
      return false;
    if ( isMeasure() && !qFuzzyCompare( mM[i] + 1, o->mM[i] + 1 ) )
      return false;
  }
  return true;
}

OrvPointV2 OrvLineStringV2::pointN( int i ) const
{
  if ( i < 0 || i >= mX.size() )
    return OrvPointV2();
  return OrvPointV2( mWkbType == OrvWKBTypes::LineString25D ? OrvWKBTypes::Point25D : OrvWKBTypes::zmType( OrvWKBTypes::Point, is3D(), isMeasure() ),
                     mX.at( i ), mY.at( i ), is3D() ? mZ.at( i ) : 0.0, isMeasure() ? mM.at( i ) : 0.0 );
}

double OrvLineStringV2::xAt( int index ) const
{
  return index >= 0 && index < mX.size() ? mX.at( index ) : std::numeric_limits<double>::quiet_NaN();
}

double OrvLineStringV2::yAt( int index ) const
{
  return index >= 0 && index < mY.size() ? mY.at( index ) : std::numeric_limits<double>::quiet_NaN();
}

double OrvLineStringV2::zAt( int index ) const
{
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
  if ( index >= 0 && index < mZ.size() )
    mZ[index] = z;
}

void OrvLineStringV2::setMAt( int index, double m )
{
  if ( index >= 0 && index < mM.size() )
    mM[index] = m;
}

void OrvLineStringV2::setPoints( const QList<OrvPointV2> &points )
{
  clearCache();
  if ( points.isEmpty() )
  {
    clear();
    return;
  }
  const OrvPointV2 &first = points.first();
  const bool hasZ = first.is3D(), hasM = first.isMeasure();
  mWkbType = first.wkbType() == OrvWKBTypes::Point25D ? OrvWKBTypes::LineString25D : OrvWKBTypes::zmType( OrvWKBTypes::LineString, hasZ, hasM );
  const int n = points.size();
  mX.resize( n );
  mY.resize( n );
  mZ.resize( hasZ ? n : 0 );
  mM.resize( hasM ? n : 0 );
  for ( int i = 0; i < n; ++i )
  {
    mX[i] = points.at( i ).x();
    mY[i] = points.at( i ).y();
    if ( hasZ )
      mZ[i] = points.at( i ).z();
    if ( hasM )
      mM[i] = points.at( i ).m();
  }
}

void OrvLineStringV2::append( const OrvLineStringV2 *line )
{
  if ( !line )
    return;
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
  mX << pt.x();
  mY << pt.y();
  if ( is3D() )
    mZ << pt.z();
  if ( isMeasure() )
    mM << pt.m();
  clearCache();
}

void OrvLineStringV2::close()
{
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

void OrvLineStringV2::clear()
{
  mX.clear();
  mY.clear();
  mZ.clear();
  mM.clear();
  mWkbType = OrvWKBTypes::LineString;
  clearCache();
}

void OrvLineStringV2::readPoints( OrvConstWkbPtr &wkb, OrvWKBTypes::Type type )
{
  const bool hasZ = OrvWKBTypes::hasZ( type ), hasM = OrvWKBTypes::hasM( type );
  const int dims = 2 + ( hasZ ? 1 : 0 ) + ( hasM ? 1 : 0 );
  const int n = wkb.readCount( 8 * dims );
  QVector<double> x( n ), y( n ), z( hasZ ? n : 0 ), m( hasM ? n : 0 );
  for ( int i = 0; i < n; ++i )
  {
    x[i] = wkb.readDouble();
    y[i] = wkb.readDouble();
    if ( hasZ )
      z[i] = wkb.readDouble();
    if ( hasM )
      m[i] = wkb.readDouble();
  }
  mX = x;
  mY = y;
  mZ = z;
  mM = m;
  mWkbType = OrvWKBTypes::flatType( type ) == OrvWKBTypes::Point || OrvWKBTypes::flatType( type ) == OrvWKBTypes::LineString
             || OrvWKBTypes::flatType( type ) == OrvWKBTypes::Polygon
             ? ( static_cast<int>( type ) < 0 ? OrvWKBTypes::LineString25D : OrvWKBTypes::zmType( OrvWKBTypes::LineString, hasZ, hasM ) )
             : OrvWKBTypes::zmType( OrvWKBTypes::LineString, hasZ, hasM );
  clearCache();
}

void OrvLineStringV2::writePoints( OrvWkbWriter &w ) const
{
  const int n = mX.size();
  w.writeUInt32( n );
  const bool hasZ = is3D(), hasM = isMeasure();
  for ( int i = 0; i < n; ++i )
  {
    w.writeDouble( mX.at( i ) );
    w.writeDouble( mY.at( i ) );
    if ( hasZ )
      w.writeDouble( mZ.at( i ) );
    if ( hasM )
      w.writeDouble( mM.at( i ) );
  }
}

bool OrvLineStringV2::fromWkb( OrvConstWkbPtr wkb )
{
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    if ( OrvWKBTypes::flatType( type ) != OrvWKBTypes::LineString )
    {
      clear();
      return false;
    }
    readPoints( wkb, type );
    mWkbType = type;
    return true;
  }
  catch ( const OrvWkbException & )
  {
    clear();
    return false;
  }
}

bool OrvLineStringV2::fromWkt( const QString &wkt )
{
  clear();
  WktNode node;
  if ( !parseWkt( wkt, node ) || node.type != QLatin1String( "linestring" ) )
    return false;
  return fromWktNode( node );
}

bool OrvLineStringV2::fromWktNode( const WktNode &node )
{
  clear();
  bool hasZ, hasM;
  nodeDimension( node, hasZ, hasM );
  mWkbType = OrvWKBTypes::zmType( OrvWKBTypes::LineString, hasZ, hasM );
  if ( node.empty )
    return true;
  if ( !node.coordinateList )
    return false;
  const QVector<OrvPointV2> pts = nodePoints( node, hasZ, hasM );
  setPoints( pts.toList() );
  mWkbType = OrvWKBTypes::zmType( OrvWKBTypes::LineString, hasZ, hasM );
  return true;
}

int OrvLineStringV2::wkbSize() const
{
  return 9 + numPoints() * 8 * OrvWKBTypes::coordDimensions( mWkbType );
}

unsigned char *OrvLineStringV2::asWkb( int &binarySize ) const
{
  OrvWkbWriter w( wkbSize() );
  w.writeHeader( mWkbType );
  writePoints( w );
  return w.release( binarySize );
}

QVector<OrvPointV2> OrvLineStringV2::pointVector() const
{
  QVector<OrvPointV2> pts;
  pts.reserve( numPoints() );
  for ( int i = 0; i < numPoints(); ++i )
    pts << pointN( i );
  return pts;
}

QString OrvLineStringV2::asWkt( int precision ) const
{
  if ( numPoints() == 0 )
    return wktTypeStr() + QStringLiteral( " EMPTY" );
  return wktTypeStr() + QLatin1Char( ' ' ) + wktPoints( pointVector(), precision, is3D(), isMeasure() );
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
  double len = 0;
  for ( int i = 1; i < mX.size(); ++i )
  {
    const double dx = mX.at( i ) - mX.at( i - 1 ), dy = mY.at( i ) - mY.at( i - 1 );
    len += std::sqrt( dx * dx + dy * dy );
  }
  return len;
}

OrvPointV2 OrvLineStringV2::startPoint() const
{
  return numPoints() ? pointN( 0 ) : OrvPointV2();
}

OrvPointV2 OrvLineStringV2::endPoint() const
{
  return numPoints() ? pointN( numPoints() - 1 ) : OrvPointV2();
}

OrvLineStringV2 *OrvLineStringV2::curveToLine( double, SegmentationToleranceType ) const
{
  return clone();
}

void OrvLineStringV2::points( QList<OrvPointV2> &pts ) const
{
  pts.clear();
  pts.reserve( numPoints() );
  for ( int i = 0; i < numPoints(); ++i )
    pts << pointN( i );
}

void OrvLineStringV2::transform( const QTransform &t )
{
  for ( int i = 0; i < mX.size(); ++i )
  {
    qreal x, y;
    t.map( mX.at( i ), mY.at( i ), &x, &y );
    mX[i] = x;
    mY[i] = y;
  }
  clearCache();
}

void OrvLineStringV2::addToPainterPath( QPainterPath &path ) const
{
  if ( mX.isEmpty() )
    return;
  if ( path.isEmpty() || path.currentPosition() != QPointF( mX.at( 0 ), mY.at( 0 ) ) )
    path.moveTo( mX.at( 0 ), mY.at( 0 ) );
  for ( int i = 1; i < mX.size(); ++i )
    path.lineTo( mX.at( i ), mY.at( i ) );
}

void OrvLineStringV2::drawAsPolygon( QPainter &p ) const
{
  p.drawPolygon( asQPolygonF() );
}

void OrvLineStringV2::draw( QPainter &p ) const
{
  p.drawPolyline( asQPolygonF() );
}

bool OrvLineStringV2::insertVertex( OrvVertexId position, const OrvPointV2 &vertex )
{
  if ( position.vertex < 0 || position.vertex > mX.size() )
    return false;
  if ( mWkbType == OrvWKBTypes::Unknown || mX.isEmpty() )
    setZMTypeFromSubGeometry( &vertex, OrvWKBTypes::LineString );
  mX.insert( position.vertex, vertex.x() );
  mY.insert( position.vertex, vertex.y() );
  if ( is3D() )
    mZ.insert( position.vertex, vertex.z() );
  if ( isMeasure() )
    mM.insert( position.vertex, vertex.m() );
  clearCache();
  return true;
}

bool OrvLineStringV2::moveVertex( OrvVertexId position, const OrvPointV2 &newPos )
{
  if ( position.vertex < 0 || position.vertex >= mX.size() )
    return false;
  mX[position.vertex] = newPos.x();
  mY[position.vertex] = newPos.y();
  if ( is3D() && newPos.is3D() )
    mZ[position.vertex] = newPos.z();
  if ( isMeasure() && newPos.isMeasure() )
    mM[position.vertex] = newPos.m();
  clearCache();
  return true;
}

bool OrvLineStringV2::deleteVertex( OrvVertexId position )
{
  if ( position.vertex < 0 || position.vertex >= mX.size() )
    return false;
  mX.remove( position.vertex );
  mY.remove( position.vertex );
  if ( is3D() )
    mZ.remove( position.vertex );
  if ( isMeasure() )
    mM.remove( position.vertex );
  if ( numPoints() == 1 )
    clear();
  clearCache();
  return true;
}

OrvLineStringV2 *OrvLineStringV2::reversed() const
{
  OrvLineStringV2 *copy = clone();
  std::reverse( copy->mX.begin(), copy->mX.end() );
  std::reverse( copy->mY.begin(), copy->mY.end() );
  std::reverse( copy->mZ.begin(), copy->mZ.end() );
  std::reverse( copy->mM.begin(), copy->mM.end() );
  return copy;
}

double OrvLineStringV2::closestSegment( const OrvPointV2 &pt, OrvPointV2 &segmentPt, OrvVertexId &vertexAfter, bool *leftOf, double epsilon ) const
{
  double best = std::numeric_limits<double>::max();
  const int n = mX.size();
  for ( int i = 1; i < n; ++i )
  {
    double mx, my;
    const double d = sqrDistToLine( pt.x(), pt.y(), mX.at( i - 1 ), mY.at( i - 1 ), mX.at( i ), mY.at( i ), mx, my, epsilon );
    if ( d < best )
    {
      best = d;
      segmentPt = OrvPointV2( mx, my );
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
  if ( total == 0 )
    return OrvPointV2( mX.at( 0 ), mY.at( 0 ) );
  return OrvPointV2( tx / total, ty / total );
}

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
  cc->addCurve( clone() );
  return cc;
}

bool OrvLineStringV2::addZValue( double zValue )
{
  if ( is3D() )
    return false;
  mWkbType = mWkbType == OrvWKBTypes::Unknown ? OrvWKBTypes::LineStringZ : OrvWKBTypes::addZ( mWkbType );
  mZ = QVector<double>( mX.size(), zValue );
  clearCache();
  return true;
}

bool OrvLineStringV2::addMValue( double mValue )
{
  if ( isMeasure() )
    return false;
  if ( mWkbType == OrvWKBTypes::LineString25D )
    mWkbType = OrvWKBTypes::LineStringZM;
  else
    mWkbType = mWkbType == OrvWKBTypes::Unknown ? OrvWKBTypes::LineStringM : OrvWKBTypes::addM( mWkbType );
  mM = QVector<double>( mX.size(), mValue );
  clearCache();
  return true;
}

bool OrvLineStringV2::dropZValue()
{
  if ( !is3D() )
    return false;
  mWkbType = OrvWKBTypes::dropZ( mWkbType );
  mZ.clear();
  clearCache();
  return true;
}

bool OrvLineStringV2::dropMValue()
{
  if ( !isMeasure() )
    return false;
  mWkbType = OrvWKBTypes::dropM( mWkbType );
  mM.clear();
  clearCache();
  return true;
}

bool OrvLineStringV2::convertTo( OrvWKBTypes::Type type )
{
  if ( type == mWkbType )
    return true;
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
  if ( mX.isEmpty() )
    return OrvRectangle( 0, 0, 0, 0 );
  const auto xr = std::minmax_element( mX.constBegin(), mX.constEnd() );
  const auto yr = std::minmax_element( mY.constBegin(), mY.constEnd() );
  return OrvRectangle( *xr.first, *yr.first, *xr.second, *yr.second );
}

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
    if ( withZ )
      buf[i * stride + 2] = hasZ ? mZ.at( i ) : std::numeric_limits<double>::quiet_NaN();
  }
  return buf;
}

void OrvLineStringV2::transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d, bool transformZ )
{
  QVector<double> z = transformZ && is3D() ? mZ : QVector<double>( mX.size(), 0.0 );
  ct.transformInPlace( mX, mY, z, d );
  if ( transformZ && is3D() )
    mZ = z;
  clearCache();
}
