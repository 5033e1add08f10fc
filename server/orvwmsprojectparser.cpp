/*
 * Answers the map service's questions about one project: which layers a name stands for, how they
 * are stacked, and what the capabilities, style and description documents say of them. The project
 * is read through mProjectParser, taken from the configuration cache, and a layer made from its
 * project element is checked against mAccessControl before it is used. Names from a request go
 * through mapLayerFromStyle, whose lists run from the lowest layer to the top one; layerSet
 * reverses that order for drawing. The capabilities walk the layer tree first and then add the
 * layers it does not hold. Two methods of the base class OrvWMSConfigParser are defined here as
 * well.
 */
#include "server/orvwmsprojectparser.h"

#include <QDate>

#include "crs/orvcoordinatetransform.h"
#include "crs/orvdatumtransformstore.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerstylemanager.h"
#include "rendering/orvmapsettings.h"
#include "server/orvconfigcache.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwmslegend.h"
#include "server/orvwmsutils.h"
#include "vector/orvvectorlayer.h"

// The cached configuration is tested for null by the methods that serve as entry points. Helpers
// such as rootLayers, groupLayers, appendLayer and appendTree use it without a test and rely on
// their caller having made one. The access control is kept as a plain pointer and may be null;
// otherwise it must stay valid as long as this parser is used.
OrvWMSProjectParser::OrvWMSProjectParser( const QString &filePath, const OrvAccessControl *accessControl )
  : mProjectParser( OrvConfigCache::instance()->serverConfiguration( filePath ) )
  , mAccessControl( accessControl )
{
  mLegendLayerFont.setBold( true );
  mLegendLayerFont.setPointSizeF( 12 );
  mLegendItemFont.setPointSizeF( 10 );
}

// A null layer counts as not readable, so callers can pass the result of createLayerFromElement
// straight in without a test of their own.
bool OrvWMSProjectParser::readable( OrvMapLayer *layer ) const
{
  return layer && OrvRequestAccess::viewOf( mAccessControl, layer ).canRead();
}

// A name is tried as a published layer first, then as a published group, then as the root name, so
// a layer hides a group that shares its name. The list runs from the lowest layer to the top one.
// It is empty both for an unknown name and for a layer the request may not read; callers report
// the two alike as LayerNotDefined, which does not reveal that the layer exists.
QList<OrvMapLayer *> OrvWMSProjectParser::mapLayerFromStyle( const QString &lName, const QString &styleName, bool useCache ) const
{
  QList<OrvMapLayer *> layers;
  if ( !mProjectParser )
    return layers;
  const QDomElement elem = mProjectParser->publishedLayerElement( lName );
  if ( elem.isNull() )
  {
    // A group of the layer tree stands for its layers, the top layer of
    // the capabilities for all of them.
    const QDomElement group = mProjectParser->publishedGroupElement( lName );
    if ( !group.isNull() )
      return groupLayers( group, useCache );
    // Comparing with the root name comes last, so a layer or group that happens to carry that name
    // keeps its own meaning.
    return lName == rootLayerName() ? rootLayers( useCache ) : layers;
  }
  OrvMapLayer *layer = mProjectParser->createLayerFromElement( elem, useCache );
  if ( readable( layer ) )
    layers << layer;
  return layers;
}

// The capabilities publish this name for the top layer and mapLayerFromStyle compares requests
// with it. Both must take it from here, or clients could not ask for the name they were given.
QString OrvWMSProjectParser::rootLayerName() const
{
  return mProjectParser->serverEntry( QStringLiteral( "WMS/RootName" ), QStringLiteral( "root" ) );
}

// Gives every published and readable layer, lowest first. If the project lists X and Y outside the
// tree, and the tree holds A above B, the result is X, Y, B, A.
QList<OrvMapLayer *> OrvWMSProjectParser::rootLayers( bool useCache ) const
{
  // The capabilities list the layers the tree does not hold after it: they
  // are drawn below its layers, in the project's order, its first one lowest.
  QSet<QString> inTree;
  // This search finds tree layers at any depth, also inside restricted groups. Such a layer
  // therefore counts as held by the tree and is not added below as a loose one, which would bring
  // back what its group hides.
  const QDomNodeList treeLayers = mProjectParser->legendElem().elementsByTagName( QStringLiteral( "layer-tree-layer" ) );
  for ( int i = 0; i < treeLayers.size(); ++i )
    inTree.insert( mProjectParser->layerIdFromLegendLayer( treeLayers.at( i ).toElement() ) );
  QList<OrvMapLayer *> layers;
  for ( const QDomElement &e : mProjectParser->projectLayerElements() )
  {
    if ( inTree.contains( mProjectParser->layerId( e ) ) || mProjectParser->publishedLayerElement( mProjectParser->layerName( e ) ).isNull() )
      continue;
    OrvMapLayer *layer = mProjectParser->createLayerFromElement( e, useCache );
    if ( readable( layer ) )
      layers << layer;
  }
  // The tree's layers follow the loose ones because a later entry is drawn higher.
  return layers + groupLayers( mProjectParser->legendElem(), useCache );
}

