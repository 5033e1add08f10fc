/*
 * Keeps the stacking order of a composition's items and offers it to views as a flat table, with a
 * proxy that filters it. The full order, top first, includes removed items; a second list holds
 * just those in the scene and supplies the rows, so a row number and a place in the order can
 * differ. A set mirrors the full order for quick membership tests, and both have to change
 * together. Changes of the order update the lists between the model's begin and end notifications,
 * and z-values are then derived from the places. The proxy finds items again by uuid and filters
 * them by type and by a list of exceptions.
 */
#include "composer/orvcomposermodel.h"

#include <QMimeData>

#include "composer/orvcomposition.h"

namespace
{
  const QString sMimeType = QStringLiteral( "application/x-vnd.orvo.composeritem.uuid" );
}

OrvComposerModel::OrvComposerModel( OrvComposition *composition, QObject *parent )
  : QAbstractItemModel( parent )
  , mComposition( composition )
{
}

// Goes by the row alone, not by the pointer stored in the index. An index kept across a change of
// the rows therefore gives whichever item stands there now, or null past the end.
OrvComposerItem *OrvComposerModel::itemFromIndex( const QModelIndex &index ) const
{
  if ( !index.isValid() || index.model() != this )
    return nullptr;
  const int row = index.row();
  return row >= 0 && row < mItemsInScene.size() ? mItemsInScene.at( row ) : nullptr;
}

QModelIndex OrvComposerModel::index( int row, int column, const QModelIndex &parent ) const
{
  // ItemId is the last column, so a column added after it needs this bound and columnCount()
  // changed as well. A valid parent gives nothing because rows have no children.
  if ( parent.isValid() || row < 0 || row >= mItemsInScene.size() || column < 0 || column > ItemId )
    return QModelIndex();
  return createIndex( row, column, mItemsInScene.at( row ) );
}

QModelIndex OrvComposerModel::parent( const QModelIndex &index ) const
{
  Q_UNUSED( index )
  return QModelIndex();
}

int OrvComposerModel::rowCount( const QModelIndex &parent ) const
{
  return parent.isValid() ? 0 : mItemsInScene.size();
}

int OrvComposerModel::columnCount( const QModelIndex &parent ) const
{
  return parent.isValid() ? 0 : 3;
}

QVariant OrvComposerModel::data( const QModelIndex &index, int role ) const
{
  OrvComposerItem *item = itemFromIndex( index );
  if ( !item )
    return QVariant();
  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return index.column() == ItemId ? QVariant( item->displayName() ) : QVariant();
    case Qt::CheckStateRole:
      if ( index.column() == Visibility )
        return item->isVisible() ? Qt::Checked : Qt::Unchecked;
      if ( index.column() == LockStatus )
        return item->positionLock() ? Qt::Checked : Qt::Unchecked;
      return QVariant();
    // The uuid is given for every column; the proxy model relies on it to find the item.
    case Qt::UserRole:
      return item->uuid();
    default:
      return QVariant();
  }
}

bool OrvComposerModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  OrvComposerItem *item = itemFromIndex( index );
  if ( !item )
    return false;
  if ( index.column() == Visibility && role == Qt::CheckStateRole )
  {
    // Accepts a check state as well as a plain bool: Qt::Checked (2) and true both switch it on,
    // Qt::Unchecked (0) and false switch it off.
    item->setVisibility( value.toInt() == Qt::Checked || value.toBool() );
    return true;
  }
  if ( index.column() == LockStatus && role == Qt::CheckStateRole )
  {
    item->setPositionLock( value.toInt() == Qt::Checked || value.toBool() );
    return true;
  }
  if ( index.column() == ItemId && role == Qt::EditRole )
  {
    item->setId( value.toString() );
    emit dataChanged( index, index );
    return true;
  }
  return false;
}

