/*
 * Carries the state that all map layers share, and moves it to and from a layer's XML element.
 * readLayerXML() and writeLayerXML() handle the common members themselves, then call the virtual
 * readXml() and writeXml(), whose base versions pass the node on to the subclass's symbology
 * methods. The two sides must agree on element and attribute names, so a change to one needs the
 * same change in the other. Relative paths are resolved against one base folder, set for the
 * length of each call. Layer definitions are delegated to OrvLayerDefinition, with the ownership
 * of loaded layers settled here.
 */
#include "layers/orvmaplayer.h"
#include "layers/orvlayerfiles_p.h"

#include <atomic>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUndoStack>

#include "layers/orvundostack.h"
#include "runtime/orvundocommandwatch.h"
#include "app/orvfilepathcontext.h"
#include "layers/orvlayerdefinition.h"
#include "layers/orvmaplayerrenderer.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerstylemanager.h"
#include "layers/orvxmlvalueutils.h"
#include "providers/orvproviderregistry.h"

namespace
{
  // The result goes into the "type" attribute of the layer's XML, so these strings are part of the
  // file format. The empty string after the switch is reached only for a value outside the
  // enumeration.
  QString typeName( OrvMapLayer::LayerType type )
  {
    switch ( type )
    {
      case OrvMapLayer::VectorLayer: return QStringLiteral( "vector" );
      case OrvMapLayer::RasterLayer: return QStringLiteral( "raster" );
      case OrvMapLayer::PluginLayer: return QStringLiteral( "plugin" );
    }
    return QString();
  }

  // A missing child gives a null element, whose text is empty, so callers cannot tell a missing
  // element from an empty one. Only direct children are searched, and the first match wins.
  QString childText( const QDomNode &node, const char *name )
  {
    return node.firstChildElement( QLatin1String( name ) ).text();
  }

  // Adds a new child each time and does not replace one of the same name. As childText() takes the
  // first match, a second element of that name would be ignored on reading.
  void addTextElement( QDomNode &parent, QDomDocument &doc, const char *name, const QString &text )
  {
    QDomElement e = doc.createElement( QLatin1String( name ) );
    e.appendChild( doc.createTextNode( text ) );
    parent.appendChild( e );
  }

  //! Whether \a uri names a file (not a database connection or a URL).
}

// The name is kept twice: as given, for writing to XML, and as displayed, possibly capitalised.
// The id is made from the name as given, so the capitalisation setting does not affect it.
OrvMapLayer::OrvMapLayer( OrvMapLayer::LayerType type, const QString &lyrname, const QString &source )
  : mDataSource( source )
  , mLayerName( capitaliseLayerName( lyrname ) )
  , mLayerOrigName( lyrname )
  , mID( makeId( lyrname ) )
  , mLayerType( type )
{
  mStyleManager = new OrvMapLayerStyleManager( this );
  // Both stacks are children of the layer and go with it, so the destructor has no need to delete
  // them.
  mUndoStack = new OrvUndoStack( this );
  mUndoStackStyles = new QUndoStack( this );
  OrvUndoCommandWatch::watchStack( mUndoStack );
  OrvUndoCommandWatch::watchStack( mUndoStackStyles );
}

OrvMapLayer::~OrvMapLayer()
{
  delete mStyleManager;
  mStyleManager = nullptr;
}

// Builds the id from the name, the UTC time down to the millisecond and a process-wide counter.
// "Main roads" becomes "Main_roads_", then the time, then for example "_7". The counter separates
// ids made within the same millisecond, and being atomic it does so across threads too.
QString OrvMapLayer::makeId( const QString &name )
{
  static std::atomic<unsigned> sCounter { 0 };
  QString base = name;
  // Each character outside ASCII letters, digits and underscore becomes one underscore, so the
  // length stays the same and only an empty name needs the fallback below. It also removes any
  // "%", which the second arg() call could otherwise take for a place marker.
  base.replace( QRegularExpression( QStringLiteral( "[^A-Za-z0-9_]" ) ), QStringLiteral( "_" ) );
  if ( base.isEmpty() )
    base = QStringLiteral( "layer" );
  return QStringLiteral( "%1_%2_%3" )
         .arg( base, QDateTime::currentDateTimeUtc().toString( QStringLiteral( "yyyyMMddhhmmsszzz" ) ) )
         .arg( ++sCounter );
}

