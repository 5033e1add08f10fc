// The members of OrvRelation that reach the features of its layers: they
// need the vector layer, which comes after the relation in include order.
#include "layers/orvrelation.h"

#include <QStringList>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayerregistry.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // Gives null for an empty id and for a layer that is not a vector layer, so callers have to test
  // the result.
  OrvVectorLayer *vectorLayer( const QString &id )
  {
    return id.isEmpty() ? nullptr : qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( id ) );
  }

  // The result runs parallel to the pairs, with -1 for a name the layer lacks. With pairs
  // (parent_id, id) and (zone, code) and a referencing layer of fields id, parent_id, it is {1,
  // -1}. Without a layer it is empty, not filled with -1.
  QList<int> indexes( const OrvVectorLayer *layer, const QList<OrvRelation::FieldPair> &pairs, bool referencing )
  {
    QList<int> found;
    if ( !layer )
      return found;
    const OrvFields fields = layer->fields();
    for ( const OrvRelation::FieldPair &pair : pairs )
      found << fields.fieldNameIndex( referencing ? pair.first : pair.second );
    return found;
  }

  // No conditions becomes FALSE, because a request without a filter would return the whole layer
  // instead of nothing.
  OrvFeatureRequest filterRequest( const QStringList &conditions )
  {
    OrvFeatureRequest request;
    request.setFilterExpression( conditions.isEmpty() ? QStringLiteral( "FALSE" ) : conditions.join( QStringLiteral( " AND " ) ) );
    return request;
  }
}

OrvVectorLayer *OrvRelation::referencingLayer() const { return vectorLayer( mReferencingLayerId ); }
OrvVectorLayer *OrvRelation::referencedLayer() const { return vectorLayer( mReferencedLayerId ); }
QList<int> OrvRelation::referencingFields() const { return indexes( referencingLayer(), mFieldPairs, true ); }
QList<int> OrvRelation::referencedFields() const { return indexes( referencedLayer(), mFieldPairs, false ); }

bool OrvRelation::isValid() const
{
  const OrvVectorLayer *referencing = referencingLayer();
  const OrvVectorLayer *referenced = referencedLayer();
  // The layers are tested before the fields: for a null layer indexes() returns an empty list,
  // which holds no -1 and would pass the check below.
  if ( mRelationId.isEmpty() || mFieldPairs.isEmpty() || !referencing || !referenced )
    return false;
  // Every pair names a field of each layer.
  return !indexes( referencing, mFieldPairs, true ).contains( -1 ) && !indexes( referenced, mFieldPairs, false ).contains( -1 );
}

// Goes from parent to children: the names are the referencing layer's, the values those of the
// referenced feature. With the pair (parent_id, id) and a feature whose id is 7, the condition
// asks for parent_id equal to 7.
QString OrvRelation::getRelatedFeaturesFilter( const OrvFeature &feature ) const
{
  // Values are quoted by the expression engine, never pasted in.
  QStringList conditions;
  for ( const FieldPair &pair : mFieldPairs )
    conditions << OrvExpression::createFieldEqualityExpression( pair.first, feature.attribute( pair.second ) );
  return conditions.isEmpty() ? QStringLiteral( "FALSE" ) : conditions.join( QStringLiteral( " AND " ) );
}

OrvFeatureRequest OrvRelation::getRelatedFeaturesRequest( const OrvFeature &feature ) const
{
  OrvFeatureRequest request;
  request.setFilterExpression( getRelatedFeaturesFilter( feature ) );
  return request;
}

OrvFeatureIterator OrvRelation::getRelatedFeatures( const OrvFeature &feature ) const
{
  OrvVectorLayer *layer = referencingLayer();
  return layer ? layer->getFeatures( getRelatedFeaturesRequest( feature ) ) : OrvFeatureIterator();
}

// Goes from child to parent. The attributes must stand in the field order of the referencing
// layer, since values are picked by position.
OrvFeatureRequest OrvRelation::getReferencedFeatureRequest( const OrvAttributes &attributes ) const
{
  QStringList conditions;
  const QList<int> referencing = referencingFields();
  for ( int i = 0; i < mFieldPairs.size(); ++i )
  {
    const int index = i < referencing.size() ? referencing.at( i ) : -1;
    // A key with a part missing matches nothing. Leaving out just that condition would make a
    // composite key match too many features.
    if ( index < 0 || index >= attributes.size() )
      return filterRequest( QStringList() );
    conditions << OrvExpression::createFieldEqualityExpression( mFieldPairs.at( i ).second, attributes.at( index ) );
  }
  return filterRequest( conditions );
}

OrvFeatureRequest OrvRelation::getReferencedFeatureRequest( const OrvFeature &feature ) const
{
  QStringList conditions;
  for ( const FieldPair &pair : mFieldPairs )
    conditions << OrvExpression::createFieldEqualityExpression( pair.second, feature.attribute( pair.first ) );
  return filterRequest( conditions );
}

// Where several features match, the first one the provider returns is taken; without a referenced
// layer the result is a default-constructed feature.
OrvFeature OrvRelation::getReferencedFeature( const OrvFeature &feature ) const
{
  OrvFeature found;
  if ( OrvVectorLayer *layer = referencedLayer() )
  {
    OrvFeatureIterator it = layer->getFeatures( getReferencedFeatureRequest( feature ).setLimit( 1 ) );
    it.nextFeature( found );
  }
  return found;
}