// Without access control, or when the project sets a map rectangle, the project's own extent is
// given. Otherwise the extent is built from the layers the request may read, so that it does not
// give away where hidden rows lie. It stays empty when no layer has a usable box.
OrvRectangle OrvWMSProjectParser::shownProjectExtent() const
{
  if ( !mAccessControl || !mProjectParser->mapRectangle().isEmpty() )
    return mProjectParser->projectExtent();
  // The boxes of what the request may read of the layers published.
  OrvRectangle extent;
  for ( OrvMapLayer *layer : rootLayers( true ) )
  {
    // Each box is brought from the layer's CRS to the project's before it is combined. A box that
    // is empty, or not finite after the transformation, is skipped, since it would spoil the whole
    // extent.
    const OrvRectangle box = OrvWmsUtils::transformed( OrvRequestAccess::viewOf( mAccessControl, layer ).shownExtent(), layer->crs(), mProjectParser->projectCRS() );
    if ( box.isEmpty() || !box.isFinite() )
      continue;
    // The first usable box is taken as it is; combining it with the empty starting rectangle could
    // pull in that rectangle's own coordinates.
    if ( extent.isEmpty() )
      extent = box;
    else
      extent.combineExtentWith( box );
  }
  return extent;
}

// Walks the children from last to first, so the list starts with the lowest layer. A nested group
// is expanded in its place, which keeps its layers together in the stack: a group holding A, then
// a subgroup with B and C, then D gives D, C, B, A.
QList<OrvMapLayer *> OrvWMSProjectParser::groupLayers( const QDomElement &treeGroup, bool useCache ) const
{
  QList<OrvMapLayer *> layers;
  // The tree lists the top layer first.
  for ( QDomElement child = treeGroup.lastChildElement(); !child.isNull(); child = child.previousSiblingElement() )
  {
    if ( child.tagName() == QLatin1String( "layer-tree-group" ) )
    {
      // A restricted group is left out with everything below it, at whatever depth, because the
      // recursion never enters it.
      if ( !mProjectParser->restrictedLayers().contains( child.attribute( QStringLiteral( "name" ) ) ) )
        layers << groupLayers( child, useCache );
      continue;
    }
    if ( child.tagName() != QLatin1String( "layer-tree-layer" ) )
      continue;
    // The tree may name a layer the project has no element for. The lookup then gives a null
    // element, and the entry is skipped like one that is not published.
    const QDomElement elem = mProjectParser->projectLayerElementsById().value( mProjectParser->layerIdFromLegendLayer( child ) );
    if ( elem.isNull() || mProjectParser->publishedLayerElement( mProjectParser->layerName( elem ) ).isNull() )
      continue;
    OrvMapLayer *layer = mProjectParser->createLayerFromElement( elem, useCache );
    if ( readable( layer ) )
      layers << layer;
  }
  return layers;
}

// Fills two parallel lists with one entry for each pair of layer and style, so a layer's name is
// repeated for each of its styles. A layer "roads" with the styles "day" and "night" adds "roads",
// "roads" to the first and "day", "night" to the second. Returns 0 on success and 1 when there is
// no project configuration, in which case the lists are left untouched.
int OrvWMSProjectParser::layersAndStyles( QStringList &layers, QStringList &styles ) const
{
  if ( !mProjectParser )
    return 1;
  for ( const QDomElement &e : mProjectParser->projectLayerElements() )
  {
    const QString name = mProjectParser->layerName( e );
    if ( mProjectParser->publishedLayerElement( name ).isNull() )
      continue;
    OrvMapLayer *layer = mProjectParser->createLayerFromElement( e );
    if ( !readable( layer ) )
      continue;
    for ( const QString &style : OrvWmsUtils::styleNames( layer ) )
    {
      layers << name;
      styles << style;
    }
  }
  return 0;
}

// Builds the document with all of the layer's styles and then removes those not asked for. An
// empty style name keeps them all. An unknown one leaves the NamedLayer without any UserStyle
// rather than raising an error; only an unknown layer throws, from getStyles.
QDomDocument OrvWMSProjectParser::getStyle( const QString &styleName, const QString &layerName ) const
{
  QStringList layers( layerName );
  QDomDocument doc = getStyles( layers );
  if ( styleName.isEmpty() )
    return doc;
  // Keep only the named style.
  const QDomNodeList userStyles = doc.elementsByTagName( QStringLiteral( "UserStyle" ) );
  // The node list follows the document as it changes. Counting down means that a removal only
  // shifts entries already visited; counting up would skip the element after each removed one.
  for ( int i = userStyles.size() - 1; i >= 0; --i )
  {
    QDomElement s = userStyles.at( i ).toElement();
    if ( s.firstChildElement( QStringLiteral( "se:Name" ) ).text() != styleName )
      s.parentNode().removeChild( s );
  }
  return doc;
}