// With capitalisation on, going from "Roads" to "roads" changes the original name but not the
// displayed one, so no signal is sent. The original name is therefore stored before the early
// return.
void OrvMapLayer::setName( const QString &name )
{
  const QString newName = capitaliseLayerName( name );
  mLayerOrigName = name;
  if ( newName == mLayerName )
    return;
  mLayerName = newName;
  emit nameChanged();
  emit layerNameChanged();
}

// The setting is read at each call, so a change to it shows in a layer only when its name is next
// set. The check for an empty name guards the access to the first character.
QString OrvMapLayer::capitaliseLayerName( const QString &name )
{
  const QSettings settings;
  QString layerName( name );
  if ( settings.value( QStringLiteral( "orvo/capitaliseLayerName" ), false ).toBool() && !layerName.isEmpty() )
    layerName[0] = layerName.at( 0 ).toUpper();
  return layerName;
}

// Removes each password entry together with one space after it: "host=a password='x y' user=b"
// gives "host=a user=b". The quoted form is tried first, because the unquoted one ends at the
// first space and would leave "y'" behind. The stored source is not changed.
QString OrvMapLayer::publicSource() const
{
  QString safe = mDataSource;
  safe.replace( QRegularExpression( QStringLiteral( "password=(['\"]).*?\\1 ?|password=\\S+ ?" ) ), QString() );
  return safe;
}

// The base keeps no texts for lastErrorTitle() and lastError(). What setSourceError() and
// appendError() record is returned by error() instead.
bool OrvMapLayer::isEditable() const { return false; }
QString OrvMapLayer::lastErrorTitle() { return QString(); }
QString OrvMapLayer::lastError() { return QString(); }

// Builds an HTML table with one row per property. Values are escaped because names and sources may
// hold "<" or "&"; labels are not, so they must stay plain literals. The source is shown through
// publicSource() to keep passwords out.
QString OrvMapLayer::metadata()
{
  auto row = []( const QString &label, const QString &value )
  {
    return QStringLiteral( "<tr><td>%1</td><td>%2</td></tr>\n" ).arg( label, value.toHtmlEscaped() );
  };
  QString html = QStringLiteral( "<table>\n" );
  html += row( QStringLiteral( "Name" ), name() );
  html += row( QStringLiteral( "Source" ), publicSource() );
  html += row( QStringLiteral( "Reference system" ), mCRS.isValid() ? mCRS.authid() + QLatin1Char( ' ' ) + mCRS.description() : QString() );
  const OrvRectangle e = extent();
  html += row( QStringLiteral( "Extent" ), e.toString() );
  html += QStringLiteral( "</table>\n" );
  return html;
}

// The lower bound is included and the upper one is not: with a range of 1000 to 5000, 1000 is
// drawn and 5000 is not. Two layers whose ranges meet at 5000 are thus never both drawn at that
// scale. With the flag off the bounds are ignored.
bool OrvMapLayer::isInScaleRange( double scale ) const
{
  return !mScaleBasedVisibility || ( mMinScale <= scale && scale < mMaxScale );
}

// The renderer lives only for this call and is deleted on return. Since the base
// createMapRenderer() returns null, a subclass that overrides neither method gets false here.
bool OrvMapLayer::draw( OrvRenderContext &rendererContext )
{
  const std::unique_ptr<OrvMapLayerRenderer> renderer( createMapRenderer( rendererContext ) );
  return renderer && renderer->render();
}

void OrvMapLayer::setCrs( const OrvCoordinateReferenceSystem &srs, bool emitSignal )
{
  mCRS = srs;
  if ( emitSignal )
    emit layerCrsChanged();
}

// Virtual and not const, so a subclass can work the extent out on request. metadata() and
// writeLayerXML() call it for that reason and do not read mExtent directly.
OrvRectangle OrvMapLayer::extent() { return mExtent; }
void OrvMapLayer::setExtent( const OrvRectangle &rect ) { mExtent = rect; }

