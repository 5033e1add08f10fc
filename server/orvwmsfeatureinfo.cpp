#include "server/orvwmsfeatureinfo.h"

#include <algorithm>
#include <limits>

#include <QSet>

#include "expressions/orvexpression.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "vector/orvvectorlayer.h"
#include "server/orvaccesscontrol.h"
#include "server/orvfeatureconditions.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvmapserviceexception.h"
#include "server/orvrequestfeaturefilter.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsmaprequest.h"
#include "server/orvwmsutils.h"

OrvWmsFeatureInfo::OrvWmsFeatureInfo( const OrvServiceContext &context, const OrvWMSConfigParser &parser, const QString &version )
  : mContext( context )
  , mParser( parser )
  , mVersion( version )
{
}

QList<OrvFeatureInfoWriter::LayerFeatures> OrvWmsFeatureInfo::features() const
{
  const OrvRequestParameters &request = mContext.request;
  const bool v130 = mVersion == QLatin1String( "1.3.0" );
  const QStringList queryLayers = request.names( QStringLiteral( "QUERY_LAYERS" ) );
  if ( queryLayers.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The QUERY_LAYERS parameter is missing" ) );
  QStringList names = request.names( QStringLiteral( "LAYERS" ) );
  if ( names.isEmpty() )
    names = queryLayers;
  checkDrawn( queryLayers, names );
  const OrvWmsMapRequest map( mContext, mParser, mVersion, names, QStringList() );
  const OrvMapSettings &settings = map.settings();

  // A point that is not a pixel of the map (or no number) is an invalid point.
  int i = -1, j = -1;
  try
  {
    i = request.integer( v130 ? QStringLiteral( "I" ) : QStringLiteral( "X" ), -1, 0, map.imageSize().width() - 1 );
    j = request.integer( v130 ? QStringLiteral( "J" ) : QStringLiteral( "Y" ), -1, 0, map.imageSize().height() - 1 );
  }
  catch ( const OrvMapServiceException & )
  {
    i = j = -1;
  }
  if ( i < 0 || j < 0 )
    throw OrvMapServiceException( v130 ? QStringLiteral( "InvalidPoint" ) : QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The point queried is not on the map" ) );

  // More features than the server answers with are asked for: it answers with its most.
  const int featureCount = std::min( request.integer( QStringLiteral( "FEATURE_COUNT" ), 1, 1, std::numeric_limits<int>::max() ), MAX_FEATURE_COUNT );
  const int tolerance = request.integer( QStringLiteral( "FI_POINT_TOLERANCE" ), 3, 0, 100 );
  const OrvPoint center = map.imageToMap( i + 0.5, j + 0.5 );
  // The pixel itself and the tolerance around it.
  const double rx = ( tolerance + 0.5 ) * map.pixelWidth();
  const double ry = ( tolerance + 0.5 ) * map.pixelHeight();
  const OrvRectangle searchRect( center.x() - rx, center.y() - ry, center.x() + rx, center.y() + ry );

  OrvRequestFeatureFilter filter( mContext.accessControl );
  const QMap<QString, QString> filters = request.perLayer( QStringLiteral( "FILTER" ) );
  const QStringList disabled = mParser.identifyDisabledLayers();
  QList<OrvFeatureInfoWriter::LayerFeatures> results;
  OrvLayerStateKeeper keeper;
  for ( const QString &name : queryLayers )
  {
    const QList<OrvMapLayer *> layers = mParser.mapLayerFromStyle( name, QString() );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( name ) );
    // A group is queried through those of its layers that can be.
    QList<OrvVectorLayer *> queried;
    for ( OrvMapLayer *layer : layers )
    {
      OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer );
      if ( vector && !disabled.contains( layer->id() ) )
        queried << vector;
    }
    if ( queried.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotQueryable" ), QStringLiteral( "Layer \"%1\" is not queryable" ).arg( name ) );
    for ( OrvVectorLayer *vector : qAsConst( queried ) )
    {
      OrvMapLayer *layer = vector;
      OrvWmsUtils::narrowToAccessControl( keeper, mContext.accessControl, vector, name );
      if ( filters.contains( name ) )
        filter.addLayerFilter( vector, filters.value( name ) );
      OrvFeatureConditions conditions;
      conditions.setRect( settings.mapToLayerCoordinates( layer, searchRect ) );
      conditions.addExpression( filter.layerExpression( vector ), QStringLiteral( "The filters" ) );
      OrvFeatureRequest featureRequest = conditions.request( vector );
      if ( !conditions.acceptChecks() )
        featureRequest.setLimit( featureCount );
      OrvFeatureInfoWriter::LayerFeatures found;
      found.name = layers.size() == 1 ? name : vector->name();
      found.layer = vector;
      found.attributes = attributes( vector );
      OrvFeatureIterator it = vector->getFeatures( featureRequest );
      OrvFeature feature;
      while ( found.features.size() < featureCount && it.nextFeature( feature ) )
      {
        if ( conditions.accept( feature ) )
          found.features << feature;
      }
      conditions.check();
      showRelatedValues( vector, found.features );
      results << found;
    }
  }
  return results;
}

