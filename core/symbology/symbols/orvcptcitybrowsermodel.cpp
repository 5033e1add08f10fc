/*
 * Presents a tree of cpt-city items through Qt's item model interface. An index carries its item's
 * address as internal pointer; itemIndex() records that address in mKnown, and dataItem() turns an
 * index back into an item only when the address is recorded there. Children are read late: an item
 * counts no rows until it is populated, which fetchMore() does on demand. Later changes arrive as
 * begin and end signals of the items, which the last four slots translate into row insertions and
 * removals.
 */
#include "symbology/symbols/orvcptcitybrowsermodel.h"

#include "symbology/symbols/orvcptcityarchive.h"
#include "symbology/symbols/orvcptcitydataitem.h"

OrvCptCityBrowserModel::OrvCptCityBrowserModel( QObject *parent, OrvCptCityArchive *archive, ViewType type )
  : QAbstractItemModel( parent )
  , mArchive( archive )
  , mViewType( type )
  , mIconSize( 100, 15 )
{
  addRootItems();
}

OrvCptCityBrowserModel::~OrvCptCityBrowserModel()
{
  removeRootItems();
}

void OrvCptCityBrowserModel::addRootItems()
{
  // The archive may have been deleted since the model was made.
  if ( !OrvCptCityArchive::exists( mArchive ) )
  {
    // With the pointer cleared, a later reload() cannot mistake a new archive at the same address
    // for the old one.
    mArchive = nullptr;
    return;
  }
  if ( mViewType == Authors )
    mRootItems = mArchive->rootItems();
  else if ( mViewType == Selections )
    mRootItems = mArchive->selectionItems();
  else
  {
    // The holder makes a leaf of its own for each ramp it finds, so populating it loads every
    // folder below the archive's root items. It goes first in mOwnedItems because
    // removeRootItems() deletes the first entry and, through its destructor, the rest.
    OrvCptCityAllRampsItem *all = new OrvCptCityAllRampsItem( nullptr, tr( "All ramps" ), mArchive->rootItems() );
    all->populate();
    mOwnedItems = all->children();
    // The list shows the ramps themselves; the holder stays the model's.
    mOwnedItems.prepend( all );
    mRootItems = all->children();
  }
  for ( OrvCptCityDataItem *item : qAsConst( mRootItems ) )
  {
    connectItem( item );
    connect( item, &QObject::destroyed, this, &OrvCptCityBrowserModel::rootItemDestroyed );
  }
}

// destroyed() comes from the QObject destructor, when the item's own part is already gone, so the
// pointer serves only for comparing addresses.
void OrvCptCityBrowserModel::rootItemDestroyed( QObject *item )
{
  // An item shown at the root went with its archive: show nothing more of it.
  beginResetModel();
  for ( int i = mRootItems.size() - 1; i >= 0; --i )
    if ( static_cast<QObject *>( mRootItems.at( i ) ) == item )
      mRootItems.remove( i );
  // The loss of an item the model does not own is taken as the end of the archive: the other roots
  // are dropped too, and disconnected so that their own destruction does not reset the model
  // again.
  if ( !mOwnedItems.contains( static_cast<OrvCptCityDataItem *>( item ) ) )
  {
    for ( OrvCptCityDataItem *other : qAsConst( mRootItems ) )
      disconnect( other, nullptr, this, nullptr );
    mRootItems.clear();
    mArchive = nullptr;
  }
  endResetModel();
}

// Disconnecting comes first, so that deleting the holder below does not call rootItemDestroyed()
// in the middle of the removal. In the two archive views mOwnedItems is empty and nothing is
// deleted.
void OrvCptCityBrowserModel::removeRootItems()
{
  for ( OrvCptCityDataItem *item : qAsConst( mRootItems ) )
    disconnect( item, nullptr, this, nullptr );
  mRootItems.clear();
  // The list view's holder deletes the ramps it made with itself.
  const QVector<OrvCptCityDataItem *> owned = mOwnedItems;
  mOwnedItems.clear();
  if ( !owned.isEmpty() )
    delete owned.first();
}

