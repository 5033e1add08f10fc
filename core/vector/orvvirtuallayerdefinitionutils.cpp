/*
 * Turns a layer and its vector joins into one SELECT for a virtual layer. The layer is aliased t
 * and the join layers j1, j2 and so on; each alias is registered as a source with its layer's id
 * while the column list and the FROM text grow alongside.
 */
#include "vector/orvvirtuallayerdefinitionutils.h"

#include "layers/orvmaplayerregistry.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvvectorlayer.h"

OrvVirtualLayerDefinition OrvVirtualLayerDefinitionUtils::fromJoinedLayer( OrvVectorLayer *layer )
{
  OrvVirtualLayerDefinition def;
  if ( !layer )
    return def;
  auto q = []( const QString &name ) { return OrvSqliteDatabase::quotedIdentifier( name ); };

  QStringList columns;
  columns << QStringLiteral( "t.rowid AS %1" ).arg( q( QStringLiteral( "_uid_" ) ) );
  const bool geometry = layer->wkbType() != Orvo::WKBNoGeometry && layer->wkbType() != Orvo::WKBUnknown;
  if ( geometry )
    columns << QStringLiteral( "t.geometry" );
  const OrvFields fields = layer->fields();
  for ( int i = 0; i < fields.count(); ++i )
  {
    // Only provider fields are taken from t; joined ones follow below from their own layers.
    if ( fields.fieldOrigin( i ) == OrvFields::OriginProvider )
      columns << QStringLiteral( "t.%1" ).arg( q( fields.at( i ).name() ) );
  }
  def.addSource( QStringLiteral( "t" ), layer->id() );

  QString from = QStringLiteral( "t" );
  int n = 0;
  for ( const OrvVectorJoinInfo &join : layer->vectorJoins() )
  {
    OrvVectorLayer *joinLayer = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( join.joinLayerId ) );
    if ( !joinLayer )
      continue;
    // Counted after the check above, so a join without a usable layer leaves no gap in the
    // aliases.
    const QString alias = QStringLiteral( "j%1" ).arg( ++n );
    def.addSource( alias, join.joinLayerId );
    // Only a null prefix falls back to the layer's name: field pop of layer towns becomes
    // towns_pop. A prefix that is empty but not null leaves it pop.
    const QString prefix = join.prefix.isNull() ? joinLayer->name() + '_' : join.prefix;
    const OrvFields joinFields = joinLayer->fields();
    const QStringList *subset = join.joinFieldNamesSubset();
    for ( int i = 0; i < joinFields.count(); ++i )
    {
      const QString name = joinFields.at( i ).name();
      // The join field only repeats the target field's value. A null subset lets all other fields
      // through.
      if ( name == join.joinFieldName || ( subset && !subset->contains( name ) ) )
        continue;
      columns << QStringLiteral( "%1.%2 AS %3" ).arg( alias, q( name ), q( prefix + name ) );
    }
    from += QStringLiteral( " LEFT JOIN %1 ON t.%2 = %1.%3" ).arg( alias, q( join.targetFieldName ), q( join.joinFieldName ) );
  }

  def.setQuery( QStringLiteral( "SELECT %1 FROM %2" ).arg( columns.join( QLatin1String( ", " ) ), from ) );
  def.setUid( QStringLiteral( "_uid_" ) );
  if ( geometry )
  {
    def.setGeometryField( QStringLiteral( "geometry" ) );
    def.setGeometryWkbType( OrvWKBTypes::fromOldWkbType( layer->wkbType() ) );
    def.setGeometrySrid( layer->crs().isValid() ? layer->crs().postgisSrid() : 0 );
  }
  return def;
}
