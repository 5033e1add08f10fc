/*
 * Edits features of one layer by id, through a pointer that turns null when the layer is deleted.
 * Vertex, translate, split, topology and snap calls go straight to the layer. Rings and parts are
 * worked out here: the geometry engine changes a copy of the feature's geometry, which
 * changeGeometry() then stores. The other forms of addRing() and addPart() reduce their input to
 * x/y points and take the same path.
 */
#include "vector/orvvectorlayereditutils.h"

#include "geometry/orvcurvev2.h"
#include "geometry/orvpointv2.h"

OrvVectorLayerEditUtils::OrvVectorLayerEditUtils( OrvVectorLayer *layer )
  : L( layer )
{
}

bool OrvVectorLayerEditUtils::insertVertex( double x, double y, OrvFeatureId atFeatureId, int beforeVertex )
{
  return L && L->insertVertex( x, y, atFeatureId, beforeVertex );
}

bool OrvVectorLayerEditUtils::moveVertex( double x, double y, OrvFeatureId atFeatureId, int atVertex )
{
  return L && L->moveVertex( x, y, atFeatureId, atVertex );
}

bool OrvVectorLayerEditUtils::moveVertex( const OrvPointV2 &p, OrvFeatureId atFeatureId, int atVertex )
{
  return L && L->moveVertex( p, atFeatureId, atVertex );
}

bool OrvVectorLayerEditUtils::deleteVertex( OrvFeatureId atFeatureId, int atVertex )
{
  return L && L->deleteVertexV2( atFeatureId, atVertex ) == OrvVectorLayer::Success;
}

OrvVectorLayer::EditResult OrvVectorLayerEditUtils::deleteVertexV2( OrvFeatureId featureId, int vertex )
{
  return L ? L->deleteVertexV2( featureId, vertex ) : OrvVectorLayer::InvalidLayer;
}

int OrvVectorLayerEditUtils::addRing( const QList<OrvPoint> &ring, const OrvFeatureIds &targetFeatureIds, OrvFeatureId *modifiedFeatureId )
{
  // Set before the first check, so each failure leaves 0 here; the return code, not this value,
  // tells whether a ring went in.
  if ( modifiedFeatureId )
    *modifiedFeatureId = 0;
  if ( !L || !L->isEditable() )
    return 6;
  if ( L->geometryType() != Orvo::Polygon )
    return 1;
  // The ring must repeat its first point at the end, so the smallest one, a triangle, has 4
  // points: (0,0), (4,0), (0,3), (0,0).
  if ( ring.size() < 4 || ring.first() != ring.last() )
    return 2;
  double xmin, ymin, xmax, ymax;
  boundingBoxFromPointList( ring, xmin, ymin, xmax, ymax );
  OrvFeatureRequest request;
  request.setFilterRect( OrvRectangle( xmin, ymin, xmax, ymax ) ).setSubsetOfAttributes( OrvAttributeList() );
  OrvFeatureIterator it = L->getFeatures( request );
  OrvFeature f;
  // Keeps the reason of the last candidate that failed: one without geometry and then one that
  // refuses the ring give 3, the reverse order gives 5.
  int result = 4;
  while ( it.nextFeature( f ) )
  {
    if ( !targetFeatureIds.isEmpty() && !targetFeatureIds.contains( f.id() ) )
      continue;
    if ( !f.constGeometry() || f.constGeometry()->isEmpty() )
    {
      result = 5;
      continue;
    }
    // A copy, so a refused ring leaves the feature as it was. Each refusal by the engine becomes 3
    // and the search goes on, while a refused changeGeometry() below ends it with 6.
    OrvGeometry g = *f.constGeometry();
    const int r = g.addRing( ring );
    if ( r != 0 )
    {
      result = 3;
      continue;
    }
    if ( !L->changeGeometry( f.id(), &g ) )
      return 6;
    if ( modifiedFeatureId )
      *modifiedFeatureId = f.id();
    // The first feature that takes the ring ends the search, so of two overlapping polygons only
    // one gets the hole.
    return 0;
  }
  return result;
}

static QList<OrvPoint> curvePoints( const OrvCurveV2 *curve )
{
  // Keeps x and y only; other coordinates of the curve's points do not reach the new ring or part.
  QList<OrvPoint> points;
  if ( !curve )
    return points;
  QList<OrvPointV2> v2;
  curve->points( v2 );
  for ( const OrvPointV2 &p : qAsConst( v2 ) )
    points << OrvPoint( p.x(), p.y() );
  return points;
}