Qt::ItemFlags OrvComposerModel::flags( const QModelIndex &index ) const
{
  // Only the space between and around the rows takes drops. The rows themselves do not, which fits
  // dropMimeData() refusing a valid parent.
  if ( !index.isValid() )
    return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if ( index.column() == Visibility || index.column() == LockStatus )
    flags |= Qt::ItemIsUserCheckable;
  if ( index.column() == ItemId )
    flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant OrvComposerModel::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( orientation != Qt::Horizontal || role != Qt::DisplayRole )
    return QVariant();
  if ( section == ItemId )
    return tr( "Item" );
  return QVariant();
}

Qt::DropActions OrvComposerModel::supportedDropActions() const
{
  return Qt::MoveAction;
}

QStringList OrvComposerModel::mimeTypes() const
{
  return QStringList() << sMimeType;
}

QMimeData *OrvComposerModel::mimeData( const QModelIndexList &indexes ) const
{
  QStringList uuids;
  for ( const QModelIndex &index : indexes )
  {
    // Selecting a whole row gives one index per column. Taking just the id column lists each item
    // once.
    if ( index.column() != ItemId )
      continue;
    if ( OrvComposerItem *item = itemFromIndex( index ) )
      uuids << item->uuid();
  }
  QMimeData *mimeData = new QMimeData();
  // One uuid per line in UTF-8, the form dropMimeData() splits again.
  mimeData->setData( sMimeType, uuids.join( '\n' ).toUtf8() );
  return mimeData;
}

// Moves the dragged items in front of the item at the target row, keeping their order among
// themselves. With A, B, C, D from the top, dropping A at row 3 takes D as the anchor; without A
// the order is B, C, D, with D at place 2, and inserting there gives B, C, A, D.
bool OrvComposerModel::dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent )
{
  Q_UNUSED( column )
  if ( action == Qt::IgnoreAction )
    return true;
  if ( !data || !mComposition || !data->hasFormat( sMimeType ) || parent.isValid() )
    return false;
  const QStringList uuids = QString::fromUtf8( data->data( sMimeType ) ).split( '\n', Qt::SkipEmptyParts );
  QList<OrvComposerItem *> dropped;
  for ( const QString &uuid : uuids )
  {
    // A uuid the composition does not know is skipped; if none is known, the order stays as it is.
    if ( const OrvComposerItem *item = mComposition->getComposerItemByUuid( uuid ) )
      dropped << const_cast<OrvComposerItem *>( item );
  }
  if ( dropped.isEmpty() )
    return false;
  // Qt passes row -1 for a drop on the view itself rather than between rows. That, like a row past
  // the end, means the bottom.
  const int targetRow = row < 0 || row > mItemsInScene.size() ? mItemsInScene.size() : row;
  // Rows leave out removed items, so the row cannot serve as a place in the order. The item
  // standing there is remembered instead and looked up after the dragged ones are taken out, which
  // may have shifted it.
  OrvComposerItem *anchor = targetRow < mItemsInScene.size() ? mItemsInScene.at( targetRow ) : nullptr;
  beginResetModel();
  for ( OrvComposerItem *item : qAsConst( dropped ) )
    mItemZList.removeAll( item );
  int insertAt = anchor && !dropped.contains( anchor ) ? mItemZList.indexOf( anchor ) : mItemZList.size();
  if ( insertAt < 0 )
    insertAt = mItemZList.size();
  for ( OrvComposerItem *item : qAsConst( dropped ) )
  {
    // Advancing the place after each insertion keeps several items in the order they were dragged
    // in.
    mItemZList.insert( insertAt++, item );
    // An item that had no place in the order until now gains one here, so the set has to learn of
    // it; for the others this changes nothing.
    mInZList.insert( item );
  }
  refreshItemsInScene();
  endResetModel();
  updateZValues();
  return true;
}

// Qt's views ask for the dragged rows to be removed after a move. The drop has already moved the
// items, so refusing keeps them in the model.
bool OrvComposerModel::removeRows( int row, int count, const QModelIndex &parent )
{
  Q_UNUSED( row )
  Q_UNUSED( count )
  Q_UNUSED( parent )
  // Items leave through the composition, never through a view.
  return false;
}