// Emits even when the mode is unchanged, so connected slots should not take the signal as proof of
// a difference.
void OrvMapLayer::setBlendMode( QPainter::CompositionMode blendMode )
{
  mBlendMode = blendMode;
  emit blendModeChanged( blendMode );
}

void OrvMapLayer::setCacheImage( QImage *image )
{
  Q_UNUSED( image )
  onCacheImageDelete();
}

void OrvMapLayer::clearCacheImage() { onCacheImageDelete(); }
void OrvMapLayer::invalidTransformInput() {}

// Defaults for layers without sublayers: an empty list, and setters that ignore their input.
QStringList OrvMapLayer::subLayers() const { return QStringList(); }
void OrvMapLayer::setLayerOrder( const QStringList & ) {}
void OrvMapLayer::setSubLayerVisibility( const QString &, bool ) {}
void OrvMapLayer::triggerRepaint() { emit repaintRequested(); }
void OrvMapLayer::emitStyleChanged() { emit styleChanged(); }

// Cuts at the first bar; a source without one is returned whole. OrvLayerFiles::isLocalFileUri()
// judges the part returned here, so text after the bar, such as "layername=x", does not make a
// file look like a connection string.
QString OrvMapLayer::sourcePath( const QString &source )
{
  const int bar = source.indexOf( QLatin1Char( '|' ) );
  return bar < 0 ? source : source.left( bar );
}

// Collects the messages in a new error object and replaces the layer's error at the end, so
// nothing from an earlier failure remains.
void OrvMapLayer::setSourceError( const QString &providerKey, const OrvError &providerError, const QStringList &messages )
{
  OrvError error;
  for ( const OrvErrorMessage &message : providerError.messageList() )
    error.append( message );
  for ( const QString &message : messages )
    error.append( message, providerKey );
  // Last, so that the error's summary names the file.
  const QString path = OrvProviderRegistry::instance()->decodeUri( providerKey, mDataSource ).value( QStringLiteral( "path" ) ).toString();
  // Only absolute paths are checked, which also rules out the empty path of a source that names no
  // file. Paths starting with "/vsi" belong to GDAL's virtual file systems and would look missing
  // to QFileInfo.
  if ( QFileInfo( path ).isAbsolute() && !path.startsWith( QLatin1String( "/vsi" ) ) && !QFileInfo::exists( path ) )
    error.append( tr( "The file %1 does not exist" ).arg( path ), providerKey );
  // Makes sure the layer has some reason to show when the provider gave none. The source is named
  // without its password, as this text is meant for display.
  if ( error.isEmpty() )
    error.append( tr( "The %1 provider cannot read %2" ).arg( providerKey, publicSource() ), providerKey );
  setError( error );
}