int OrvVectorLayerEditUtils::addRing( OrvCurveV2 *ring, const OrvFeatureIds &targetFeatureIds, OrvFeatureId *modifiedFeatureId )
{
  // Checked before the layer, so a null ring gives 2 even without one; the id is cleared here
  // because the list form is not reached.
  if ( !ring )
  {
    if ( modifiedFeatureId )
      *modifiedFeatureId = 0;
    return 2;
  }
  return addRing( curvePoints( ring ), targetFeatureIds, modifiedFeatureId );
}

int OrvVectorLayerEditUtils::addPart( const QList<OrvPoint> &points, OrvFeatureId featureId )
{
  if ( !L || !L->isEditable() )
    return 6;
  OrvFeature f;
  OrvFeatureRequest request( featureId );
  request.setSubsetOfAttributes( OrvAttributeList() );
  if ( !L->getFeatures( request ).nextFeature( f ) || f.id() != featureId )
    return 4;
  OrvGeometry g = f.constGeometry() ? *f.constGeometry() : OrvGeometry();
  int result;
  if ( g.isEmpty() )
  {
    // A feature without geometry gets the part as its geometry.
    OrvGeometry part;
    result = part.addPart( points, L->geometryType() );
    g = part;
  }
  else
    result = g.addPart( points, L->geometryType() );
  // The engine's code goes back as it is, with nothing stored, since only the copy was changed.
  if ( result != 0 )
    return result;
  return L->changeGeometry( featureId, &g ) ? 0 : 6;
}

int OrvVectorLayerEditUtils::addPart( const QList<OrvPointV2> &points, OrvFeatureId featureId )
{
  QList<OrvPoint> pts;
  for ( const OrvPointV2 &p : points )
    pts << OrvPoint( p.x(), p.y() );
  return addPart( pts, featureId );
}

int OrvVectorLayerEditUtils::addPart( OrvCurveV2 *ring, OrvFeatureId featureId )
{
  if ( !ring )
    return 2;
  return addPart( curvePoints( ring ), featureId );
}

int OrvVectorLayerEditUtils::translateFeature( OrvFeatureId featureId, double dx, double dy )
{
  return L ? L->translateFeature( featureId, dx, dy ) : 1;
}

int OrvVectorLayerEditUtils::splitParts( const QList<OrvPoint> &splitLine, bool topologicalEditing )
{
  return L ? L->splitParts( splitLine, topologicalEditing ) : 4;
}

int OrvVectorLayerEditUtils::splitFeatures( const QList<OrvPoint> &splitLine, bool topologicalEditing )
{
  return L ? L->splitFeatures( splitLine, topologicalEditing ) : 4;
}

int OrvVectorLayerEditUtils::addTopologicalPoints( const OrvGeometry *geom )
{
  return L ? L->addTopologicalPoints( geom ) : 1;
}

int OrvVectorLayerEditUtils::addTopologicalPoints( const OrvPoint &p )
{
  return L ? L->addTopologicalPoints( p ) : 1;
}

int OrvVectorLayerEditUtils::insertSegmentVerticesForSnap( const QList<OrvSnappingResult> &snapResults )
{
  return L ? L->insertSegmentVerticesForSnap( snapResults ) : 1;
}

OrvGeometryCache *OrvVectorLayerEditUtils::cache()
{
  return L ? L->cache() : nullptr;
}

int OrvVectorLayerEditUtils::boundingBoxFromPointList( const QList<OrvPoint> &list, double &xmin, double &ymin, double &xmax, double &ymax ) const
{
  xmin = ymin = xmax = ymax = 0;
  if ( list.isEmpty() )
    return 1;
  // Starting from the first point and not from 0 matters: points with x from 5 to 9 must give xmin
  // 5, not 0.
  xmin = xmax = list.first().x();
  ymin = ymax = list.first().y();
  for ( const OrvPoint &p : list )
  {
    xmin = std::min( xmin, p.x() );
    xmax = std::max( xmax, p.x() );
    ymin = std::min( ymin, p.y() );
    ymax = std::max( ymax, p.y() );
  }
  return 0;
}
