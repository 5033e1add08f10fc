/*
 * Derives the shared behaviour of a curve from the accessors its concrete class supplies:
 * numPoints(), pointAt(), points(), startPoint() and endPoint(). The bounding box and the
 * coordinate sequence go through mCache, which is handed a lambda to compute them, and
 * clearCache() empties it.
 */
#include "geometry/orvcurvev2.h"

#include <memory>

#include "geometry/orvlinestringv2.h"
#include "geometry/orvmultigeometries.h"

OrvCurveV2::OrvCurveV2()
{
}

OrvCurveV2::OrvCurveV2( const OrvCurveV2 &curve )
  : OrvAbstractGeometryV2( curve )
  , mCache( curve.mCache )
{
}

OrvCurveV2 &OrvCurveV2::operator=( const OrvCurveV2 &curve )
{
  if ( &curve != this )
  {
    OrvAbstractGeometryV2::operator=( curve );
    mCache = curve.mCache;
  }
  return *this;
}

bool OrvCurveV2::isClosed() const
{
  if ( numPoints() == 0 )
    return false;
  const OrvPointV2 s = startPoint(), e = endPoint();
  // qFuzzyCompare() is relative, so 0 and 1e-14 would differ; adding 1 compares 1 with 1 + 1e-14,
  // which match.
  bool closed = qFuzzyCompare( s.x() + 1, e.x() + 1 ) && qFuzzyCompare( s.y() + 1, e.y() + 1 );
  // Two NaN heights count as equal, though NaN fails the comparison itself.
  if ( is3D() && closed )
    closed &= qFuzzyCompare( s.z() + 1, e.z() + 1 ) || ( std::isnan( s.z() ) && std::isnan( e.z() ) );
  return closed;
}

bool OrvCurveV2::isRing() const
{
  // Four points are the least for a ring: a triangle with its start repeated.
  return isClosed() && numPoints() >= 4;
}

OrvRectangle OrvCurveV2::boundingBox() const
{
  return mCache.boundingBox( [this] { return calculateBoundingBox(); } );
}

OrvAbstractGeometryV2 *OrvCurveV2::boundary() const
{
  if ( isEmpty() || isClosed() )
    return nullptr;
  OrvMultiPointV2 *mp = new OrvMultiPointV2();
  mp->addGeometry( new OrvPointV2( startPoint() ) );
  mp->addGeometry( new OrvPointV2( endPoint() ) );
  return mp;
}

bool OrvCurveV2::nextVertex( OrvVertexId &id, OrvPointV2 &vertex ) const
{
  // A negative vertex starts the walk. With three points it yields 0, 1 and 2, then returns false
  // and leaves id at 2.
  if ( id.vertex < 0 )
  {
    id.vertex = 0;
    if ( id.part < 0 )
      id.part = 0;
    if ( id.ring < 0 )
      id.ring = 0;
  }
  else
  {
    if ( id.vertex + 1 >= numPoints() )
      return false;
    ++id.vertex;
  }
  return pointAt( id.vertex, vertex, id.type );
}

OrvCoordinateSequenceV2 OrvCurveV2::coordinateSequence() const
{
  return mCache.coordinateSequence( [this] {
    QList<OrvPointV2> pts;
    points( pts );
    OrvCoordinateSequenceV2 seq;
    seq << ( QList<QList<OrvPointV2>>() << pts );
    return seq;
  } );
}

OrvPointV2 OrvCurveV2::vertexAt( OrvVertexId id ) const
{
  OrvPointV2 v;
  OrvVertexId::VertexType type;
  pointAt( id.vertex, v, type );
  return v;
}

OrvCurveV2 *OrvCurveV2::segmentize( double tolerance, SegmentationToleranceType toleranceType ) const
{
  return curveToLine( tolerance, toleranceType );
}

QPolygonF OrvCurveV2::asQPolygonF() const
{
  // curveToLine() hands over a new line, released here on each return.
  std::unique_ptr<OrvLineStringV2> line( curveToLine() );
  QPolygonF poly;
  if ( !line )
    return poly;
  const int n = line->numPoints();
  poly.reserve( n );
  for ( int i = 0; i < n; ++i )
    poly << QPointF( line->xAt( i ), line->yAt( i ) );
  return poly;
}

void OrvCurveV2::clearCache() const
{
  mCache.clear();
}