// Sets the common members first, then lets readXml() read the rest and returns its result. On
// false the members read so far keep their new values; nothing is rolled back. Only a null element
// leaves the layer untouched.
bool OrvMapLayer::readLayerXML( const QDomElement &layerElement, const QString &relativeBasePath )
{
  if ( layerElement.isNull() )
    return false;
  // Symbol files are read against the same folder as the data source.
  const OrvFilePathContext pathContext( relativeBasePath );

  // Without an "srs" element the layer keeps the reference system it had. The member is assigned
  // directly, so layerCrsChanged() is not emitted, unlike with setCrs().
  const QDomElement srsElement = layerElement.firstChildElement( QStringLiteral( "srs" ) );
  if ( !srsElement.isNull() )
  {
    OrvCoordinateReferenceSystem crs;
    crs.readXML( srsElement );
    mCRS = crs;
  }

  // The stored id replaces the one made in the constructor. Without one the generated id stays, so
  // the layer is not left with an empty id.
  const QString id = childText( layerElement, "id" );
  if ( !id.isEmpty() )
    mID = id;

  // The files the source names were written relative to the document's folder.
  mDataSource = OrvProviderRegistry::instance()->absoluteUri( childText( layerElement, "provider" ), childText( layerElement, "datasource" ),
                relativeBasePath );

  // Goes through setName() so that the displayed name follows this user's capitalisation setting
  // and the name signals are sent. From here to the legend URL, a missing element clears its
  // member; the old value does not survive.
  setName( childText( layerElement, "layername" ) );
  mShortName = childText( layerElement, "shortname" );
  mTitle = childText( layerElement, "title" );
  mAbstract = childText( layerElement, "abstract" );
  mKeywordList = childText( layerElement, "keywordList" );
  const QDomElement dataUrl = layerElement.firstChildElement( QStringLiteral( "dataUrl" ) );
  mDataUrl = dataUrl.text();
  mDataUrlFormat = dataUrl.attribute( QStringLiteral( "format" ) );
  const QDomElement attribution = layerElement.firstChildElement( QStringLiteral( "attribution" ) );
  mAttribution = attribution.text();
  mAttributionUrl = attribution.attribute( QStringLiteral( "href" ) );
  const QDomElement metadataUrl = layerElement.firstChildElement( QStringLiteral( "metadataUrl" ) );
  mMetadataUrl = metadataUrl.text();
  mMetadataUrlType = metadataUrl.attribute( QStringLiteral( "type" ) );
  mMetadataUrlFormat = metadataUrl.attribute( QStringLiteral( "format" ) );
  const QDomElement legendUrl = layerElement.firstChildElement( QStringLiteral( "legendUrl" ) );
  mLegendUrl = legendUrl.text();
  mLegendUrlFormat = legendUrl.attribute( QStringLiteral( "format" ) );

  // Layer XML without the flag has no scale-based visibility.
  mScaleBasedVisibility = false;
  readScaleRange( layerElement );

  // An extent the file holds is taken for the layer's; an empty one (that
  // of a file written before anything knew it) is not, and the layer's own
  // is computed when asked.
  const QDomElement extentElement = layerElement.firstChildElement( QStringLiteral( "extent" ) );
  if ( !extentElement.isNull() )
  {
    const OrvRectangle extent = OrvXmlValueUtils::readRectangle( extentElement );
    if ( !extent.isEmpty() )
      setExtent( extent );
  }

  readBlendMode( layerElement );

  // Custom properties, source and reference system are in place before readXml(), so a subclass
  // can rely on them there. The style manager is read afterwards, even when readXml() failed.
  readCustomProperties( layerElement );
  const bool read = readXml( layerElement );
  readStyleManager( layerElement );
  return read;
}

// Appends to the element given and does not empty it first, so callers should pass a fresh one;
// only an old style manager element is replaced. Not const, because extent() may have to compute
// its result.
bool OrvMapLayer::writeLayerXML( QDomElement &layerElement, QDomDocument &document, const QString &relativeBasePath )
{
  if ( layerElement.isNull() || document.isNull() )
    return false;
  // Symbol files are written relative to the same folder as the data source.
  const OrvFilePathContext pathContext( relativeBasePath );

  layerElement.setAttribute( QStringLiteral( "type" ), typeName( mLayerType ) );
  writeScaleRange( layerElement );

  // The layer's extent, computed now unless it is known.
  layerElement.appendChild( OrvXmlValueUtils::writeRectangle( extent(), document ) );
  addTextElement( layerElement, document, "id", mID );

  addTextElement( layerElement, document, "datasource", OrvProviderRegistry::instance()->relativeUri( providerType(), mDataSource, relativeBasePath ) );

  // The original name is written, not the displayed one, so that one user's capitalisation setting
  // does not end up in the file.
  addTextElement( layerElement, document, "layername", mLayerOrigName );
  // Empty texts are left out. This loses nothing, as readLayerXML() turns a missing element into
  // an empty string.
  const std::pair<const char *, const QString *> texts[] = {
    { "shortname", &mShortName }, { "title", &mTitle }, { "abstract", &mAbstract }, { "keywordList", &mKeywordList } };
  for ( const auto &t : texts )
  {
    if ( !t.second->isEmpty() )
      addTextElement( layerElement, document, t.first, *t.second );
  }
  // Written when either part is set, since a format without a URL would otherwise be lost. The
  // attribution and the other URLs below follow the same rule.
  if ( !mDataUrl.isEmpty() || !mDataUrlFormat.isEmpty() )
  {
    QDomElement e = document.createElement( QStringLiteral( "dataUrl" ) );
    e.setAttribute( QStringLiteral( "format" ), mDataUrlFormat );
    e.appendChild( document.createTextNode( mDataUrl ) );
    layerElement.appendChild( e );
  }
  if ( !mAttribution.isEmpty() || !mAttributionUrl.isEmpty() )
  {
    QDomElement e = document.createElement( QStringLiteral( "attribution" ) );
    e.setAttribute( QStringLiteral( "href" ), mAttributionUrl );
    e.appendChild( document.createTextNode( mAttribution ) );
    layerElement.appendChild( e );
  }
  if ( !mMetadataUrl.isEmpty() || !mMetadataUrlType.isEmpty() || !mMetadataUrlFormat.isEmpty() )
  {
    QDomElement e = document.createElement( QStringLiteral( "metadataUrl" ) );
    e.setAttribute( QStringLiteral( "type" ), mMetadataUrlType );
    e.setAttribute( QStringLiteral( "format" ), mMetadataUrlFormat );
    e.appendChild( document.createTextNode( mMetadataUrl ) );
    layerElement.appendChild( e );
  }
  if ( !mLegendUrl.isEmpty() || !mLegendUrlFormat.isEmpty() )
  {
    QDomElement e = document.createElement( QStringLiteral( "legendUrl" ) );
    e.setAttribute( QStringLiteral( "format" ), mLegendUrlFormat );
    e.appendChild( document.createTextNode( mLegendUrl ) );
    layerElement.appendChild( e );
  }

  QDomElement srsElement = document.createElement( QStringLiteral( "srs" ) );
  mCRS.writeXML( srsElement, document );
  layerElement.appendChild( srsElement );

  writeBlendMode( layerElement, document );

  writeCustomProperties( layerElement, document );
  writeStyleManager( layerElement, document );
  return writeXml( layerElement, document );
}

