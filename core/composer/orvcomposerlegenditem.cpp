/*
 * Implements the entries of an item-based legend tree, groups, layers, symbols and raster classes,
 * and their XML form. Writing is recursive: each writeXML() creates its own element and stores the
 * common attributes, and groups and layers then write their child rows inside it. Reading mirrors
 * this, as readCommonXML() lets fromXmlTag() pick the class for each child element, has that item
 * read itself and appends it. The tag names in fromXmlTag() and in the writeXML() methods must
 * therefore stay the same. Symbol entries also own their symbol and clone it when they are copied.
 */
#include "composer/orvcomposerlegenditem.h"

#include "layers/orvmaplayerregistry.h"
#include "runtime/orvobjectwatch.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "vector/orvvectorlayer.h"

OrvComposerLegendItem::OrvComposerLegendItem( OrvComposerLegendStyle::Style s )
  : mStyle( s )
{
}

OrvComposerLegendItem::OrvComposerLegendItem( const QString &text, OrvComposerLegendStyle::Style s )
  : QStandardItem( text )
  , mStyle( s )
{
}

OrvComposerLegendItem::OrvComposerLegendItem( const QIcon &icon, const QString &text, OrvComposerLegendStyle::Style s )
  : QStandardItem( icon, text )
  , mStyle( s )
{
}

// QStandardItem copies its data and flags but not its child rows, so a copied group or layer
// starts without entries.
OrvComposerLegendItem::OrvComposerLegendItem( const OrvComposerLegendItem &other )
  : QStandardItem( other )
  , mStyle( other.mStyle )
  , mUserText( other.mUserText )
{
}

// The model deletes its items as it drops their layers: a kept wrapper is
// told, and raises rather than read the freed item.
OrvComposerLegendItem::~OrvComposerLegendItem()
{
  OrvObjectWatch::destroyed( this );
}

OrvComposerLegendItem &OrvComposerLegendItem::operator=( const OrvComposerLegendItem &other )
{
  QStandardItem::operator=( other );
  mStyle = other.mStyle;
  mUserText = other.mUserText;
  return *this;
}

// Returns a new item that the caller owns, or null for a tag that names no entry. A new kind of
// entry needs a branch here, or it is written but dropped on reading.
OrvComposerLegendItem *OrvComposerLegendItem::fromXmlTag( const QString &tagName )
{
  if ( tagName == QLatin1String( "GroupItem" ) )
    return new OrvComposerGroupItem();
  if ( tagName == QLatin1String( "LayerItem" ) )
    return new OrvComposerLayerItem();
  if ( tagName == QLatin1String( "SymbologyV2Item" ) )
    return new OrvComposerSymbolV2Item();
  if ( tagName == QLatin1String( "RasterClassificationItem" ) )
    return new OrvComposerRasterSymbolItem();
  return nullptr;
}

void OrvComposerLegendItem::writeXMLChildren( QDomElement &elem, QDomDocument &doc ) const
{
  for ( int i = 0; i < rowCount(); ++i )
  {
    // A missing child and a plain QStandardItem both fail the cast and are left out. Only column 0
    // is looked at, where appendRow() puts single items.
    if ( const OrvComposerLegendItem *item = dynamic_cast<const OrvComposerLegendItem *>( child( i, 0 ) ) )
      item->writeXML( elem, doc );
  }
}

void OrvComposerLegendItem::writeCommonXML( QDomElement &elem ) const
{
  elem.setAttribute( QStringLiteral( "text" ), text() );
  // The user's text is stored beside the item text, so neither overwrites the other on reading.
  elem.setAttribute( QStringLiteral( "userText" ), mUserText );
  elem.setAttribute( QStringLiteral( "style" ), OrvComposerLegendStyle::styleName( mStyle ) );
}

void OrvComposerLegendItem::readCommonXML( const QDomElement &elem, bool xServerAvailable )
{
  setText( elem.attribute( QStringLiteral( "text" ) ) );
  mUserText = elem.attribute( QStringLiteral( "userText" ) );
  mStyle = OrvComposerLegendStyle::styleFromName( elem.attribute( QStringLiteral( "style" ) ) );
  // Removes and deletes the present children, so that reading into a used item does not add to
  // them.
  removeRows( 0, rowCount() );
  for ( QDomElement childElem = elem.firstChildElement(); !childElem.isNull(); childElem = childElem.nextSiblingElement() )
  {
    OrvComposerLegendItem *item = fromXmlTag( childElem.tagName() );
    // Elements that are not entries are passed over. This covers the symbols element of a symbol
    // entry, which its own readXML() reads afterwards.
    if ( !item )
      continue;
    // The child reads its whole subtree before it is attached. appendRow() then hands it to this
    // item, which deletes it along with its other rows.
    item->readXML( childElem, xServerAvailable );
    appendRow( item );
  }
}