// Writes one NamedLayer for each requested name, in the order of the request. The first name that
// gives no layer ends the whole call with LayerNotDefined, so no partial document is returned.
QDomDocument OrvWMSProjectParser::getStyles( const QStringList &layerList ) const
{
  QDomDocument doc;
  QDomElement root = doc.createElementNS( QStringLiteral( "http://www.opengis.net/sld" ), QStringLiteral( "StyledLayerDescriptor" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.1.0" ) );
  root.setAttribute( QStringLiteral( "xmlns:se" ), QStringLiteral( "http://www.opengis.net/se" ) );
  root.setAttribute( QStringLiteral( "xmlns:ogc" ), QStringLiteral( "http://www.opengis.net/ogc" ) );
  doc.appendChild( root );
  for ( const QString &name : qAsConst( layerList ) )
  {
    const QList<OrvMapLayer *> layers = mapLayerFromStyle( name, QString() );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( name ) );
    QDomElement named = doc.createElement( QStringLiteral( "NamedLayer" ) );
    QDomElement n = doc.createElement( QStringLiteral( "se:Name" ) );
    n.appendChild( doc.createTextNode( name ) );
    named.appendChild( n );
    OrvMapLayer *layer = layers.first();
    const QStringList styles = OrvWmsUtils::styleNames( layer );
    const QString current = OrvWmsUtils::styleName( layer->styleManager()->currentStyle() );
    for ( const QString &style : styles )
    {
      QDomElement userStyle = doc.createElement( QStringLiteral( "UserStyle" ) );
      QDomElement sn = doc.createElement( QStringLiteral( "se:Name" ) );
      sn.appendChild( doc.createTextNode( style ) );
      userStyle.appendChild( sn );
      // The style the layer currently uses is marked as the default. A layer with a single style
      // has that one marked even if its name does not match the current one, so there is always a
      // default to find.
      if ( style == current || styles.size() == 1 )
      {
        QDomElement isDefault = doc.createElement( QStringLiteral( "IsDefault" ) );
        isDefault.appendChild( doc.createTextNode( QStringLiteral( "1" ) ) );
        userStyle.appendChild( isDefault );
      }
      appendStyleRules( doc, userStyle, layer, style );
      named.appendChild( userStyle );
    }
    root.appendChild( named );
  }
  return doc;
}

// Measures the legend by applying the style to the layer through a keeper local to the try block,
// so the change belongs to this measurement alone. If the legend raises a service exception, an
// invalid size is returned, and appendLayer then leaves out the width and height instead of
// failing the whole capabilities document.
QSize OrvWMSProjectParser::legendImageSize( OrvMapLayer *layer, const QString &style ) const
{
  // The size of what GetLegendGraphic draws for the style (at 96 DPI).
  try
  {
    OrvLayerStateKeeper keeper;
    const QString managerName = OrvWmsUtils::managerStyleName( layer, style );
    // The published style name is first mapped to the one the style manager uses. Nothing is
    // switched when there is no such name or when the style is already current, which spares
    // loading its XML again.
    if ( !managerName.isNull() && managerName != layer->styleManager()->currentStyle() )
      keeper.setStyle( layer, layer->styleManager()->style( managerName ).xmlData() );
    return OrvWmsLegend::imageSize( *this, QList<OrvMapLayer *>() << layer, 96 );
  }
  catch ( const OrvMapServiceException & )
  {
    return QSize();
  }
}

// Adds the drawing rules of one style to a UserStyle element that the caller has already given its
// name. An export that reports an error, or that writes no UserStyle, adds nothing, so the
// caller's element stays valid with a name and no rules.
void OrvWMSProjectParser::appendStyleRules( QDomDocument &doc, QDomElement &userStyle, OrvMapLayer *layer, const QString &style ) const
{
  // A vector layer's style as its SLD gives it (the layer drawn with that
  // style for the time it is written); a raster symbolizer for the others.
  if ( OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer ) )
  {
    OrvLayerStateKeeper keeper;
    const QString managerName = OrvWmsUtils::managerStyleName( layer, style );
    if ( !managerName.isNull() && managerName != layer->styleManager()->currentStyle() )
      keeper.setStyle( layer, layer->styleManager()->style( managerName ).xmlData() );
    QDomDocument sld;
    QString error;
    vector->exportSldStyle( sld, error );
    const QDomNodeList written = sld.elementsByTagName( QStringLiteral( "UserStyle" ) );
    // A renderer with no SLD form (it draws nothing) writes none.
    if ( error.isEmpty() && !written.isEmpty() )
    {
      // Only the rules are taken over, since getStyles has written the name and the default mark
      // itself. They belong to another document, so importNode makes a deep copy. The originals
      // stay where they are, which also keeps the step to the next sibling working.
      for ( QDomElement e = written.at( 0 ).firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
      {
        if ( e.tagName() == QLatin1String( "se:FeatureTypeStyle" ) )
          userStyle.appendChild( doc.importNode( e, true ) );
      }
    }
    return;
  }
  QDomElement coverageStyle = doc.createElement( QStringLiteral( "se:CoverageStyle" ) );
  QDomElement rule = doc.createElement( QStringLiteral( "se:Rule" ) );
  rule.appendChild( doc.createElement( QStringLiteral( "se:RasterSymbolizer" ) ) );
  coverageStyle.appendChild( rule );
  userStyle.appendChild( coverageStyle );
}

// Tells for each layer which service delivers its data: the feature service for vector layers and
// the coverage service for all others. As in getStyles, one unknown or unreadable name makes the
// whole call throw.
QDomDocument OrvWMSProjectParser::describeLayer( const QStringList &layerList, const QString &hrefString ) const
{
  QDomDocument doc;
  QDomElement root = doc.createElement( QStringLiteral( "DescribeLayerResponse" ) );
  root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/sld" ) );
  root.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
  root.setAttribute( QStringLiteral( "xmlns:se" ), QStringLiteral( "http://www.opengis.net/se" ) );
  QDomElement version = doc.createElement( QStringLiteral( "Version" ) );
  version.appendChild( doc.createTextNode( QStringLiteral( "1.1.0" ) ) );
  root.appendChild( version );
  doc.appendChild( root );
  const QStringList wfs = wfsLayerNames();
  const QStringList wcs = mProjectParser ? mProjectParser->wcsLayerNames() : QStringList();
  const QHash<QString, QString> wfsTypeNames = mProjectParser ? mProjectParser->wfsTypeNames() : QHash<QString, QString>();
  for ( const QString &name : qAsConst( layerList ) )
  {
    const QList<OrvMapLayer *> layers = mapLayerFromStyle( name, QString() );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( name ) );
    QDomElement desc = doc.createElement( QStringLiteral( "LayerDescription" ) );
    const bool vector = layers.first()->type() == OrvMapLayer::VectorLayer;
    QDomElement type = doc.createElement( QStringLiteral( "owsType" ) );
    type.appendChild( doc.createTextNode( vector ? QStringLiteral( "wfs" ) : QStringLiteral( "wcs" ) ) );
    desc.appendChild( type );
    // A layer counts as published only in the service that fits its type: a raster layer is not
    // looked up among the WFS names. Without a match the owsType is still written, but the
    // OnlineResource has no link.
    const bool published = ( vector && wfs.contains( name ) ) || ( !vector && wcs.contains( name ) );
    QDomElement resource = doc.createElement( QStringLiteral( "se:OnlineResource" ) );
    resource.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
    if ( published )
      resource.setAttribute( QStringLiteral( "xlink:href" ), hrefString );
    desc.appendChild( resource );
    QDomElement typeName = doc.createElement( QStringLiteral( "TypeName" ) );
    // The element's name follows the layer's type. For a published vector layer the text is the
    // type name stored under the layer's id, with the requested name as fallback; in the other
    // cases it is the requested name itself.
    QDomElement n = doc.createElement( vector ? QStringLiteral( "se:FeatureTypeName" ) : QStringLiteral( "se:CoverageName" ) );
    // A feature type is named as the feature service names it.
    n.appendChild( doc.createTextNode( published && vector ? wfsTypeNames.value( layers.first()->id(), name ) : name ) );
    typeName.appendChild( n );
    desc.appendChild( typeName );
    root.appendChild( desc );
  }
  return doc;
}

