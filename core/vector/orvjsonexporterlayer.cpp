// The JSON exporter's vector layer and the features related to an exported
// feature: kept with the layers, which the exporter knows only by a forward
// declaration.
#include "ogc/orvjsonutils.h"

#include "providers/orvfeatureiterator.h"
#include "layers/orvproject.h"
#include "layers/orvrelation.h"
#include "layers/orvrelationmanager.h"
#include "vector/orvvectorlayer.h"

void OrvJSONExporter::setVectorLayer( OrvVectorLayer *vectorLayer )
{
  mLayer = vectorLayer;
  if ( vectorLayer )
    mCrs = vectorLayer->crs();
}

OrvVectorLayer *OrvJSONExporter::vectorLayer() const
{
  return qobject_cast<OrvVectorLayer *>( mLayer.data() );
}

QStringList OrvJSONExporter::relatedProperties( const OrvFeature &feature ) const
{
  QStringList properties;
  OrvVectorLayer *layer = vectorLayer();
  if ( !layer )
    return properties;
  const QList<OrvRelation> relations = OrvProject::instance()->relationManager()->referencedRelations( layer );
  for ( const OrvRelation &relation : relations )
  {
    QStringList related;
    OrvFeatureIterator it = relation.getRelatedFeatures( feature );
    OrvFeature child;
    while ( it.nextFeature( child ) )
      related << OrvJSONUtils::exportAttributes( child );
    properties << OrvJSONUtils::encodeValue( relation.name() ) + QStringLiteral( ":[" ) + related.join( ',' ) + ']';
  }
  return properties;
}