void OrvComposerModel::clear()
{
  beginResetModel();
  mItemZList.clear();
  mInZList.clear();
  mItemsInScene.clear();
  endResetModel();
  // An empty order has no value out of place, so the next item added needs no full pass.
  mZValuesInOrder = true;
}

// Rebuilds the rows from the full order without telling views, so callers wrap it in a model
// reset.
void OrvComposerModel::refreshItemsInScene()
{
  mItemsInScene.clear();
  for ( OrvComposerItem *item : qAsConst( mItemZList ) )
  {
    if ( !item->isRemoved() )
      mItemsInScene << item;
  }
}

void OrvComposerModel::updateZValues()
{
  // The top item is highest; pages stay at 0.
  // Only the items whose place moved are touched: one added at the top
  // changes no other item's value.
  const int count = mItemZList.size();
  // While this is set, zValueChanged() ignores the reports caused by the model's own calls;
  // otherwise they would mark the order as out of step.
  mSettingZValues = true;
  // Three items get 3, 2 and 1 from the top, so even the lowest stays above the pages.
  for ( int i = 0; i < count; ++i )
  {
    OrvComposerItem *item = mItemZList.at( i );
    if ( item->zValue() != count - i )
      item->setZValue( count - i );
  }
  mSettingZValues = false;
  mZValuesInOrder = true;
}

// Notes a value set from outside but does not correct it at once. The next full pass of
// updateZValues() does, and addItemAtTop() runs one when it finds the mark.
void OrvComposerModel::zValueChanged( const OrvComposerItem *item )
{
  if ( !mSettingZValues && mInZList.contains( item ) )
    mZValuesInOrder = false;
}

// Takes the order from the items' present z-values, the reverse of updateZValues(), which then
// replaces them with consecutive ones. Values 7, 7 and 2 become 3, 2 and 1. Removed items keep a
// place, while paper items are left out.
void OrvComposerModel::rebuildZList()
{
  if ( !mComposition )
    return;
  QList<OrvComposerItem *> items;
  const QList<OrvComposerItem *> all = mComposition->composerItems();
  for ( OrvComposerItem *item : all )
  {
    if ( item->type() != OrvComposerItem::ComposerPaper )
      items << item;
  }
  // Highest z first; the current order breaks ties.
  std::stable_sort( items.begin(), items.end(), []( OrvComposerItem * a, OrvComposerItem * b ) { return a->zValue() > b->zValue(); } );
  beginResetModel();
  mItemZList = items;
  mInZList = QSet<const OrvComposerItem *>( items.constBegin(), items.constEnd() );
  refreshItemsInScene();
  endResetModel();
  updateZValues();
}

// Counts the items in the scene that stand above the item. In the order A, B (removed), C, D, the
// row for D is 2. An item without a place gets the row after the last.
int OrvComposerModel::rowForNewItem( OrvComposerItem *item ) const
{
  int row = 0;
  for ( OrvComposerItem *other : mItemZList )
  {
    if ( other == item )
      return row;
    if ( !other->isRemoved() )
      ++row;
  }
  return row;
}

void OrvComposerModel::addItemAtTop( OrvComposerItem *item )
{
  // An item may have only one place in the order, so a second call for the same item does nothing.
  if ( !item || mInZList.contains( item ) )
    return;
  mItemZList.prepend( item );
  mInZList.insert( item );
  // A removed item gets its place at the top but no row until it is restored.
  if ( !item->isRemoved() )
  {
    beginInsertRows( QModelIndex(), 0, 0 );
    mItemsInScene.prepend( item );
    endInsertRows();
  }
  // Earlier changes left some values out of step, so all are set again, the new item's included.
  if ( !mZValuesInOrder )
  {
    updateZValues();
    return;
  }
  // The items below keep their values: the new one alone takes its own.
  mSettingZValues = true;
  // With three items holding 3, 2 and 1, the new one gets 4 and the rest stay as they are.
  if ( item->zValue() != mItemZList.size() )
    item->setZValue( mItemZList.size() );
  mSettingZValues = false;
}