void OrvWmsFeatureInfo::checkDrawn( const QStringList &queryLayers, const QStringList &names ) const
{
  // A layer of a group drawn is drawn too.
  QSet<QString> drawn;
  for ( const QString &name : names )
  {
    for ( const OrvMapLayer *layer : mParser.mapLayerFromStyle( name, QString() ) )
      drawn.insert( layer->id() );
  }
  for ( const QString &name : queryLayers )
  {
    if ( names.contains( name ) )
      continue;
    const QList<OrvMapLayer *> layers = mParser.mapLayerFromStyle( name, QString() );
    bool among = !layers.isEmpty();
    for ( const OrvMapLayer *layer : layers )
      among = among && drawn.contains( layer->id() );
    if ( !among )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" of QUERY_LAYERS is not among LAYERS" ).arg( name ) );
  }
}

bool OrvWmsFeatureInfo::readable( const OrvMapLayer *layer ) const
{
  return layer && ( !mContext.accessControl || mContext.accessControl->layerReadPermission( layer ) );
}

QStringList OrvWmsFeatureInfo::attributes( OrvVectorLayer *layer ) const
{
  const OrvFields fields = layer->fields();
  const QList<OrvVectorJoinInfo> joins = layer->vectorJoins();
  QStringList names;
  for ( int f = 0; f < fields.count(); ++f )
  {
    if ( fields.fieldOrigin( f ) == OrvFields::OriginJoin )
    {
      const int join = fields.fieldOriginIndex( f );
      if ( join < 0 || join >= joins.size() || !readable( OrvMapLayerRegistry::instance()->mapLayer( joins.at( join ).joinLayerId ) ) )
        continue;
    }
    names << fields.at( f ).name();
  }
  return mContext.accessControl ? mContext.accessControl->layerAttributes( layer, names ) : names;
}

void OrvWmsFeatureInfo::showRelatedValues( OrvVectorLayer *layer, QList<OrvFeature> &features ) const
{
  const OrvFields fields = layer->fields();
  for ( int f = 0; f < fields.count(); ++f )
  {
    if ( layer->editorWidgetV2( f ) != QLatin1String( "ValueRelation" ) )
      continue;
    const QVariantMap config = layer->editorWidgetV2Config( f );
    OrvVectorLayer *related = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( config.value( QStringLiteral( "Layer" ) ).toString() ) );
    if ( !readable( related ) )
      continue;
    const QString key = config.value( QStringLiteral( "Key" ) ).toString();
    const int valueIndex = related->fields().fieldNameIndex( config.value( QStringLiteral( "Value" ) ).toString() );
    if ( related->fields().fieldNameIndex( key ) < 0 || valueIndex < 0 )
      continue;
    // Each key is looked up once, in the related layer's row of that key.
    QHash<QString, QVariant> values;
    for ( OrvFeature &feature : features )
    {
      const QVariant keyValue = feature.attribute( f );
      if ( keyValue.isNull() )
        continue;
      const QString keyText = keyValue.toString();
      if ( !values.contains( keyText ) )
      {
        OrvFeatureRequest request;
        request.setFlags( OrvFeatureRequest::NoGeometry );
        request.setFilterExpression( QStringLiteral( "%1 = %2" ).arg( OrvExpression::quotedColumnRef( key ), OrvExpression::quotedValue( keyValue ) ) );
        request.setLimit( 1 );
        OrvFeature row;
        OrvFeatureIterator it = related->getFeatures( request );
        values.insert( keyText, it.nextFeature( row ) ? row.attribute( valueIndex ) : keyValue );
      }
      feature.setAttribute( f, values.value( keyText ) );
    }
  }
}
