/*
 * Turns the attribute names a provider withholds into field indexes, each paired with a null of
 * the field's type.
 */
#include "rendering/orvfeaturefilterprovider.h"

#include "vector/orvvectorlayer.h"

QList<QPair<int, QVariant>> OrvFeatureFilterProvider::withheldFields( const OrvVectorLayer *layer ) const
{
  QList<QPair<int, QVariant>> withheld;
  if ( !layer )
    return withheld;
  const QSet<QString> names = withheldAttributes( layer );
  if ( names.isEmpty() )
    return withheld;
  const OrvFields fields = layer->fields();
  for ( int i = 0; i < fields.count(); ++i )
  {
    // Names the layer has no field for match nothing and are dropped.
    if ( names.contains( fields.at( i ).name() ) )
      withheld << qMakePair( i, QVariant( fields.at( i ).type() ) );
  }
  return withheld;
}
