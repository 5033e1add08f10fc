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
#include "vector/orvvectorlayerjoinbuffer.h"
#include "server/orvfeatureconditions.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvlayerview.h"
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

  OrvRequestFeatureFilter filter( *mContext.access );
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
      const OrvLayerView &view = mContext.access->view( vector );
      view.narrow( keeper );
      if ( filters.contains( name ) )
        filter.addLayerFilter( view, filters.value( name ) );
      OrvFeatureConditions conditions( view );
      conditions.setRect( settings.mapToLayerCoordinates( layer, searchRect ) );
      // The request's filters; the view's rows the conditions hold already.
      const OrvExpression requested = filter.requestExpression( vector );
      if ( requested.rootNode() )
        conditions.addExpression( requested, QStringLiteral( "The filters" ) );
      OrvFeatureRequest featureRequest = conditions.request();
      if ( !conditions.acceptChecks() )
        featureRequest.setLimit( featureCount );
      OrvFeatureInfoWriter::LayerFeatures found;
      found.name = layers.size() == 1 ? name : vector->name();
      found.layer = vector;
      found.attributes = attributes( view, keeper );
      OrvFeatureIterator it = vector->getFeatures( featureRequest );
      OrvFeature feature;
      while ( found.features.size() < featureCount && it.nextFeature( feature ) )
      {
        if ( conditions.accept( feature ) )
          found.features << feature;
      }
      conditions.check();
      withholdJoinedRows( view, found.features, keeper );
      showRelatedValues( view, found.features, keeper );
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

const OrvLayerView *OrvWmsFeatureInfo::joinView( const OrvVectorJoinInfo &join, OrvLayerStateKeeper &keeper ) const
{
  OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( join.joinLayerId );
  if ( !layer )
    return nullptr;
  const OrvLayerView &view = mContext.access->view( layer );
  if ( !view.layer() || !view.canRead() )
    return nullptr;
  view.narrow( keeper );
  return &view;
}

QStringList OrvWmsFeatureInfo::attributes( const OrvLayerView &view, OrvLayerStateKeeper &keeper ) const
{
  OrvVectorLayer *layer = view.layer();
  const OrvFields &fields = view.layerFields();
  const QList<OrvVectorJoinInfo> joins = layer->vectorJoins();
  QStringList names;
  for ( int f = 0; f < fields.count(); ++f )
  {
    if ( !view.shows( fields.at( f ).name() ) )
      continue;
    if ( fields.fieldOrigin( f ) == OrvFields::OriginJoin )
    {
      // A joined field is shown when the join layer's view shows its field.
      const int join = fields.fieldOriginIndex( f );
      const OrvLayerView *other = join < 0 || join >= joins.size() ? nullptr : joinView( joins.at( join ), keeper );
      if ( !other )
        continue;
      bool shown = false;
      const OrvFields joinedFields = other->layerFields();
      for ( int k = 0; k < joinedFields.count() && !shown; ++k )
      {
        const QString joinedName = OrvVectorLayerJoinBuffer::joinedFieldName( joins.at( join ), other->layer(), joinedFields.at( k ).name() );
        shown = joinedName == fields.at( f ).name() && other->shows( joinedFields.at( k ).name() );
      }
      if ( !shown )
        continue;
    }
    names << fields.at( f ).name();
  }
  return names;
}

void OrvWmsFeatureInfo::withholdJoinedRows( const OrvLayerView &view, QList<OrvFeature> &features, OrvLayerStateKeeper &keeper ) const
{
  OrvVectorLayer *layer = view.layer();
  const OrvFields &fields = view.layerFields();
  const QList<OrvVectorJoinInfo> joins = layer->vectorJoins();
  for ( int j = 0; j < joins.size(); ++j )
  {
    const OrvVectorJoinInfo &join = joins.at( j );
    const OrvLayerView *other = joinView( join, keeper );
    const int target = fields.fieldNameIndex( join.targetFieldName );
    QList<int> joined;
    for ( int f = 0; f < fields.count(); ++f )
    {
      if ( fields.fieldOrigin( f ) == OrvFields::OriginJoin && fields.fieldOriginIndex( f ) == j )
        joined << f;
    }
    // A row of the join layer that its view hides joins nothing: the row is
    // looked up again through the view.
    QHash<QString, bool> seen;
    for ( OrvFeature &feature : features )
    {
      const QVariant key = target < 0 ? QVariant() : feature.attribute( target );
      bool visible = false;
      if ( other && !key.isNull() && other->shows( join.joinFieldName ) )
      {
        const QString keyText = key.toString();
        if ( !seen.contains( keyText ) )
        {
          OrvFeatureConditions conditions( *other );
          conditions.addExpression( QStringLiteral( "%1 = %2" ).arg( OrvExpression::quotedColumnRef( join.joinFieldName ), OrvExpression::quotedValue( key ) ), QStringLiteral( "The join" ) );
          OrvFeatureRequest request = conditions.request();
          request.setFlags( OrvFeatureRequest::NoGeometry );
          OrvFeatureIterator it = other->layer()->getFeatures( request );
          OrvFeature row;
          bool found = false;
          while ( !found && it.nextFeature( row ) )
            found = conditions.accept( row );
          conditions.check();
          seen.insert( keyText, found );
        }
        visible = seen.value( keyText );
      }
      if ( visible )
        continue;
      for ( int f : qAsConst( joined ) )
        feature.setAttribute( f, QVariant( fields.at( f ).type() ) );
    }
  }
}

void OrvWmsFeatureInfo::showRelatedValues( const OrvLayerView &view, QList<OrvFeature> &features, OrvLayerStateKeeper &keeper ) const
{
  OrvVectorLayer *layer = view.layer();
  const OrvFields &fields = view.layerFields();
  for ( int f = 0; f < fields.count(); ++f )
  {
    if ( layer->editorWidgetV2( f ) != QLatin1String( "ValueRelation" ) )
      continue;
    const QVariantMap config = layer->editorWidgetV2Config( f );
    OrvMapLayer *relatedLayer = OrvMapLayerRegistry::instance()->mapLayer( config.value( QStringLiteral( "Layer" ) ).toString() );
    if ( !relatedLayer )
      continue;
    // The related layer is read through its view: its rows, and its key and
    // value fields only where the view shows them.
    const OrvLayerView &related = mContext.access->view( relatedLayer );
    const QString key = config.value( QStringLiteral( "Key" ) ).toString();
    const QString value = config.value( QStringLiteral( "Value" ) ).toString();
    if ( !related.layer() || !related.canRead() || !related.shows( key ) || !related.shows( value ) )
      continue;
    related.narrow( keeper );
    const int valueIndex = related.layerFields().fieldNameIndex( value );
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
        OrvFeatureConditions conditions( related );
        conditions.addExpression( QStringLiteral( "%1 = %2" ).arg( OrvExpression::quotedColumnRef( key ), OrvExpression::quotedValue( keyValue ) ), QStringLiteral( "The value relation" ) );
        OrvFeatureRequest request = conditions.request();
        request.setFlags( OrvFeatureRequest::NoGeometry );
        OrvFeature row;
        bool found = false;
        OrvFeatureIterator it = related.layer()->getFeatures( request );
        while ( !found && it.nextFeature( row ) )
          found = conditions.accept( row );
        conditions.check();
        values.insert( keyText, found ? row.attribute( valueIndex ) : keyValue );
      }
      feature.setAttribute( f, values.value( keyText ) );
    }
  }
}
