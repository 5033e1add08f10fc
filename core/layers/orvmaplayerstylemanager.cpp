/*
 * Stores named styles of a layer as XML text and swaps them in and out of the layer. The layer
 * itself holds the live state of the current style, while the map holds the text of the others and
 * a copy of the current one that may be out of date. Switching therefore captures the layer into
 * the old entry before applying the new one. A temporary override sets the layer's look aside in a
 * separate object and blocks switching until it is restored. File paths are absolute in memory and
 * converted when styles go to or come from a document.
 */
#include "layers/orvmaplayerstylemanager.h"

#include <QDomDocument>

#include <QFileInfo>

#include "app/orvfilepathcontext.h"
#include "layers/orvmaplayer.h"
#include "runtime/orvxmlutils.h"

namespace
{
  /**
   * Converts the files a stored style names between the absolute paths it
   * keeps and the paths of the document being written or read
   * (OrvFilePathContext): \a toDocument, the absolute path of an existing
   * file goes relative to the document's folder (or to its name in the SVG
   * search paths); else a "./" or "../" path is read against the folder.
   */
  QString convertedPath( const QString &value, bool toDocument )
  {
    // A value that is not the absolute path of an existing file passes unchanged, so numbers,
    // colours and names survive although each attribute is tried.
    if ( toDocument )
      return QFileInfo( value ).isAbsolute() && QFileInfo( value ).isFile() ? OrvFilePathContext::writeSymbolPath( value ) : value;
    return OrvFilePathContext::readPath( value );
  }

  void convertPaths( QDomNode node, bool toDocument )
  {
    // Without a base folder there is nothing to be relative to, and the tree stays as it is.
    if ( OrvFilePathContext::baseDirectory().isEmpty() )
      return;
    QDomElement element = node.toElement();
    if ( !element.isNull() )
    {
      const QDomNamedNodeMap attributes = element.attributes();
      for ( int i = 0; i < attributes.count(); ++i )
      {
        // QDom objects are handles on shared nodes, so setting the value here changes the tree
        // itself.
        QDomAttr attribute = attributes.item( i ).toAttr();
        attribute.setValue( convertedPath( attribute.value(), toDocument ) );
      }
    }
    for ( QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling() )
    {
      if ( child.isText() )
        child.setNodeValue( convertedPath( child.nodeValue(), toDocument ) );
      else
        convertPaths( child, toDocument );
    }
  }
}

OrvMapLayerStyle::OrvMapLayerStyle( const QString &xmlData )
  : mXmlData( xmlData )
{
}

void OrvMapLayerStyle::readFromLayer( OrvMapLayer *layer )
{
  if ( !layer )
    return;
  QDomDocument doc;
  QString errorMessage;
  layer->exportNamedStyle( doc, errorMessage );
  // A failed export leaves the text empty, which isValid() reports as no style; older text is not
  // kept.
  mXmlData = errorMessage.isEmpty() ? OrvXmlUtils::toString( doc ) : QString();
}

void OrvMapLayerStyle::writeToLayer( OrvMapLayer *layer ) const
{
  if ( !layer || !isValid() )
    return;
  QDomDocument doc( QStringLiteral( "orvo" ) );
  // Text that does not parse leaves the layer untouched and sends no signal.
  if ( !OrvXmlUtils::setContent( doc, mXmlData, false ) )
    return;
  QString errorMessage;
  layer->importNamedStyle( doc, errorMessage );
  layer->emitStyleChanged();
}

void OrvMapLayerStyle::readXml( const QDomElement &styleElement )
{
  // Cleared first, so an element without a child ends up as an invalid style instead of keeping
  // earlier data.
  mXmlData.clear();
  const QDomElement content = styleElement.firstChildElement();
  if ( content.isNull() )
    return;
  QDomDocument doc;
  // Paths are converted in a deep copy, which leaves the document being read unchanged.
  QDomElement copy = doc.importNode( content, true ).toElement();
  doc.appendChild( copy );
  convertPaths( copy, false );
  mXmlData = OrvXmlUtils::toString( copy, 0 );
}

void OrvMapLayerStyle::writeXml( QDomElement &styleElement ) const
{
  if ( !isValid() )
    return;
  QDomDocument doc;
  if ( !OrvXmlUtils::setContent( doc, mXmlData, false ) )
    return;
  // The conversion works on a freshly parsed tree, so the stored text keeps its absolute paths.
  convertPaths( doc.documentElement(), true );
  QDomDocument owner = styleElement.ownerDocument();
  // A node belongs to its document, hence the import into the target's document before it is
  // appended.
  styleElement.appendChild( owner.importNode( doc.documentElement(), true ) );
}


OrvMapLayerStyleManager::OrvMapLayerStyleManager( OrvMapLayer *layer )
  : mLayer( layer )
{
  reset();
}

OrvMapLayerStyleManager::~OrvMapLayerStyleManager()
{
  delete mOverriddenOriginal;
}

OrvMapLayer *OrvMapLayerStyleManager::layer() const
{
  return mLayer.data();
}

// Restores the rule the other methods lean on: the map holds at least one style, and the current
// name is one of its keys.
void OrvMapLayerStyleManager::reset()
{
  delete mOverriddenOriginal;
  mOverriddenOriginal = nullptr;
  mStyles.clear();
  mStyles.insert( QString(), OrvMapLayerStyle() );
  mCurrentStyle = QString();
}