// Takes the item out of the order for good, unlike setItemRemoved(), which drops only its row. The
// item itself is not deleted here.
void OrvComposerModel::removeItem( OrvComposerItem *item )
{
  // The items in the scene are some of those in the order.
  if ( !item || !mInZList.contains( item ) )
    return;
  // A removed item has no row, so views are told only when there is one.
  const int row = mItemsInScene.indexOf( item );
  if ( row >= 0 )
  {
    beginRemoveRows( QModelIndex(), row, row );
    mItemsInScene.removeAt( row );
    endRemoveRows();
  }
  mInZList.remove( item );
  // An item has one place; the newest are on top, where they are found at once.
  const int place = mItemZList.indexOf( item );
  mItemZList.removeAt( place );
  // The items above it now stand one place lower than their values say.
  if ( place > 0 )
    mZValuesInOrder = false;
}

// Drops the row but keeps the place in the order, so that setItemRestored() can put the item back
// where it was. The z-values stay correct because no place changes.
void OrvComposerModel::setItemRemoved( OrvComposerItem *item )
{
  const int row = mItemsInScene.indexOf( item );
  if ( row < 0 )
    return;
  beginRemoveRows( QModelIndex(), row, row );
  mItemsInScene.removeAt( row );
  endRemoveRows();
}

void OrvComposerModel::setItemRestored( OrvComposerItem *item )
{
  if ( !item || mItemsInScene.contains( item ) )
    return;
  // An item that never had a place, or lost it through removeItem(), comes back at the top.
  if ( !mInZList.contains( item ) )
  {
    addItemAtTop( item );
    return;
  }
  const int row = rowForNewItem( item );
  beginInsertRows( QModelIndex(), row, row );
  mItemsInScene.insert( row, item );
  endInsertRows();
}

// Moves the item above the next one visible in the list, so that each step shows. In A, B
// (removed), C, moving C up skips B and gives C, A, B. Returns false for an item already on top or
// without a place.
bool OrvComposerModel::reorderItemUp( OrvComposerItem *item )
{
  const int pos = mItemZList.indexOf( item );
  if ( pos <= 0 )
    return false;
  // Past removed items above, to the next item in the scene.
  int target = pos - 1;
  while ( target > 0 && mItemZList.at( target )->isRemoved() )
    --target;
  beginResetModel();
  mItemZList.move( pos, target );
  refreshItemsInScene();
  endResetModel();
  updateZValues();
  return true;
}

bool OrvComposerModel::reorderItemDown( OrvComposerItem *item )
{
  const int pos = mItemZList.indexOf( item );
  // Covers an unknown item (-1) as well as the one already at the bottom.
  if ( pos < 0 || pos >= mItemZList.size() - 1 )
    return false;
  int target = pos + 1;
  while ( target < mItemZList.size() - 1 && mItemZList.at( target )->isRemoved() )
    ++target;
  beginResetModel();
  mItemZList.move( pos, target );
  refreshItemsInScene();
  endResetModel();
  updateZValues();
  return true;
}

bool OrvComposerModel::reorderItemToTop( OrvComposerItem *item )
{
  const int pos = mItemZList.indexOf( item );
  if ( pos <= 0 )
    return false;
  beginResetModel();
  mItemZList.move( pos, 0 );
  refreshItemsInScene();
  endResetModel();
  updateZValues();
  return true;
}

bool OrvComposerModel::reorderItemToBottom( OrvComposerItem *item )
{
  const int pos = mItemZList.indexOf( item );
  if ( pos < 0 || pos == mItemZList.size() - 1 )
    return false;
  beginResetModel();
  // The last place of all, so the item also goes below removed items there.
  mItemZList.move( pos, mItemZList.size() - 1 );
  refreshItemsInScene();
  endResetModel();
  updateZValues();
  return true;
}

OrvComposerItem *OrvComposerModel::getComposerItemAbove( OrvComposerItem *item ) const
{
  const int pos = mItemZList.indexOf( item );
  // The test of pos ends the loop at once for the top item and for one without a place, and both
  // give null.
  for ( int i = pos - 1; pos > 0 && i >= 0; --i )
  {
    if ( !mItemZList.at( i )->isRemoved() )
      return mItemZList.at( i );
  }
  return nullptr;
}

