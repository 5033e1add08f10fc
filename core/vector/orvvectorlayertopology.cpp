// Vector layer members that relate a layer's features to others: polygon
// intersections and the project's relations.
#include "vector/orvvectorlayer.h"

#include <memory>

#include "layers/orvmaplayerregistry.h"
#include "layers/orvproject.h"
#include "layers/orvrelation.h"
#include "layers/orvrelationmanager.h"

// Cuts from geom what this layer's other features cover. Returns 0 when done or when nothing
// overlaps, 1 when geom is not a usable polygon, 2 when the union or difference gives no result,
// and 3 when nothing would be left. Since geom is assigned only at the end, any nonzero result
// leaves it as it was.
int OrvVectorLayer::removePolygonIntersections( OrvGeometry *geom, const OrvFeatureIds &ignoreFeatures )
{
  if ( !geom || geom->isEmpty() || geom->type() != Orvo::Polygon )
    return 1;

  QList<OrvGeometry> covering;
  OrvFeatureRequest request;
  request.setFilterRect( geom->boundingBox() );
  request.setSubsetOfAttributes( OrvAttributeList() );
  OrvFeatureIterator it = getFeatures( request );
  OrvFeature feature;
  while ( it.nextFeature( feature ) )
  {
    if ( ignoreFeatures.contains( feature.id() ) || !feature.constGeometry() || feature.constGeometry()->isEmpty() )
      continue;
    // The request selects by rectangle, so the shapes themselves are tested here before they count
    // as covering.
    if ( feature.constGeometry()->intersects( geom ) )
      covering << *feature.constGeometry();
  }
  if ( covering.isEmpty() )
    return 0;

  // Merging the neighbours first means a single difference is enough, however many there are.
  const OrvGeometry cover = OrvGeometry::unaryUnion( covering );
  if ( cover.isEmpty() )
    return 2;
  std::unique_ptr<OrvGeometry> rest( geom->difference( &cover ) );
  if ( !rest )
    return 2;
  if ( rest->isEmpty() || rest->isGeosEmpty() )
    return 3;
  *geom = *rest;
  return 0;
}

// Layers are taken in order of their ids, each cutting what the earlier ones left. The first
// nonzero result stops the loop and is returned, while cuts already made for earlier layers stay
// in this geometry.
int OrvGeometry::avoidIntersections( const QMap<OrvVectorLayer *, QSet<OrvFeatureId>> &ignoreFeatures )
{
  if ( isEmpty() || type() != Orvo::Polygon )
    return 1;
  OrvProject *project = OrvProject::instance();
  const QMap<QString, OrvMapLayer *> layers = OrvMapLayerRegistry::instance()->mapLayers();
  for ( OrvMapLayer *mapLayer : layers )
  {
    OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( mapLayer );
    bool enabled = false, avoid = false;
    int snapType = 0, unit = 0;
    double tolerance = 0;
    if ( !layer || !project->snapSettingsForLayer( layer->id(), enabled, snapType, unit, tolerance, avoid ) || !avoid )
      continue;
    // A layer without an entry in ignoreFeatures gets an empty set, so all its features count.
    const int result = layer->removePolygonIntersections( this, ignoreFeatures.value( layer ) );
    if ( result != 0 )
      return result;
  }
  return 0;
}

QList<OrvRelation> OrvVectorLayer::referencingRelations( int idx )
{
  return OrvProject::instance()->relationManager()->referencingRelations( this, idx );
}