// A failure message from the symbology is added to the layer's error under "Style", leaving
// earlier messages in place. A failure without a message shows only in the return value.
bool OrvMapLayer::readXml( const QDomNode &layer_node )
{
  QString errorMessage;
  const bool read = readSymbology( layer_node, errorMessage );
  if ( !read && !errorMessage.isEmpty() )
    appendError( OrvErrorMessage( errorMessage, QStringLiteral( "Style" ) ) );
  return read;
}

// The message from writeSymbology() is dropped; callers learn only whether writing succeeded.
bool OrvMapLayer::writeXml( QDomNode &layer_node, QDomDocument &document )
{
  QString errorMessage;
  return writeSymbology( layer_node, document, errorMessage );
}

void OrvMapLayer::setCustomProperty( const QString &key, const QVariant &value ) { mCustomProperties.setValue( key, value ); }
QVariant OrvMapLayer::customProperty( const QString &value, const QVariant &defaultValue ) const { return mCustomProperties.value( value, defaultValue ); }
void OrvMapLayer::removeCustomProperty( const QString &key ) { mCustomProperties.remove( key ); }

void OrvMapLayer::readCustomProperties( const QDomNode &layerNode, const QString &keyStartsWith )
{
  mCustomProperties.readXml( layerNode, keyStartsWith );
}

void OrvMapLayer::writeCustomProperties( QDomNode &layerNode, QDomDocument &doc ) const
{
  mCustomProperties.writeXml( layerNode, doc );
}

// Without the element the manager is reset, so styles held from before do not carry over into the
// layer just read.
void OrvMapLayer::readStyleManager( const QDomNode &layerNode )
{
  const QDomElement e = layerNode.firstChildElement( QStringLiteral( "map-layer-style-manager" ) );
  if ( !e.isNull() )
    mStyleManager->readXml( e );
  else
    mStyleManager->reset();
}

void OrvMapLayer::writeStyleManager( QDomNode &layerNode, QDomDocument &doc ) const
{
  // Removes earlier elements first, because readStyleManager() takes the first one it finds and
  // would read the old styles. The search restarts each time, since a removed node no longer leads
  // to its siblings.
  for ( QDomElement old = layerNode.firstChildElement( QStringLiteral( "map-layer-style-manager" ) ); !old.isNull();
        old = layerNode.firstChildElement( QStringLiteral( "map-layer-style-manager" ) ) )
    layerNode.removeChild( old );
  QDomElement e = doc.createElement( QStringLiteral( "map-layer-style-manager" ) );
  mStyleManager->writeXml( e );
  layerNode.appendChild( e );
}

