/*
 * Stores a curve's points as parallel coordinate arrays and reads, writes, transforms and edits
 * them. mX and mY have equal length; mZ and mM match it when the type has that dimension and are
 * empty otherwise, so the type and the arrays have to change together. WKB and WKT reading both
 * fill the curve first, then test it with curveFault(), and clear it if a fault is found.
 * insertPoint() and removePoints() are bare array steps that leave index checks and clearCache()
 * to their callers.
 */
#include "geometry/orvpointsequencecurvev2.h"

#include <QTransform>
#include <algorithm>
#include <utility>

#include "geometry/orvgeometryutils.h"

using namespace OrvGeometryUtils;

// The flat type is kept apart from mWkbType because clear() returns to it and typeWithDimension()
// builds on it.
OrvPointSequenceCurveV2::OrvPointSequenceCurveV2( OrvWKBTypes::Type baseType )
  : mBaseType( baseType )
{
  mWkbType = baseType;
}

OrvPointSequenceCurveV2::~OrvPointSequenceCurveV2()
{
  // The arrays' headers, each in memory of its own, are fetched together
  // rather than one after the other as each array goes.
  __builtin_prefetch( reinterpret_cast<const char *>( mX.constData() ) - sizeof( QArrayData ) );
  // A prefetch is only a hint and does not fault, so the address needs no check even for an empty
  // array.
  __builtin_prefetch( reinterpret_cast<const char *>( mY.constData() ) - sizeof( QArrayData ) );
}

// mBaseType is not copied: it is fixed by the subclass, so both sides of an assignment within one
// subclass already agree.
OrvPointSequenceCurveV2 &OrvPointSequenceCurveV2::operator=( const OrvPointSequenceCurveV2 &other )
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

OrvWKBTypes::Type OrvPointSequenceCurveV2::typeWithDimension( bool hasZ, bool hasM, bool is25D ) const
{
  // Only line strings have a 2.5D form.
  if ( is25D && mBaseType == OrvWKBTypes::LineString )
    return OrvWKBTypes::LineString25D;
  return OrvWKBTypes::zmType( mBaseType, hasZ, hasM );
}

OrvPointV2 OrvPointSequenceCurveV2::pointN( int i ) const
{
  if ( i < 0 || i >= mX.size() )
    return OrvPointV2();
  // A 2.5D line string hands out Point25D points. setPoints() looks for that type on the first
  // point, so the 2.5D form survives a trip through pointVector() and back.
  const OrvWKBTypes::Type pointType = mWkbType == OrvWKBTypes::LineString25D ? OrvWKBTypes::Point25D
                                      : OrvWKBTypes::zmType( OrvWKBTypes::Point, is3D(), isMeasure() );
  return OrvPointV2( pointType, mX.at( i ), mY.at( i ), is3D() ? mZ.at( i ) : 0.0, isMeasure() ? mM.at( i ) : 0.0 );
}