Qt::ItemFlags OrvCptCityBrowserModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant OrvCptCityBrowserModel::data( const QModelIndex &index, int role ) const
{
  OrvCptCityDataItem *item = dataItem( index );
  if ( !item )
    return QVariant();
  if ( role == Qt::DisplayRole )
  {
    if ( index.column() == 0 )
      return mViewType == List ? item->path() : item->name();
    if ( index.column() == 1 )
      return item->info();
  }
  if ( role == Qt::ToolTipRole )
    return item->toolTip();
  if ( role == Qt::DecorationRole && index.column() == 1 && item->type() == OrvCptCityDataItem::ColorRamp )
    return item->icon( mIconSize );
  return QVariant();
}

QVariant OrvCptCityBrowserModel::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( orientation == Qt::Horizontal && role == Qt::DisplayRole )
  {
    if ( section == 0 )
      return tr( "Name" );
    if ( section == 1 )
      return tr( "Info" );
  }
  return QVariant();
}

int OrvCptCityBrowserModel::rowCount( const QModelIndex &parent ) const
{
  // By Qt's convention only column 0 has children. An item not yet populated reports 0 rows here
  // although hasChildren() says true, which lets a view offer to expand it.
  if ( parent.column() > 0 )
    return 0;
  if ( !parent.isValid() )
    return mRootItems.count();
  OrvCptCityDataItem *item = dataItem( parent );
  return item ? item->rowCount() : 0;
}

int OrvCptCityBrowserModel::columnCount( const QModelIndex & ) const
{
  return 2;
}

bool OrvCptCityBrowserModel::hasChildren( const QModelIndex &parent ) const
{
  if ( !parent.isValid() )
    return !mRootItems.isEmpty();
  OrvCptCityDataItem *item = dataItem( parent );
  return item && item->hasChildren();
}

QModelIndex OrvCptCityBrowserModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( row < 0 || column < 0 || column > 1 )
    return QModelIndex();
  OrvCptCityDataItem *p = dataItem( parent );
  const QVector<OrvCptCityDataItem *> &items = p ? p->children() : mRootItems;
  if ( row >= items.size() )
    return QModelIndex();
  return itemIndex( row, column, items.at( row ) );
}

// A parent that the model does not show yields an invalid index, which makes the item a root. The
// list view depends on this: its ramps have the holder as parent, which is not among mRootItems.
QModelIndex OrvCptCityBrowserModel::parent( const QModelIndex &index ) const
{
  OrvCptCityDataItem *item = dataItem( index );
  if ( !item || !item->parent() )
    return QModelIndex();
  return findItem( item->parent() );
}

QModelIndex OrvCptCityBrowserModel::findItem( OrvCptCityDataItem *item, OrvCptCityDataItem *parent ) const
{
  if ( !item )
    return QModelIndex();
  const QVector<OrvCptCityDataItem *> &items = parent ? parent->children() : mRootItems;
  for ( int i = 0; i < items.size(); ++i )
  {
    if ( items.at( i ) == item )
      return itemIndex( i, 0, item );
    const QModelIndex below = findItem( item, items.at( i ) );
    if ( below.isValid() )
      return below;
  }
  return QModelIndex();
}

// Goes down one level in each round, loading folders on the way. For "cb/div/BrBG_05" with a
// folder "cb" at the root, the rounds pass "cb" and "cb/div", then return the ramp "cb/div/BrBG_".
// A round without a match ends the search with an invalid index.
QModelIndex OrvCptCityBrowserModel::findPath( const QString &path )
{
  QModelIndex index;
  bool found = true;
  while ( found )
  {
    found = false;
    for ( int i = 0; i < rowCount( index ); ++i )
    {
      const QModelIndex idx = this->index( i, 0, index );
      OrvCptCityDataItem *item = dataItem( idx );
      if ( !item )
        continue;
      if ( item->path() == path )
        return idx;
      // The slash keeps a folder "cb" from matching "cbx/a". Ramps are compared without it, as a
      // variant follows their path directly.
      const QString prefix = item->path().endsWith( '/' ) ? item->path() : item->path() + '/';
      if ( ( item->type() == OrvCptCityDataItem::ColorRamp && path.startsWith( item->path() ) ) )
        return idx;
      if ( !item->path().isEmpty() && path.startsWith( prefix ) )
      {
        if ( canFetchMore( idx ) )
          fetchMore( idx );
        // The inner loop counts the rows of index, so it has to be left as soon as index changes.
        index = idx;
        found = true;
        break;
      }
    }
  }
  return QModelIndex();
}

