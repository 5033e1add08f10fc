/*
 * Gives map items their identity and saved state, and lets a stack order, draw, save and copy
 * them. List order is drawing order, so moving an item up swaps it with the one painted just after
 * it. Lookups, moves and removals go by the item's id, which is stored in the XML along with its
 * name and enabled flag. Copying a stack takes the same XML route, so state that an item's
 * writeXML() leaves out does not reach the copy.
 */
#include "composer/orvcomposermapitem.h"

#include <QUuid>

#include "composer/orvcomposermap.h"
#include "composer/orvcomposition.h"
#include "runtime/orvobjectwatch.h"

OrvComposerMapItem::OrvComposerMapItem( const QString &name, OrvComposerMap *map )
  : OrvComposerObject( map ? map->composition() : nullptr )
  , mName( name )
  , mComposerMap( map )
  , mUuid( QUuid::createUuid().toString() )
{
}

OrvComposerMapItem::~OrvComposerMapItem() = default;

bool OrvComposerMapItem::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  Q_UNUSED( doc )
  elem.setAttribute( QStringLiteral( "uuid" ), mUuid );
  elem.setAttribute( QStringLiteral( "name" ), mName );
  elem.setAttribute( QStringLiteral( "show" ), mEnabled );
  return true;
}

bool OrvComposerMapItem::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  Q_UNUSED( doc )
  const QString uuid = itemElem.attribute( QStringLiteral( "uuid" ) );
  // An element without an id keeps the one generated at construction, so the item can still be
  // found by id.
  if ( !uuid.isEmpty() )
    mUuid = uuid;
  mName = itemElem.attribute( QStringLiteral( "name" ) );
  // A missing attribute counts as enabled; "0" is the one value that disables the item.
  mEnabled = itemElem.attribute( QStringLiteral( "show" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  return true;
}

void OrvComposerMapItem::setComposerMap( OrvComposerMap *map )
{
  mComposerMap = map;
}

OrvComposerMap *OrvComposerMapItem::composerMap() const
{
  return mComposerMap.data();
}

OrvRenderContext OrvComposerMapItem::symbolContext( QPainter *painter ) const
{
  OrvRenderContext context;
  context.setPainter( painter );
  context.setScaleFactor( 1.0 );
  // Converts dots per inch to dots per millimetre: 300 / 25.4 is about 11.8, also used when there
  // is no composition.
  context.setRasterScaleFactor( ( mComposition ? mComposition->printResolution() : 300 ) / 25.4 );
  context.setForceVectorOutput( true );
  return context;
}

void OrvComposerMapItem::writeSymbol( const QString &tag, OrvSymbolV2 *symbol, QDomElement &elem, QDomDocument &doc )
{
  if ( !symbol )
    return;
  // The symbol is nested inside the tag element because readSymbol() looks for a "symbol" child
  // there.
  QDomElement styleElem = doc.createElement( tag );
  styleElem.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QString(), symbol, doc ) );
  elem.appendChild( styleElem );
}

OrvComposerMapItemStack::OrvComposerMapItemStack( OrvComposerMap *map )
  : mComposerMap( map )
{
}

OrvComposerMapItemStack::OrvComposerMapItemStack( const OrvComposerMapItemStack &other )
  : mComposerMap( other.mComposerMap )
{
  // The items are not shared: the stack of each kind copies them.
}

OrvComposerMapItemStack::~OrvComposerMapItemStack()
{
  removeItems();
  OrvObjectWatch::destroyed( this );
}

// Needs the virtual readXML() of the final class, so call it from that class's constructor, not
// from this base's. Copies keep the ids of their originals, as the id travels in the XML.
void OrvComposerMapItemStack::copyItems( const OrvComposerMapItemStack &other )
{
  QDomDocument doc;
  QDomElement elem = doc.createElement( QStringLiteral( "ComposerMap" ) );
  other.writeXML( elem, doc );
  readXML( elem, doc );
}

void OrvComposerMapItemStack::addItem( OrvComposerMapItem *item )
{
  // A second entry for the same pointer would be deleted twice by removeItems().
  if ( !item || mItems.contains( item ) )
    return;
  mItems.append( item );
}

void OrvComposerMapItemStack::removeItem( const QString &itemId )
{
  for ( int i = mItems.size() - 1; i >= 0; --i )
  {
    if ( mItems.at( i )->id() == itemId )
    {
      delete mItems.takeAt( i );
      return;
    }
  }
}

void OrvComposerMapItemStack::moveItemUp( const QString &itemId )
{
  OrvComposerMapItem *targetItem = item( itemId );
  const int index = mItems.indexOf( targetItem );
  // An unknown id gives a null item and index -1, which would pass the index test in a non-empty
  // list, so the null check is needed.
  if ( !targetItem || index >= mItems.size() - 1 )
    return;
  mItems.swapItemsAt( index, index + 1 );
}

void OrvComposerMapItemStack::moveItemDown( const QString &itemId )
{
  OrvComposerMapItem *targetItem = item( itemId );
  const int index = mItems.indexOf( targetItem );
  if ( !targetItem || index <= 0 )
    return;
  mItems.swapItemsAt( index, index - 1 );
}

const OrvComposerMapItem *OrvComposerMapItemStack::constItem( const QString &itemId ) const
{
  return item( itemId );
}

OrvComposerMapItem *OrvComposerMapItemStack::item( const QString &itemId ) const
{
  for ( OrvComposerMapItem *i : mItems )
  {
    if ( i->id() == itemId )
      return i;
  }
  return nullptr;
}

OrvComposerMapItem *OrvComposerMapItemStack::item( const int index ) const
{
  return index >= 0 && index < mItems.size() ? mItems.at( index ) : nullptr;
}

OrvComposerMapItem &OrvComposerMapItemStack::operator[]( int index )
{
  // Unlike item( int ), this does no range check: the index must be within 0 .. size() - 1.
  return *mItems[index];
}

void OrvComposerMapItemStack::removeItems()
{
  qDeleteAll( mItems );
  mItems.clear();
}

bool OrvComposerMapItemStack::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  bool ok = true;
  // The write comes before "&& ok" so that one failure does not stop the later items from being
  // written.
  for ( OrvComposerMapItem *i : mItems )
    ok = i->writeXML( elem, doc ) && ok;
  return ok;
}

void OrvComposerMapItemStack::drawItems( QPainter *painter )
{
  if ( !painter )
    return;
  for ( OrvComposerMapItem *i : qAsConst( mItems ) )
  {
    if ( i->enabled() )
      i->draw( painter );
  }
}

bool OrvComposerMapItemStack::containsAdvancedEffects() const
{
  for ( OrvComposerMapItem *i : mItems )
  {
    // Disabled items are skipped here just as drawItems() skips them, so a hidden item has no say
    // in the result.
    if ( i->enabled() && i->usesAdvancedEffects() )
      return true;
  }
  return false;
}
