/*
 * Keeps a set of composer items that are moved, shown and saved as one. The set holds plain
 * pointers; the destroyed signal, connected in addItem(), takes out an item that is deleted.
 * Rectangles go both ways: adding an item fits the group around its members, while setSceneRect()
 * on the group places the members anew. The XML names members by uuid, so they must be in the
 * composition before readXML() looks them up.
 */
#include "composer/orvcomposeritemgroup.h"

#include "composer/orvcomposition.h"

OrvComposerItemGroup::OrvComposerItemGroup( OrvComposition *c )
  : OrvComposerItem( c )
{
  setZValue( 90 );
  setBackgroundEnabled( false );
  setFrameEnabled( false );
  setFlag( QGraphicsItem::ItemIsSelectable, true );
}

OrvComposerItemGroup::~OrvComposerItemGroup()
{
  // The items stay in the composition: they only leave the group.
  for ( OrvComposerItem *item : qAsConst( mItems ) )
  {
    disconnect( item, &QObject::destroyed, this, &OrvComposerItemGroup::itemDestroyed );
    item->setIsGroupMember( false );
  }
}

void OrvComposerItemGroup::addItem( OrvComposerItem *item )
{
  // A second connect() for the same item would run itemDestroyed() twice, and a group holding
  // itself would recurse in setVisibility().
  if ( !item || item == this || mItems.contains( item ) )
    return;
  connect( item, &QObject::destroyed, this, &OrvComposerItemGroup::itemDestroyed );
  mItems.insert( item );
  item->setSelected( false );
  item->setIsGroupMember( true );
  updateBounds();
}

void OrvComposerItemGroup::removeItems()
{
  for ( OrvComposerItem *item : qAsConst( mItems ) )
  {
    disconnect( item, &QObject::destroyed, this, &OrvComposerItemGroup::itemDestroyed );
    item->setIsGroupMember( false );
    item->setSelected( true );
  }
  mItems.clear();
  mBoundingRectangle = QRectF();
}

void OrvComposerItemGroup::itemDestroyed()
{
  // QObject's destructor emits destroyed, so the composer part of the item is already gone: the
  // pointer is just a key here, and receivers of childItemDeleted must not dereference it.
  OrvComposerItem *item = static_cast<OrvComposerItem *>( sender() );
  if ( mItems.remove( item ) )
    emit childItemDeleted( item );
}

void OrvComposerItemGroup::updateBounds()
{
  QRectF bounds;
  // Uniting with a null rectangle gives the other one, so the first item sets the start. Unrotated
  // items of 20 x 10 at (10, 10) and 10 x 10 at (40, 30) give 40 x 30 at (10, 10).
  for ( OrvComposerItem *item : qAsConst( mItems ) )
    bounds = bounds.united( item->mapRectToScene( item->rect() ) );
  mBoundingRectangle = bounds;
  // The group grows around items that stay put: the qualified call passes by the override, and the
  // flag stops the override from moving items if it is reached meanwhile.
  mMoving = true;
  OrvComposerItem::setSceneRect( bounds );
  mMoving = false;
}

void OrvComposerItemGroup::setSceneRect( const QRectF &rectangle )
{
  // Taken before the base call below replaces the position and size. An old rectangle without
  // width or height gives no scale to place items by, so they are then left alone.
  const QRectF before( pos(), rect().size() );
  if ( !mMoving && before.isValid() && !mItems.isEmpty() )
  {
    // The items follow the group: each keeps its place relative to it.
    for ( OrvComposerItem *item : qAsConst( mItems ) )
    {
      QRectF itemRect( item->pos(), item->rect().size() );
      OrvComposition::relativeResizeRect( itemRect, before, rectangle );
      item->setSceneRect( itemRect );
    }
  }
  OrvComposerItem::setSceneRect( rectangle );
}

QVariant OrvComposerItemGroup::itemChange( GraphicsItemChange change, const QVariant &value )
{
  return OrvComposerItem::itemChange( change, value );
}

void OrvComposerItemGroup::setVisibility( const bool visible )
{
  for ( OrvComposerItem *item : qAsConst( mItems ) )
    item->setVisibility( visible );
  OrvComposerItem::setVisibility( visible );
}

void OrvComposerItemGroup::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter )
    return;
  drawFrame( painter );
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

void OrvComposerItemGroup::drawFrame( QPainter *p )
{
  if ( !p || !mFrame )
    return;
  OrvComposerItem::drawFrame( p );
}

bool OrvComposerItemGroup::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  QDomElement group = doc.createElement( QStringLiteral( "ComposerItemGroup" ) );
  // The items by uuid (sorted, so equal groups write equal XML): they are
  // written with the composition.
  QStringList uuids;
  for ( OrvComposerItem *item : mItems )
    uuids << item->uuid();
  uuids.sort();
  for ( const QString &uuid : qAsConst( uuids ) )
  {
    QDomElement itemElem = doc.createElement( QStringLiteral( "ComposerItemGroupElement" ) );
    itemElem.setAttribute( QStringLiteral( "uuid" ), uuid );
    group.appendChild( itemElem );
  }
  elem.appendChild( group );
  return _writeXML( group, doc );
}

bool OrvComposerItemGroup::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  // The base state comes first: each addItem() below then fits the rectangle to the members found,
  // whatever rectangle was stored.
  const QDomElement composerItemElem = itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) );
  if ( !composerItemElem.isNull() )
    _readXML( composerItemElem, doc );
  if ( !mComposition )
    return true;
  for ( QDomElement e = itemElem.firstChildElement( QStringLiteral( "ComposerItemGroupElement" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "ComposerItemGroupElement" ) ) )
  {
    // A uuid the composition does not know is skipped, and the result is still true.
    const OrvComposerItem *item = mComposition->getComposerItemByUuid( e.attribute( QStringLiteral( "uuid" ) ) );
    if ( item && item != this )
      addItem( const_cast<OrvComposerItem *>( item ) );
  }
  return true;
}
