/*
 * Finds the features at a queried pixel. The queried names are checked against the drawn ones, a
 * map is set up from the request to turn the pixel into a search rectangle, and the vector layers
 * behind the names are read through the access control's views. Rows that pass the conditions are
 * collected up to the feature count, then their value relation fields are filled from the related
 * layers. One state keeper serves the whole run and lives until the results are returned. Bad
 * layer names or points end the request with a service exception, not a partial list.
 */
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
#include "server/orvfeatureconditions.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvrequestfeaturefilter.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsmaprequest.h"
#include "server/orvwmsutils.h"

// The context and the parser are kept by reference, so both must outlive this object.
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
  // Without LAYERS the queried layers themselves make up the map, and the check below then passes
  // for each of them.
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
  // The default -1 stands for a missing coordinate, so it meets the same error as one outside the
  // image.
  if ( i < 0 || j < 0 )
    throw OrvMapServiceException( v130 ? QStringLiteral( "InvalidPoint" ) : QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The point queried is not on the map" ) );

  // More features than the server answers with are asked for: it answers with its most.
  const int featureCount = std::min( request.integer( QStringLiteral( "FEATURE_COUNT" ), 1, 1, std::numeric_limits<int>::max() ), MAX_FEATURE_COUNT );
  const int tolerance = request.integer( QStringLiteral( "FI_POINT_TOLERANCE" ), 3, 0, 100 );
  // The added half addresses the pixel's centre: column 0 is taken at 0.5, not at the image's
  // edge.
  const OrvPoint center = map.imageToMap( i + 0.5, j + 0.5 );
  // The pixel itself and the tolerance around it.
  const double rx = ( tolerance + 0.5 ) * map.pixelWidth();
  const double ry = ( tolerance + 0.5 ) * map.pixelHeight();
  // With the default tolerance of 3 the rectangle reaches 3.5 pixels from the centre on either
  // side, 7 pixels across; with 0 it covers just the pixel asked for.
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
    // Layers that are not vector layers or are disabled drop out of a group silently; the name is
    // refused only when nothing is left of it.
    if ( queried.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotQueryable" ), QStringLiteral( "Layer \"%1\" is not queryable" ).arg( name ) );
    for ( OrvVectorLayer *vector : qAsConst( queried ) )
    {
      OrvMapLayer *layer = vector;
      const OrvLayerView &view = mContext.access->view( vector );
      view.narrow( keeper );
      // Filters are keyed by the published name, so a group's filter is added for each vector
      // layer queried in it.
      if ( filters.contains( name ) )
        filter.addLayerFilter( view, filters.value( name ) );
      OrvFeatureConditions conditions( view );
      // The rectangle is in the map's coordinates and the layer may have others, so it is
      // transformed for each layer.
      conditions.setRect( settings.mapToLayerCoordinates( layer, searchRect ) );
      // The request's filters; the view's rows the conditions hold already.
      const OrvExpression requested = filter.requestExpression( vector );
      if ( requested.rootNode() )
        conditions.addExpression( requested, QStringLiteral( "The filters" ) );
      OrvFeatureRequest featureRequest = conditions.request();
      // The limit may go into the request only when no row is rejected afterwards. Otherwise a
      // limit of 10 could deliver 10 rows of which accept() keeps 3, although more matches follow;
      // the loop below then does the counting alone.
      if ( !conditions.acceptChecks() )
        featureRequest.setLimit( featureCount );
      OrvFeatureInfoWriter::LayerFeatures found;
      // A group gives one result per queried layer, told apart by the layers' own names; a name
      // that stands for a single layer is kept as requested.
      found.name = layers.size() == 1 ? name : vector->name();
      found.layer = vector;
      found.attributes = view.shownNames();
      OrvFeatureIterator it = vector->getFeatures( featureRequest );
      OrvFeature feature;
      // The count is tested first, so no row is fetched once the list is full.
      while ( found.features.size() < featureCount && it.nextFeature( feature ) )
      {
        if ( conditions.accept( feature ) )
          found.features << feature;
      }
      conditions.check( it );
      // Values are replaced only after accept() has judged the rows; done earlier, the conditions
      // would compare with the related values instead of the stored ones.
      showRelatedValues( view, found.features, keeper );
      results << found;
    }
  }
  return results;
}

// Compares layer ids, not just names. With a group of layers A and B in LAYERS, querying A passes;
// with only A in LAYERS, querying the group fails because B is not drawn.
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
    // A name that resolves to no layer counts as not drawn, which the loop alone would not notice.
    bool among = !layers.isEmpty();
    for ( const OrvMapLayer *layer : layers )
      among = among && drawn.contains( layer->id() );
    if ( !among )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" of QUERY_LAYERS is not among LAYERS" ).arg( name ) );
  }
}

// Changes the features in place. A field keeps its stored value when the related layer is not
// found, its value field is not shown, or no row comes back for the key.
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
    if ( !related.layer() || !related.shows( value ) )
      continue;
    related.narrow( keeper );
    // The index counts in the related layer's full field list, not in the shown names, and picks
    // the value out of the row below.
    const int valueIndex = related.layerFields().fieldNameIndex( value );
    for ( OrvFeature &feature : features )
    {
      // The stored value serves as the key, so it is read before it is overwritten.
      const OrvAttributes row = related.shownRow( key, feature.attribute( f ) );
      if ( !row.isEmpty() )
        feature.setAttribute( f, row.value( valueIndex ) );
    }
  }
}