OrvComposerItem *OrvComposerModel::getComposerItemBelow( OrvComposerItem *item ) const
{
  const int pos = mItemZList.indexOf( item );
  // Without the test of pos, an unknown item at -1 would start the search at place 0 and get the
  // top item as its neighbour.
  for ( int i = pos + 1; pos >= 0 && i < mItemZList.size(); ++i )
  {
    if ( !mItemZList.at( i )->isRemoved() )
      return mItemZList.at( i );
  }
  return nullptr;
}

// Gives an invalid index for an item without a row, which the update methods below use to stay
// silent about removed items.
QModelIndex OrvComposerModel::indexForItem( OrvComposerItem *item, const int column )
{
  const int row = mItemsInScene.indexOf( item );
  if ( row < 0 )
    return QModelIndex();
  return index( row, column );
}

void OrvComposerModel::updateItemDisplayName( OrvComposerItem *item )
{
  const QModelIndex idx = indexForItem( item, ItemId );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void OrvComposerModel::updateItemLockStatus( OrvComposerItem *item )
{
  const QModelIndex idx = indexForItem( item, LockStatus );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void OrvComposerModel::updateItemVisibility( OrvComposerItem *item )
{
  const QModelIndex idx = indexForItem( item, Visibility );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void OrvComposerModel::updateItemSelectStatus( OrvComposerItem *item )
{
  const QModelIndex first = indexForItem( item, Visibility );
  // Selection concerns the whole row, so the range runs from the first column to the last.
  if ( first.isValid() )
    emit dataChanged( first, indexForItem( item, ItemId ) );
}

void OrvComposerModel::setSelected( const QModelIndex &index )
{
  OrvComposerItem *item = itemFromIndex( index );
  if ( item && mComposition )
    mComposition->setSelectedItem( item );
}

// Without a composition no source model is set; sourceLayerModel() is then null and the filter
// accepts no row.
OrvComposerProxyModel::OrvComposerProxyModel( OrvComposition *composition, QObject *parent )
  : QSortFilterProxyModel( parent )
  , mComposition( composition )
{
  if ( mComposition )
    setSourceModel( mComposition->itemsModel() );
  setDynamicSortFilter( true );
  setSortLocaleAware( true );
}

void OrvComposerProxyModel::setFilterType( OrvComposerItem::ItemType itemType )
{
  mItemTypeFilter = itemType;
  invalidateFilter();
}

void OrvComposerProxyModel::setExceptedItemList( const QList<OrvComposerItem *> &exceptList )
{
  if ( mExceptedList == exceptList )
    return;
  mExceptedList = exceptList;
  invalidateFilter();
}

OrvComposerItem *OrvComposerProxyModel::itemFromSourceIndex( const QModelIndex &sourceIndex ) const
{
  OrvComposerModel *model = sourceLayerModel();
  if ( !model || sourceIndex.model() != model || !sourceIndex.isValid() )
    return nullptr;
  const QList<OrvComposerItem *> *list = model->zOrderList();
  // The uuid identifies the item because the model's own lookup by index is private.
  const QString uuid = model->data( sourceIndex.sibling( sourceIndex.row(), 0 ), Qt::UserRole ).toString();
  for ( OrvComposerItem *item : *list )
  {
    if ( item->uuid() == uuid )
      return item;
  }
  return nullptr;
}

bool OrvComposerProxyModel::filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const
{
  OrvComposerModel *model = sourceLayerModel();
  if ( !model )
    return false;
  // An index outside the source's rows gives no item, and such a row is rejected before its type
  // is read.
  OrvComposerItem *item = itemFromSourceIndex( model->index( sourceRow, 0, sourceParent ) );
  if ( !item || mExceptedList.contains( item ) )
    return false;
  return mItemTypeFilter == OrvComposerItem::ComposerItem || item->type() == mItemTypeFilter;
}