// The entries are compared with layer ids in appendLayer, not with names or titles.
QStringList OrvWMSProjectParser::identifyDisabledLayers() const
{
  return mProjectParser ? mProjectParser->serverListEntry( QStringLiteral( "WMS/NonIdentifiableLayers" ) ) : QStringList();
}

bool OrvWMSProjectParser::featureInfoWithWktGeometry() const
{
  return mProjectParser && mProjectParser->serverBoolEntry( QStringLiteral( "WMS/FeatureInfoWithGeometry" ), false );
}

QString OrvWMSProjectParser::serviceUrl() const
{
  return mProjectParser ? mProjectParser->serviceUrl() : QString();
}

QStringList OrvWMSProjectParser::wfsLayerNames() const
{
  return mProjectParser ? mProjectParser->wfsLayerNames() : QStringList();
}

// Gives -1 when there is no configuration or no entry. Callers must treat values of zero or less
// as "not set", as OrvWmsPrinter::image does before it falls back to its default; maxHeight works
// the same way.
double OrvWMSProjectParser::maxWidth() const
{
  return mProjectParser ? mProjectParser->serverNumEntry( QStringLiteral( "WMS/MaxWidth" ), -1 ) : -1;
}

double OrvWMSProjectParser::maxHeight() const
{
  return mProjectParser ? mProjectParser->serverNumEntry( QStringLiteral( "WMS/MaxHeight" ), -1 ) : -1;
}

double OrvWMSProjectParser::imageQuality() const
{
  return mProjectParser ? mProjectParser->serverNumEntry( QStringLiteral( "WMS/ImageQuality" ), -1 ) : -1;
}

int OrvWMSProjectParser::WMSPrecision() const
{
  return mProjectParser ? mProjectParser->serverNumEntry( QStringLiteral( "WMS/Precision" ), -1 ) : -1;
}