// A missing element leaves the mode as it is.
void OrvMapLayer::readBlendMode( const QDomElement &element )
{
  const QDomElement blend = element.firstChildElement( QStringLiteral( "blendMode" ) );
  if ( blend.isNull() )
    return;
  bool ok = false;
  const int mode = blend.text().toInt( &ok );
  // The range is checked before the cast, so text such as "-1" or "multiply" is ignored and the
  // current mode stays, while "13" sets Multiply. Using setBlendMode() also emits the signal.
  if ( ok && mode >= QPainter::CompositionMode_SourceOver && mode <= QPainter::RasterOp_SourceAndNotDestination )
    setBlendMode( static_cast<QPainter::CompositionMode>( mode ) );
}

void OrvMapLayer::writeBlendMode( QDomElement &element, QDomDocument &document ) const
{
  addTextElement( element, document, "blendMode", QString::number( static_cast<int>( mBlendMode ) ) );
}

// Absent attributes leave their members alone, which is why readLayerXML() turns the flag off
// beforehand. Only the number 1 turns it on; "true" converts to 0 and counts as off. A bound that
// is not a number becomes 0.
void OrvMapLayer::readScaleRange( const QDomElement &element )
{
  if ( element.hasAttribute( QStringLiteral( "hasScaleBasedVisibilityFlag" ) ) )
    mScaleBasedVisibility = element.attribute( QStringLiteral( "hasScaleBasedVisibilityFlag" ) ).toInt() == 1;
  if ( element.hasAttribute( QStringLiteral( "minimumScale" ) ) )
    mMinScale = element.attribute( QStringLiteral( "minimumScale" ) ).toDouble();
  if ( element.hasAttribute( QStringLiteral( "maximumScale" ) ) )
    mMaxScale = element.attribute( QStringLiteral( "maximumScale" ) ).toDouble();
}

void OrvMapLayer::writeScaleRange( QDomElement &element ) const
{
  element.setAttribute( QStringLiteral( "hasScaleBasedVisibilityFlag" ), mScaleBasedVisibility ? 1 : 0 );
  element.setAttribute( QStringLiteral( "minimumScale" ), OrvXmlValueUtils::formatDouble( mMinScale ) );
  element.setAttribute( QStringLiteral( "maximumScale" ), OrvXmlValueUtils::formatDouble( mMaxScale ) );
}

QDomDocument OrvMapLayer::asLayerDefinition( const QList<OrvMapLayer *> &layers, const QString &relativeBasePath )
{
  return OrvLayerDefinition::exportLayerDefinitionLayers( layers, relativeBasePath );
}

// Loads the layers and, if asked, hands them to the registry. The returned list then holds only
// the layers the registry accepted, which the caller must not delete; otherwise the caller owns
// them all. The error text is not passed on, so a layer that could not be read is simply absent.
QList<OrvMapLayer *> OrvMapLayer::fromLayerDefinition( QDomDocument &document, bool addToRegistry, bool addToLegend, const QString &relativeBasePath )
{
  QString error;
  QList<OrvMapLayer *> layers = OrvLayerDefinition::loadLayerDefinitionLayers( document, relativeBasePath, error );
  if ( addToRegistry )
  {
    const QList<OrvMapLayer *> added = OrvMapLayerRegistry::instance()->addMapLayers( layers, addToLegend, true );
    // Layers the registry did not take still belong to this method and would leak. If three are
    // loaded and two accepted, the third is deleted here and the two are returned.
    for ( OrvMapLayer *layer : layers )
    {
      if ( !added.contains( layer ) )
        delete layer;
    }
    layers = added;
  }
  return layers;
}

// The error text is dropped here too; callers who need it can use OrvLayerDefinition directly.
QList<OrvMapLayer *> OrvMapLayer::fromLayerDefinitionFile( const QString &qlrfile )
{
  QString error;
  return OrvLayerDefinition::loadLayerDefinitionLayers( qlrfile, error );
}