void OrvMapLayerStyleManager::readXml( const QDomElement &mgrElement )
{
  // A pending override is dropped without being applied, and reading does not touch the layer; it
  // replaces just the stored styles and the current name.
  delete mOverriddenOriginal;
  mOverriddenOriginal = nullptr;
  mStyles.clear();
  for ( QDomElement e = mgrElement.firstChildElement( QStringLiteral( "map-layer-style" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "map-layer-style" ) ) )
  {
    OrvMapLayerStyle style;
    style.readXml( e );
    // A missing name attribute gives the default style "", and of two entries with one name the
    // later wins.
    mStyles.insert( e.attribute( QStringLiteral( "name" ) ), style );
  }
  mCurrentStyle = mgrElement.attribute( QStringLiteral( "current" ) );
  // Repairs incomplete input. With styles "a" and "c" and a current name "b", the current style
  // becomes "a", the first key.
  if ( mStyles.isEmpty() )
    mStyles.insert( QString(), OrvMapLayerStyle() );
  if ( !mStyles.contains( mCurrentStyle ) )
    mCurrentStyle = mStyles.firstKey();
}

void OrvMapLayerStyleManager::writeXml( QDomElement &mgrElement ) const
{
  mgrElement.setAttribute( QStringLiteral( "current" ), mCurrentStyle );
  QDomDocument doc = mgrElement.ownerDocument();
  for ( auto it = mStyles.constBegin(); it != mStyles.constEnd(); ++it )
  {
    QDomElement e = doc.createElement( QStringLiteral( "map-layer-style" ) );
    e.setAttribute( QStringLiteral( "name" ), it.key() );
    // The current style is what the layer shows now.
    if ( it.key() == mCurrentStyle && mLayer && !mOverriddenOriginal )
      style( it.key() ).writeXml( e );
    else
      it.value().writeXml( e );
    mgrElement.appendChild( e );
  }
}

OrvMapLayerStyle OrvMapLayerStyleManager::style( const QString &name ) const
{
  // Taken from the layer, because the stored copy of the current style is refreshed when
  // setCurrentStyle() leaves it, not at each edit.
  if ( name == mCurrentStyle && mLayer && !mOverriddenOriginal )
  {
    OrvMapLayerStyle current;
    current.readFromLayer( mLayer.data() );
    return current;
  }
  // An unknown name gives an invalid style.
  return mStyles.value( name );
}

bool OrvMapLayerStyleManager::addStyle( const QString &name, const OrvMapLayerStyle &style )
{
  // An existing style is not overwritten; the caller has to remove it first.
  if ( mStyles.contains( name ) )
    return false;
  mStyles.insert( name, style );
  emit styleAdded( name );
  return true;
}

bool OrvMapLayerStyleManager::addStyleFromLayer( const QString &name )
{
  if ( !mLayer )
    return false;
  OrvMapLayerStyle style;
  style.readFromLayer( mLayer.data() );
  return addStyle( name, style );
}

bool OrvMapLayerStyleManager::removeStyle( const QString &name )
{
  // The last style cannot go, as one has to remain current.
  if ( !mStyles.contains( name ) || mStyles.count() == 1 )
    return false;
  if ( name == mCurrentStyle )
  {
    // Another style becomes current first, so the layer shows one that stays.
    const QString other = mStyles.firstKey() == name ? ( ++mStyles.constBegin() ).key() : mStyles.firstKey();
    // Fails while an override is in place, and then nothing is removed. On success
    // currentStyleChanged() goes out before styleRemoved().
    if ( !setCurrentStyle( other ) )
      return false;
  }
  mStyles.remove( name );
  emit styleRemoved( name );
  return true;
}

bool OrvMapLayerStyleManager::renameStyle( const QString &name, const QString &newName )
{
  // Renaming a style to its own name also fails here, since that name is taken.
  if ( !mStyles.contains( name ) || mStyles.contains( newName ) )
    return false;
  mStyles.insert( newName, mStyles.take( name ) );
  // The layer looks the same after this, so only styleRenamed() is sent, not
  // currentStyleChanged().
  if ( name == mCurrentStyle )
    mCurrentStyle = newName;
  emit styleRenamed( name, newName );
  return true;
}

bool OrvMapLayerStyleManager::setCurrentStyle( const QString &name )
{
  if ( !mStyles.contains( name ) || mOverriddenOriginal )
    return false;
  if ( name == mCurrentStyle )
    return true;
  if ( mLayer )
  {
    // Has to come before the next line, which overwrites the layer: going from "a" to "b", edits
    // made under "a" would otherwise be lost.
    mStyles[mCurrentStyle].readFromLayer( mLayer.data() );
    mStyles[name].writeToLayer( mLayer.data() );
  }
  mCurrentStyle = name;
  emit currentStyleChanged( name );
  return true;
}

bool OrvMapLayerStyleManager::setOverrideStyle( const QString &styleDef )
{
  // One override at a time: a second would capture the first as the original look.
  if ( mOverriddenOriginal || !mLayer )
    return false;
  OrvMapLayerStyle override;
  // A stored name is tried before the text is taken as XML. Going through style() gives the
  // current style as the layer shows it.
  if ( mStyles.contains( styleDef ) )
    override = style( styleDef );
  else if ( styleDef.trimmed().startsWith( QLatin1Char( '<' ) ) )
    override = OrvMapLayerStyle( styleDef );
  else
    return false;

  mOverriddenOriginal = new OrvMapLayerStyle;
  // Captured before the override is applied, while the layer still has its own look.
  mOverriddenOriginal->readFromLayer( mLayer.data() );
  override.writeToLayer( mLayer.data() );
  return true;
}

bool OrvMapLayerStyleManager::restoreOverrideStyle()
{
  if ( !mOverriddenOriginal )
    return false;
  // If the layer was deleted meanwhile, the pointer is null and writeToLayer() does nothing; the
  // saved style is freed all the same.
  mOverriddenOriginal->writeToLayer( mLayer.data() );
  delete mOverriddenOriginal;
  mOverriddenOriginal = nullptr;
  return true;
}