// Groups ---------------------------------------------------------------------

OrvComposerGroupItem::OrvComposerGroupItem()
  : OrvComposerLegendItem( OrvComposerLegendStyle::Group )
{
}

OrvComposerGroupItem::OrvComposerGroupItem( const QString &text )
  : OrvComposerLegendItem( text, OrvComposerLegendStyle::Group )
{
}

// Returns the same class as the original. The inherited clone() would give a plain QStandardItem,
// which writeXMLChildren() skips.
QStandardItem *OrvComposerGroupItem::clone() const
{
  return new OrvComposerGroupItem( *this );
}

void OrvComposerGroupItem::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement groupElem = doc.createElement( QStringLiteral( "GroupItem" ) );
  writeCommonXML( groupElem );
  writeXMLChildren( groupElem, doc );
  elem.appendChild( groupElem );
}

// A null element leaves the item as it is, including its children.
void OrvComposerGroupItem::readXML( const QDomElement &itemElem, bool xServerAvailable )
{
  if ( !itemElem.isNull() )
    readCommonXML( itemElem, xServerAvailable );
}

// Layers ---------------------------------------------------------------------

OrvComposerLayerItem::OrvComposerLayerItem()
  : OrvComposerLegendItem( OrvComposerLegendStyle::Subgroup )
{
}

OrvComposerLayerItem::OrvComposerLayerItem( const QString &text )
  : OrvComposerLegendItem( text, OrvComposerLegendStyle::Subgroup )
{
}

QStandardItem *OrvComposerLayerItem::clone() const
{
  return new OrvComposerLayerItem( *this );
}

void OrvComposerLayerItem::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement layerElem = doc.createElement( QStringLiteral( "LayerItem" ) );
  writeCommonXML( layerElem );
  layerElem.setAttribute( QStringLiteral( "layerId" ), mLayerID );
  layerElem.setAttribute( QStringLiteral( "showFeatureCount" ), mShowFeatureCount ? 1 : 0 );
  // The children go inside the layer's element, which is how readCommonXML() finds them again.
  writeXMLChildren( layerElem, doc );
  elem.appendChild( layerElem );
}

void OrvComposerLayerItem::readXML( const QDomElement &itemElem, bool xServerAvailable )
{
  if ( itemElem.isNull() )
    return;
  readCommonXML( itemElem, xServerAvailable );
  mLayerID = itemElem.attribute( QStringLiteral( "layerId" ) );
  // Anything other than 1, including a missing attribute, switches the feature count off.
  mShowFeatureCount = itemElem.attribute( QStringLiteral( "showFeatureCount" ) ) == QLatin1String( "1" );
}

// Looks the layer up by mLayerID, so the ID has to be set before this is called.
void OrvComposerLayerItem::setDefaultStyle( double scaleDenominator, const QString &rule )
{
  Q_UNUSED( rule )
  // A layer drawn with one symbol shows that entry alone, without a title.
  OrvVectorLayer *vLayer = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( mLayerID ) );
  // Stays 0 when the ID is unknown, the layer is not a vector layer or it has no renderer. The
  // layer then keeps its title.
  int entries = 0;
  if ( vLayer && vLayer->rendererV2() )
  {
    for ( const OrvLegendSymbolItemV2 &entry : vLayer->rendererV2()->legendSymbolItemsV2() )
    {
      // A scale of zero or less means no scale is given, and then each entry counts.
      if ( scaleDenominator <= 0 || entry.isScaleOK( scaleDenominator ) )
        ++entries;
    }
  }
  // Only a count of exactly one hides the title. If a layer has three entries and one of them is
  // shown at the given scale, the title is hidden; with none or two it is styled as a subgroup.
  setStyle( entries == 1 ? OrvComposerLegendStyle::Hidden : OrvComposerLegendStyle::Subgroup );
}

// Symbol entries -------------------------------------------------------------

OrvComposerSymbolV2Item::OrvComposerSymbolV2Item()
  : OrvComposerLegendItem( OrvComposerLegendStyle::Symbol )
{
}

OrvComposerSymbolV2Item::OrvComposerSymbolV2Item( const QString &text )
  : OrvComposerLegendItem( text, OrvComposerLegendStyle::Symbol )
{
}

OrvComposerSymbolV2Item::OrvComposerSymbolV2Item( const QIcon &icon, const QString &text )
  : OrvComposerLegendItem( icon, text, OrvComposerLegendStyle::Symbol )
{
}