QModelIndex OrvCptCityBrowserModel::itemIndex( int row, int column, OrvCptCityDataItem *item ) const
{
  const QObject *o = item;
  if ( !mKnown.contains( o ) )
  {
    mKnown.insert( o );
    connect( item, &QObject::destroyed, const_cast<OrvCptCityBrowserModel *>( this ), &OrvCptCityBrowserModel::forget );
  }
  // Stored as a QObject pointer because dataItem() reads it back as one; the void pointer in
  // between would not adjust the address.
  return createIndex( row, column, static_cast<QObject *>( item ) );
}

void OrvCptCityBrowserModel::forget( QObject *item )
{
  mKnown.remove( item );
}

OrvCptCityDataItem *OrvCptCityBrowserModel::dataItem( const QModelIndex &idx ) const
{
  if ( !idx.isValid() || idx.model() != this )
    return nullptr;
  // An index made elsewhere (a subclass's createIndex) may point at anything.
  const QObject *o = static_cast<const QObject *>( idx.internalPointer() );
  if ( !mKnown.contains( o ) )
    return nullptr;
  return static_cast<OrvCptCityDataItem *>( const_cast<QObject *>( o ) );
}

bool OrvCptCityBrowserModel::canFetchMore( const QModelIndex &parent ) const
{
  OrvCptCityDataItem *item = dataItem( parent );
  return item && !item->isPopulated();
}

// populate() adds children without signals, so the rows are announced here, once their number is
// known. An empty folder announces none, since 0 to -1 is no valid range.
void OrvCptCityBrowserModel::fetchMore( const QModelIndex &parent )
{
  OrvCptCityDataItem *item = dataItem( parent );
  if ( !item || item->isPopulated() )
    return;
  item->populate();
  if ( item->rowCount() > 0 )
  {
    beginInsertRows( parent, 0, item->rowCount() - 1 );
    endInsertRows();
  }
}

void OrvCptCityBrowserModel::connectItem( OrvCptCityDataItem *item )
{
  if ( !item )
    return;
  // A doubled connection would begin each change twice; with a unique one, connecting the same
  // item again has no effect.
  connect( item, &OrvCptCityDataItem::beginInsertItems, this, &OrvCptCityBrowserModel::beginInsertItems, Qt::UniqueConnection );
  connect( item, &OrvCptCityDataItem::endInsertItems, this, &OrvCptCityBrowserModel::endInsertItems, Qt::UniqueConnection );
  connect( item, &OrvCptCityDataItem::beginRemoveItems, this, &OrvCptCityBrowserModel::beginRemoveItems, Qt::UniqueConnection );
  connect( item, &OrvCptCityDataItem::endRemoveItems, this, &OrvCptCityBrowserModel::endRemoveItems, Qt::UniqueConnection );
}

void OrvCptCityBrowserModel::reload()
{
  beginResetModel();
  removeRootItems();
  addRootItems();
  endResetModel();
}

void OrvCptCityBrowserModel::refresh( const QString &path )
{
  const QModelIndex idx = findPath( path );
  if ( idx.isValid() )
    refresh( idx );
}

void OrvCptCityBrowserModel::refresh( const QModelIndex &index )
{
  OrvCptCityDataItem *item = dataItem( index );
  if ( !item )
    return;
  item->refresh();
  emit dataChanged( index, index );
}

// The end signal carries no arguments, so the outcome is stacked for endInsertItems() to pop. Each
// begin must push exactly one value, also when it is refused, or later pairs would be mismatched.
void OrvCptCityBrowserModel::beginInsertItems( OrvCptCityDataItem *parent, int first, int last )
{
  const QModelIndex idx = findItem( parent );
  const bool ok = idx.isValid() && first >= 0 && last >= first;
  mInserting << ok;
  if ( ok )
    beginInsertRows( idx, first, last );
}

void OrvCptCityBrowserModel::endInsertItems()
{
  if ( !mInserting.isEmpty() && mInserting.takeLast() )
    endInsertRows();
}

void OrvCptCityBrowserModel::beginRemoveItems( OrvCptCityDataItem *parent, int first, int last )
{
  const QModelIndex idx = findItem( parent );
  // The items signal a removal before changing their list, so the rows to go must still be counted
  // here.
  const bool ok = idx.isValid() && first >= 0 && last >= first && last < rowCount( idx );
  mRemoving << ok;
  if ( ok )
    beginRemoveRows( idx, first, last );
}

void OrvCptCityBrowserModel::endRemoveItems()
{
  if ( !mRemoving.isEmpty() && mRemoving.takeLast() )
    endRemoveRows();
}