int OrvWMSProjectParser::nLayers() const
{
  return mProjectParser ? mProjectParser->numberOfLayers() : 0;
}

bool OrvWMSProjectParser::useLayerIDs() const
{
  return mProjectParser && mProjectParser->useLayerIDs();
}

bool OrvWMSProjectParser::tileRenderMode() const
{
  return mProjectParser && mProjectParser->serverBoolEntry( QStringLiteral( "WMS/TileRenderMode" ), false );
}

void OrvWMSProjectParser::serviceCapabilities( QDomElement &parentElement, QDomDocument &doc ) const
{
  if ( mProjectParser )
    mProjectParser->serviceCapabilities( parentElement, doc, QStringLiteral( "WMS" ) );
}

// Writes the complete Layer element for a single layer. It makes no checks of its own: the caller
// must already have established that the layer is published and readable. The layer must not be
// null.
void OrvWMSProjectParser::appendLayer( QDomElement &parent, QDomDocument &doc, const QString &version, const QDomElement &layerElem, OrvMapLayer *layer ) const
{
  // Any version other than 1.1.1 is treated as 1.3.0, and the legend links below name the version
  // accordingly.
  const bool v130 = version != QLatin1String( "1.1.1" );
  QDomElement le = doc.createElement( QStringLiteral( "Layer" ) );
  // Only vector layers can be queried, and only if the project does not list their id as not
  // identifiable.
  const bool queryable = !identifyDisabledLayers().contains( layer->id() ) && layer->type() == OrvMapLayer::VectorLayer;
  le.setAttribute( QStringLiteral( "queryable" ), queryable ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  const QString name = mProjectParser->layerName( layerElem );
  OrvWmsUtils::appendText( doc, le, QStringLiteral( "Name" ), name );
  // Title is written in every case, so a layer without one shows its name instead.
  OrvWmsUtils::appendText( doc, le, QStringLiteral( "Title" ), layer->title().isEmpty() ? layer->name() : layer->title() );
  if ( !layer->abstract().isEmpty() )
    OrvWmsUtils::appendText( doc, le, QStringLiteral( "Abstract" ), layer->abstract() );
  if ( !layer->keywordList().isEmpty() )
  {
    QDomElement kl = doc.createElement( QStringLiteral( "KeywordList" ) );
    // Keywords are stored as one string with commas. "road, rail,,river" gives three Keyword
    // elements, as empty parts are dropped and the blanks around each word are trimmed.
    for ( const QString &k : layer->keywordList().split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
      OrvWmsUtils::appendText( doc, kl, QStringLiteral( "Keyword" ), k.trimmed() );
    le.appendChild( kl );
  }
  const QStringList crsList = mProjectParser->supportedOutputCrsList();
  // The box of the rows the request may read.
  const OrvRectangle extent = OrvRequestAccess::viewOf( mAccessControl, layer ).shownExtent();
  OrvWmsUtils::appendCrsAndBoxes( doc, le, version, crsList, layer->crs(), extent );
  if ( !layer->attribution().isEmpty() || !layer->attributionUrl().isEmpty() )
  {
    QDomElement attribution = doc.createElement( QStringLiteral( "Attribution" ) );
    OrvWmsUtils::appendText( doc, attribution, QStringLiteral( "Title" ), layer->attribution() );
    if ( !layer->attributionUrl().isEmpty() )
    {
      QDomElement online = doc.createElement( QStringLiteral( "OnlineResource" ) );
      online.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
      online.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
      online.setAttribute( QStringLiteral( "xlink:href" ), layer->attributionUrl() );
      attribution.appendChild( online );
    }
    le.appendChild( attribution );
  }
  const QStringList styles = OrvWmsUtils::styleNames( layer );
  for ( const QString &style : styles )
  {
    QDomElement se = doc.createElement( QStringLiteral( "Style" ) );
    OrvWmsUtils::appendText( doc, se, QStringLiteral( "Name" ), style );
    OrvWmsUtils::appendText( doc, se, QStringLiteral( "Title" ), style );
    QDomElement legend = doc.createElement( QStringLiteral( "LegendURL" ) );
    // This draws on the legend code once for each style of each layer, which makes it a costly
    // step of the capabilities. The size is invalid when the legend could not be measured.
    const QSize legendSize = legendImageSize( layer, style );
    if ( legendSize.isValid() )
    {
      legend.setAttribute( QStringLiteral( "width" ), legendSize.width() );
      legend.setAttribute( QStringLiteral( "height" ), legendSize.height() );
    }
    OrvWmsUtils::appendText( doc, legend, QStringLiteral( "Format" ), QStringLiteral( "image/png" ) );
    QDomElement online = doc.createElement( QStringLiteral( "OnlineResource" ) );
    online.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
    online.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
    // Name and style are percent-encoded so that a character such as "&" cannot end the parameter
    // early. All three values go into one arg() call, which replaces the markers in a single pass.
    // With chained calls, a name encoded with "%2F" would bring in a new "%2" marker, and the
    // style would be put there instead of at "%3".
    online.setAttribute( QStringLiteral( "xlink:href" ), OrvWmsUtils::withParameters( serviceUrl(),
                         QStringLiteral( "SERVICE=WMS&VERSION=%1&REQUEST=GetLegendGraphic&LAYER=%2&FORMAT=image/png&STYLE=%3" )
                         .arg( v130 ? QStringLiteral( "1.3.0" ) : QStringLiteral( "1.1.1" ), OrvWmsUtils::percentEncoded( name ), OrvWmsUtils::percentEncoded( style ) ) ) );
    legend.appendChild( online );
    se.appendChild( legend );
    le.appendChild( se );
  }
  parent.appendChild( le );
}

// Builds the root Layer and then its content in two passes that share the set of listed ids. The
// tree must come first: it fills the set by which the second pass recognises the layers that are
// still to be added.
void OrvWMSProjectParser::layersAndStylesCapabilities( QDomElement &parentElement, QDomDocument &doc, const QString &version, bool ) const
{
  if ( !mProjectParser )
    return;
  QDomElement root = doc.createElement( QStringLiteral( "Layer" ) );
  root.setAttribute( QStringLiteral( "queryable" ), QStringLiteral( "1" ) );
  OrvWmsUtils::appendText( doc, root, QStringLiteral( "Name" ), rootLayerName() );
  OrvWmsUtils::appendText( doc, root, QStringLiteral( "Title" ), mProjectParser->projectTitle() );
  // The extent is the one this request may see, so a restricted request does not learn the full
  // reach of the data from the root layer.
  OrvWmsUtils::appendCrsAndBoxes( doc, root, version, mProjectParser->supportedOutputCrsList(), mProjectParser->projectCRS(), shownProjectExtent() );
  // The layers as the project's layer tree holds them, then those it does not hold.
  QSet<QString> listed;
  appendTree( root, doc, version, mProjectParser->legendElem(), listed );
  for ( const QDomElement &e : mProjectParser->projectLayerElements() )
  {
    // An id is in the set even if the tree did not show its layer, so a layer hidden by a
    // restricted group does not turn up here.
    if ( listed.contains( mProjectParser->layerId( e ) ) || mProjectParser->publishedLayerElement( mProjectParser->layerName( e ) ).isNull() )
      continue;
    OrvMapLayer *layer = mProjectParser->createLayerFromElement( e );
    if ( !readable( layer ) )
      continue;
    appendLayer( root, doc, version, e, layer );
  }
  // The project's extent need not hold what its layers reach in each CRS.
  OrvWmsUtils::holdChildBoxes( doc, root );
  parentElement.appendChild( root );
}

// Follows the tree from the top down, the order in which the capabilities list layers, while
// groupLayers goes the opposite way for drawing. Each subgroup becomes a nested Layer element
// filled by a recursive call, and every layer id met on the way is added to the listed set.
void OrvWMSProjectParser::appendTree( QDomElement &parent, QDomDocument &doc, const QString &version, const QDomElement &treeGroup, QSet<QString> &listed ) const
{
  for ( QDomElement child = treeGroup.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    if ( child.tagName() == QLatin1String( "layer-tree-layer" ) )
    {
      const QString id = mProjectParser->layerIdFromLegendLayer( child );
      // The id is recorded before any check. A layer that is then found to be unpublished or
      // unreadable is thus settled, and layersAndStylesCapabilities does not consider it again.
      listed.insert( id );
      const QDomElement elem = mProjectParser->projectLayerElementsById().value( id );
      if ( elem.isNull() || mProjectParser->publishedLayerElement( mProjectParser->layerName( elem ) ).isNull() )
        continue;
      OrvMapLayer *layer = mProjectParser->createLayerFromElement( elem );
      if ( readable( layer ) )
        appendLayer( parent, doc, version, elem, layer );
      continue;
    }
    if ( child.tagName() != QLatin1String( "layer-tree-group" ) )
      continue;
    const QString name = child.attribute( QStringLiteral( "name" ) );
    QDomElement group = doc.createElement( QStringLiteral( "Layer" ) );
    OrvWmsUtils::appendText( doc, group, QStringLiteral( "Name" ), name );
    OrvWmsUtils::appendText( doc, group, QStringLiteral( "Title" ), name );
    // A restricted group hides what it holds.
    QDomElement hidden = doc.createElement( QStringLiteral( "Layer" ) );
    // For a group that is not published the recursion still runs, but writes into an element that
    // is never attached to the document. It is needed for its side effect: the ids inside the
    // group enter the listed set, without which its layers would appear under the root.
    const bool published = !mProjectParser->publishedGroupElement( name ).isNull();
    appendTree( published ? group : hidden, doc, version, child, listed );
    // A group left without any layer is dropped too, so its name does not show that it holds
    // something the request may not read.
    if ( !published || group.firstChildElement( QStringLiteral( "Layer" ) ).isNull() )
      continue;
    bool queryable = false;
    // A group can be queried as soon as one of its direct children can. Nested groups have their
    // own attribute set by then, since the recursion has finished, so the answer rises from the
    // deepest level upwards.
    for ( QDomElement l = group.firstChildElement( QStringLiteral( "Layer" ) ); !l.isNull(); l = l.nextSiblingElement( QStringLiteral( "Layer" ) ) )
      queryable = queryable || l.attribute( QStringLiteral( "queryable" ) ) == QLatin1String( "1" );
    group.setAttribute( QStringLiteral( "queryable" ), queryable ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    // The group's boxes and CRS come from its children, so this has to wait until they are all in
    // place.
    mProjectParser->combineExtentAndCrsOfGroupChildren( group, doc );
    parent.appendChild( group );
  }
}

// Carries the project's selection colour and datum transforms over to the settings of a map about
// to be drawn. Each entry is stored under the same key that layerCoordinateTransforms read it
// with.
void OrvWMSConfigParser::applyProjectDrawingSettings( OrvMapSettings &settings ) const
{
  activateSelectionColor( settings );
  for ( const auto &transform : layerCoordinateTransforms() )
    settings.datumTransformStore().addEntry( transform.first, transform.second.srcAuthId, transform.second.destAuthId,
        transform.second.srcDatumTransform, transform.second.destDatumTransform );
}

// Turns the layers of a request into ids for the map settings, top layer first. A request lists
// its lowest layer first and mapLayerFromStyle does the same within a group, so putting every id
// in front reverses both at once. For the request "base,G", where G holds A above B, the lists are
// base and then B, A, and the result is A, B, base.
QStringList OrvWMSConfigParser::layerSet( const QStringList &layersList, const QStringList &stylesList, const OrvCoordinateReferenceSystem &, double ) const
{
  QStringList ids;
  for ( int i = 0; i < layersList.size(); ++i )
  {
    // Gives an empty string when fewer styles than layers were sent, so a short style list is not
    // an error.
    const QString style = stylesList.value( i );
    const QList<OrvMapLayer *> layers = mapLayerFromStyle( layersList.at( i ), style );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( layersList.at( i ) ) );
    // The map settings draw their first layer on top.
    for ( OrvMapLayer *layer : layers )
      ids.prepend( layer->id() );
  }
  return ids;
}

bool OrvWMSProjectParser::WMSInspireActivated() const
{
  return mProjectParser && mProjectParser->serverBoolEntry( QStringLiteral( "WMS/InspireActivated" ), false );
}

// Appends the INSPIRE block to the given element. The two scenarios differ only in the middle
// part; the languages at the end are written for both. Without a project configuration nothing is
// added.
void OrvWMSProjectParser::inspireCapabilities( QDomElement &parentElement, QDomDocument &doc ) const
{
  if ( !mProjectParser )
    return;
  // Scenario 1 of the view service guidance when the project names a metadata
  // record (a URL), scenario 2 (the service's own details) otherwise.
  QDomElement extended = doc.createElement( QStringLiteral( "inspire_vs:ExtendedCapabilities" ) );
  // Appends a new child and returns it. A QDomElement is a handle to a shared node, so what is
  // later added to the returned element ends up in the document as well.
  auto element = [&doc]( QDomElement & parent, const QString & name ) -> QDomElement
  {
    QDomElement e = doc.createElement( QStringLiteral( "inspire_common:" ) + name );
    parent.appendChild( e );
    return e;
  };
  auto text = [&doc, &element]( QDomElement & parent, const QString & name, const QString & value )
  {
    element( parent, name ).appendChild( doc.createTextNode( value ) );
  };
  const QString metadataUrl = mProjectParser->serverEntry( QStringLiteral( "WMS/InspireMetadataUrl" ) );
  // Stands in for the revision date and the metadata date when the project sets none, so in that
  // case the document changes from day to day.
  const QString today = QDate::currentDate().toString( Qt::ISODate );
  if ( !metadataUrl.isEmpty() )
  {
    QDomElement url = element( extended, QStringLiteral( "MetadataUrl" ) );
    text( url, QStringLiteral( "URL" ), metadataUrl );
    text( url, QStringLiteral( "MediaType" ), mProjectParser->serverEntry( QStringLiteral( "WMS/InspireMetadataUrlType" ), QStringLiteral( "application/vnd.ogc.csw.GetRecordByIdResponse_xml" ) ) );
  }
  else
  {
    QDomElement locator = element( extended, QStringLiteral( "ResourceLocator" ) );
    text( locator, QStringLiteral( "URL" ), serviceUrl() );
    text( locator, QStringLiteral( "MediaType" ), QStringLiteral( "application/vnd.ogc.wms_xml" ) );
    text( extended, QStringLiteral( "ResourceType" ), QStringLiteral( "service" ) );
    QDomElement temporal = element( extended, QStringLiteral( "TemporalReference" ) );
    text( temporal, QStringLiteral( "DateOfLastRevision" ), mProjectParser->serverEntry( QStringLiteral( "WMS/InspireTemporalReference" ), today ) );
    QDomElement conformity = element( extended, QStringLiteral( "Conformity" ) );
    QDomElement regulation = element( conformity, QStringLiteral( "Specification" ) );
    regulation.setAttribute( QStringLiteral( "xsi:type" ), QStringLiteral( "inspire_common:citationInspireInteroperabilityRegulation_eng" ) );
    text( regulation, QStringLiteral( "Title" ), QStringLiteral( "COMMISSION REGULATION (EU) No 1089/2010 of 23 November 2010 implementing Directive 2007/2/EC of the European Parliament and of the Council as regards interoperability of spatial data sets and services" ) );
    text( regulation, QStringLiteral( "DateOfPublication" ), QStringLiteral( "2010-12-08" ) );
    text( regulation, QStringLiteral( "URI" ), QStringLiteral( "OJ:L:2010:323:0011:0102:EN:PDF" ) );
    text( conformity, QStringLiteral( "Degree" ), QStringLiteral( "notEvaluated" ) );
    QDomElement contact = element( extended, QStringLiteral( "MetadataPointOfContact" ) );
    text( contact, QStringLiteral( "OrganisationName" ), mProjectParser->serverEntry( QStringLiteral( "WMS/ContactOrganization" ) ) );
    text( contact, QStringLiteral( "EmailAddress" ), mProjectParser->serverEntry( QStringLiteral( "WMS/ContactMail" ) ) );
    text( extended, QStringLiteral( "MetadataDate" ), mProjectParser->serverEntry( QStringLiteral( "WMS/InspireMetadataDate" ), today ) );
    text( extended, QStringLiteral( "SpatialDataServiceType" ), QStringLiteral( "view" ) );
    QDomElement keyword = element( extended, QStringLiteral( "MandatoryKeyword" ) );
    text( keyword, QStringLiteral( "KeywordValue" ), QStringLiteral( "infoMapAccessService" ) );
  }
  // One language is both the default and the only one offered, and the response is declared to be
  // in it too. It is "eng" unless the project names another.
  const QString language = mProjectParser->serverEntry( QStringLiteral( "WMS/InspireLanguage" ), QStringLiteral( "eng" ) );
  QDomElement languages = element( extended, QStringLiteral( "SupportedLanguages" ) );
  QDomElement defaultLanguage = element( languages, QStringLiteral( "DefaultLanguage" ) );
  text( defaultLanguage, QStringLiteral( "Language" ), language );
  QDomElement response = element( extended, QStringLiteral( "ResponseLanguage" ) );
  text( response, QStringLiteral( "Language" ), language );
  parentElement.appendChild( extended );
}

// Sets the colour of selected features from the project's four colour parts. The red part decides
// whether a colour is stored at all: if it is missing, the settings keep the colour they have,
// whatever the other parts say.
void OrvWMSProjectParser::activateSelectionColor( OrvMapSettings &settings ) const
{
  if ( !mProjectParser )
    return;
  const QString scope = QStringLiteral( "Gui" );
  const QString red = mProjectParser->entry( scope, QStringLiteral( "SelectionColorRedPart" ) );
  if ( red.isEmpty() )
    return;
  // Reads one part as a number and limits it to 0 to 255; text that is missing or not a number
  // gives the default. With red "300", green "abc" and no blue or alpha, the parts are 255, 255, 0
  // and 255, an opaque yellow.
  const auto part = [&]( const char *name, int def ) {
    bool ok = false;
    const int v = mProjectParser->entry( scope, QLatin1String( name ) ).toInt( &ok );
    return ok ? qBound( 0, v, 255 ) : def;
  };
  settings.setSelectionColor( QColor( part( "SelectionColorRedPart", 255 ), part( "SelectionColorGreenPart", 255 ),
                                      part( "SelectionColorBluePart", 0 ), part( "SelectionColorAlphaPart", 255 ) ) );
}

// Reads the project's datum transforms through a temporary store and copies them into plain pairs,
// each with the store's key. The result is empty when the project has no such section.
QList<QPair<QString, OrvLayerCoordinateTransform>> OrvWMSProjectParser::layerCoordinateTransforms() const
{
  QList<QPair<QString, OrvLayerCoordinateTransform>> transforms;
  const QDomNode infos = mProjectParser ? mProjectParser->datumTransformsNode() : QDomNode();
  // A missing configuration also gives a null node, so this test covers both cases and
  // mProjectParser can be used freely after it.
  if ( infos.isNull() )
    return transforms;
  OrvDatumTransformStore store( mProjectParser->projectCRS() );
  store.readXML( infos );
  for ( auto it = store.entries().constBegin(); it != store.entries().constEnd(); ++it )
  {
    OrvLayerCoordinateTransform t;
    t.srcAuthId = it->srcAuthId;
    t.destAuthId = it->destAuthId;
    t.srcDatumTransform = it->srcDatumTransform;
    t.destDatumTransform = it->destDatumTransform;
    transforms << qMakePair( it.key(), t );
  }
  return transforms;
}