// The symbol is cloned because each item deletes its own; a shared pointer would be deleted twice.
OrvComposerSymbolV2Item::OrvComposerSymbolV2Item( const OrvComposerSymbolV2Item &other )
  : OrvComposerLegendItem( other )
  , mSymbolV2( other.mSymbolV2 ? other.mSymbolV2->clone() : nullptr )
{
}

OrvComposerSymbolV2Item &OrvComposerSymbolV2Item::operator=( const OrvComposerSymbolV2Item &other )
{
  if ( this == &other )
    return *this;
  OrvComposerLegendItem::operator=( other );
  // The clone is made before setSymbolV2() deletes the symbol held so far.
  setSymbolV2( other.mSymbolV2 ? other.mSymbolV2->clone() : nullptr );
  return *this;
}

OrvComposerSymbolV2Item::~OrvComposerSymbolV2Item()
{
  delete mSymbolV2;
}

QStandardItem *OrvComposerSymbolV2Item::clone() const
{
  return new OrvComposerSymbolV2Item( *this );
}

// Takes ownership of s and deletes the previous symbol; null leaves the item without one.
void OrvComposerSymbolV2Item::setSymbolV2( OrvSymbolV2 *s )
{
  // Passing the symbol already held must do nothing, as it would otherwise be deleted and then
  // kept as a dangling pointer.
  if ( s == mSymbolV2 )
    return;
  delete mSymbolV2;
  mSymbolV2 = s;
}

void OrvComposerSymbolV2Item::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement itemElem = doc.createElement( QStringLiteral( "SymbologyV2Item" ) );
  writeCommonXML( itemElem );
  // An entry without a symbol gets no symbols element, and readXML() turns that back into a null
  // symbol. Child rows are not written for this kind of entry.
  if ( mSymbolV2 )
  {
    QDomElement symbolsElem = doc.createElement( QStringLiteral( "symbols" ) );
    symbolsElem.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QStringLiteral( "0" ), mSymbolV2, doc ) );
    itemElem.appendChild( symbolsElem );
  }
  elem.appendChild( itemElem );
}

void OrvComposerSymbolV2Item::readXML( const QDomElement &itemElem, bool xServerAvailable )
{
  if ( itemElem.isNull() )
    return;
  readCommonXML( itemElem, xServerAvailable );
  const QDomElement symbolElem = itemElem.firstChildElement( QStringLiteral( "symbols" ) ).firstChildElement( QStringLiteral( "symbol" ) );
  // A missing symbol clears the one held before, so the item does not keep a symbol that the
  // document lacks.
  setSymbolV2( symbolElem.isNull() ? nullptr : OrvSymbolLayerV2Utils::loadSymbol( symbolElem ) );
}

// Raster entries -------------------------------------------------------------

OrvComposerRasterSymbolItem::OrvComposerRasterSymbolItem()
  : OrvComposerLegendItem( OrvComposerLegendStyle::Symbol )
{
}

OrvComposerRasterSymbolItem::OrvComposerRasterSymbolItem( const QString &text )
  : OrvComposerLegendItem( text, OrvComposerLegendStyle::Symbol )
{
}

OrvComposerRasterSymbolItem::OrvComposerRasterSymbolItem( const QIcon &icon, const QString &text )
  : OrvComposerLegendItem( icon, text, OrvComposerLegendStyle::Symbol )
{
}

QStandardItem *OrvComposerRasterSymbolItem::clone() const
{
  return new OrvComposerRasterSymbolItem( *this );
}

void OrvComposerRasterSymbolItem::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement itemElem = doc.createElement( QStringLiteral( "RasterClassificationItem" ) );
  writeCommonXML( itemElem );
  itemElem.setAttribute( QStringLiteral( "layerId" ), mLayerID );
  // Written with alpha, so a half transparent red is kept as #80ff0000.
  itemElem.setAttribute( QStringLiteral( "color" ), mColor.name( QColor::HexArgb ) );
  elem.appendChild( itemElem );
}

void OrvComposerRasterSymbolItem::readXML( const QDomElement &itemElem, bool xServerAvailable )
{
  if ( itemElem.isNull() )
    return;
  readCommonXML( itemElem, xServerAvailable );
  mLayerID = itemElem.attribute( QStringLiteral( "layerId" ) );
  // QColor reads the form with alpha that writeXML() stores. A missing or unreadable value gives
  // an invalid colour.
  mColor = QColor( itemElem.attribute( QStringLiteral( "color" ) ) );
}