void OrvPointSequenceCurveV2::setPoints( const QList<OrvPointV2> &points )
{
  clearCache();
  if ( points.isEmpty() )
  {
    clear();
    return;
  }
  // The first point decides for all: z and m of later points are stored or left out by its
  // dimension, not by their own.
  const OrvPointV2 &first = points.first();
  const bool hasZ = first.is3D(), hasM = first.isMeasure();
  mWkbType = typeWithDimension( hasZ, hasM, first.wkbType() == OrvWKBTypes::Point25D );
  const int n = points.size();
  mX.resize( n );
  mY.resize( n );
  // Resizing to 0 empties the array of a dimension the new points lack, so no old values remain.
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

void OrvPointSequenceCurveV2::clear()
{
  mX.clear();
  mY.clear();
  mZ.clear();
  mM.clear();
  // The Z and M flags go with the points, so an empty curve starts again as the flat type.
  mWkbType = mBaseType;
  clearCache();
}

// The arrays come by value so they can be moved in. Sizes are compared before any member changes.
// With 3 x, 3 y, no z and 3 m values the curve becomes an M type; the 2.5D form is not produced
// here.
bool OrvPointSequenceCurveV2::setCoordinates( QVector<double> x, QVector<double> y, QVector<double> z, QVector<double> m )
{
  const int n = x.size();
  if ( y.size() != n || ( !z.isEmpty() && z.size() != n ) || ( !m.isEmpty() && m.size() != n ) )
    return false;
  mWkbType = typeWithDimension( !z.isEmpty(), !m.isEmpty(), false );
  mX = std::move( x );
  mY = std::move( y );
  mZ = std::move( z );
  mM = std::move( m );
  clearCache();
  return true;
}

void OrvPointSequenceCurveV2::readPoints( OrvConstWkbPtr &wkb, OrvWKBTypes::Type type )
{
  const bool hasZ = OrvWKBTypes::hasZ( type ), hasM = OrvWKBTypes::hasM( type );
  const int dims = 2 + ( hasZ ? 1 : 0 ) + ( hasM ? 1 : 0 );
  // A point takes 8 bytes per dimension, 16 for XY and 32 for XYZM; readCount() is given this
  // size.
  const int n = wkb.readCount( 8 * dims );
  // Read into new arrays first: a fault half-way leaves the curve as it was.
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
  const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( type );
  // The 2.5D types are negative when seen as int. Point and Polygon are tested as well because
  // type supplies only the dimension and may belong to an enclosing geometry; the curve's own kind
  // comes from mBaseType.
  const bool is25D = static_cast<int>( type ) < 0
                     && ( flat == OrvWKBTypes::Point || flat == OrvWKBTypes::LineString || flat == OrvWKBTypes::Polygon );
  mWkbType = typeWithDimension( hasZ, hasM, is25D );
  clearCache();
}

// The order x, y, z, m within each point must stay the same as in readPoints().
void OrvPointSequenceCurveV2::writePoints( OrvWkbWriter &w ) const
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

bool OrvPointSequenceCurveV2::fromWkb( OrvConstWkbPtr wkb )
{
  try
  {
    const OrvWKBTypes::Type type = wkb.readHeader();
    if ( OrvWKBTypes::flatType( type ) != mBaseType )
    {
      clear();
      return false;
    }
    readPoints( wkb, type );
    // readPoints() has derived a type from the dimension; the type in the header replaces it.
    mWkbType = type;
    // The test looks at the filled curve, so it has to follow the reading.
    const QString fault = curveFault( this, false );
    if ( !fault.isEmpty() )
    {
      clear();
      return refuseReading( QStringLiteral( "WKB" ), fault );
    }
    return true;
  }
  catch ( const OrvWkbException & )
  {
    // readPoints() keeps the old points on a fault, but here they are dropped, so a failed read
    // ends with an empty curve.
    clear();
    return false;
  }
}

bool OrvPointSequenceCurveV2::fromWkt( const QString &wkt )
{
  // Clearing first means that text which does not parse leaves an empty curve, not the previous
  // points.
  clear();
  WktNode node;
  return parseWktOfType( wkt, wktType( mBaseType ).toLower(), node ) && fromWktNode( node );
}

bool OrvPointSequenceCurveV2::fromWktNode( const WktNode &node )
{
  clear();
  bool hasZ, hasM;
  nodeDimension( node, hasZ, hasM );
  // Set before the empty case returns, so an EMPTY text with Z or M keeps its dimension.
  mWkbType = OrvWKBTypes::zmType( mBaseType, hasZ, hasM );
  if ( node.empty )
    return true;
  if ( !node.coordinateList )
    return false;
  setPoints( nodePoints( node, hasZ, hasM ).toList() );
  // setPoints() has taken the type from the first point, so the dimension of the node is put back.
  mWkbType = OrvWKBTypes::zmType( mBaseType, hasZ, hasM );
  const QString fault = curveFault( this, false );
  if ( !fault.isEmpty() )
  {
    clear();
    return refuseReading( QStringLiteral( "WKT" ), fault );
  }
  return true;
}

int OrvPointSequenceCurveV2::wkbSize() const
{
  // The 9 bytes are byte order (1), type (4) and point count (4). Three XYZ points take 9 + 3 * 8
  // * 3 = 81 bytes.
  return 9 + numPoints() * 8 * OrvWKBTypes::coordDimensions( mWkbType );
}

QByteArray OrvPointSequenceCurveV2::asWkb() const
{
  OrvWkbWriter w( wkbSize() );
  w.writeHeader( mWkbType );
  writePoints( w );
  return w.data();
}

QVector<OrvPointV2> OrvPointSequenceCurveV2::pointVector() const
{
  QVector<OrvPointV2> pts;
  pts.reserve( numPoints() );
  for ( int i = 0; i < numPoints(); ++i )
    pts << pointN( i );
  return pts;
}

void OrvPointSequenceCurveV2::points( QList<OrvPointV2> &pts ) const
{
  pts = pointVector().toList();
}

QString OrvPointSequenceCurveV2::asWkt( int precision ) const
{
  if ( numPoints() == 0 )
    return wktTypeStr() + QStringLiteral( " EMPTY" );
  return wktTypeStr() + QLatin1Char( ' ' ) + wktPoints( pointVector(), precision, is3D(), isMeasure() );
}

OrvPointV2 OrvPointSequenceCurveV2::startPoint() const
{
  return numPoints() ? pointN( 0 ) : OrvPointV2();
}

OrvPointV2 OrvPointSequenceCurveV2::endPoint() const
{
  return numPoints() ? pointN( numPoints() - 1 ) : OrvPointV2();
}

void OrvPointSequenceCurveV2::transform( const OrvCoordinateTransform &ct, OrvCoordinateTransform::TransformDirection d, bool transformZ )
{
  // The transform works on three arrays of equal length, so zeros stand in when heights are not to
  // change. The result is copied back only when they are; otherwise mZ keeps its values.
  QVector<double> z = transformZ && is3D() ? mZ : QVector<double>( mX.size(), 0.0 );
  ct.transformInPlace( mX, mY, z, d );
  if ( transformZ && is3D() )
    mZ = z;
  clearCache();
}

// Only x and y pass through the plane transform; z and m stay with their points.
void OrvPointSequenceCurveV2::transform( const QTransform &t )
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

// Only position.vertex is used, not part or ring. z and m change only if both the curve and newPos
// have them, so moving a vertex of a Z curve to a 2D point keeps its height.
bool OrvPointSequenceCurveV2::moveVertex( OrvVertexId position, const OrvPointV2 &newPos )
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

// i may run from 0 to numPoints(), where the last value appends. The curve's dimension decides
// which arrays grow, so they stay equally long even if pt is 2D.
void OrvPointSequenceCurveV2::insertPoint( int i, const OrvPointV2 &pt )
{
  mX.insert( i, pt.x() );
  mY.insert( i, pt.y() );
  if ( is3D() )
    mZ.insert( i, pt.z() );
  if ( isMeasure() )
    mM.insert( i, pt.m() );
}

// The same range leaves every array in use; otherwise later points would pair with the wrong z or
// m.
void OrvPointSequenceCurveV2::removePoints( int i, int count )
{
  mX.remove( i, count );
  mY.remove( i, count );
  if ( is3D() )
    mZ.remove( i, count );
  if ( isMeasure() )
    mM.remove( i, count );
}

// All four arrays are turned, so each point keeps its own z and m; empty ones are unaffected.
void OrvPointSequenceCurveV2::reversePoints()
{
  std::reverse( mX.begin(), mX.end() );
  std::reverse( mY.begin(), mY.end() );
  std::reverse( mZ.begin(), mZ.end() );
  std::reverse( mM.begin(), mM.end() );
  clearCache();
}

OrvRectangle OrvPointSequenceCurveV2::pointsBoundingBox() const
{
  // minmax_element() on an empty range returns its end, which must not be dereferenced.
  if ( mX.isEmpty() )
    return OrvRectangle( 0, 0, 0, 0 );
  // Points (3, 1) and (0, 4) give x from 0 to 3 and y from 1 to 4, so the box is (0, 1, 3, 4).
  const auto xr = std::minmax_element( mX.constBegin(), mX.constEnd() );
  const auto yr = std::minmax_element( mY.constBegin(), mY.constEnd() );
  return OrvRectangle( *xr.first, *yr.first, *xr.second, *yr.second );
}

bool OrvPointSequenceCurveV2::addZValue( double zValue )
{
  if ( mWkbType == OrvWKBTypes::Unknown )
    mWkbType = mBaseType;
  // changeDimension() can refuse, so it is asked before mZ is touched. On success every point gets
  // the same z, which keeps mZ as long as mX.
  if ( !changeDimension( AddZ ) )
    return false;
  mZ = QVector<double>( mX.size(), zValue );
  return true;
}

bool OrvPointSequenceCurveV2::addMValue( double mValue )
{
  if ( mWkbType == OrvWKBTypes::Unknown )
    mWkbType = mBaseType;
  if ( !changeDimension( AddM ) )
    return false;
  mM = QVector<double>( mX.size(), mValue );
  return true;
}

// The values go only once the type change is accepted, so a refusal leaves both type and heights
// in place.
bool OrvPointSequenceCurveV2::dropZValue()
{
  if ( !changeDimension( DropZ ) )
    return false;
  mZ.clear();
  return true;
}

bool OrvPointSequenceCurveV2::dropMValue()
{
  if ( !changeDimension( DropM ) )
    return false;
  mM.clear();
  return true;
}
