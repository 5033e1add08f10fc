/*
 * Presents a tree of data items to Qt views as a model with one column. The model keeps the root
 * items itself, while deeper levels are read from the items' own child lists. An index carries a
 * pointer to its item; indexOf() records that pointer in mKnown, and dataItem() refuses pointers
 * that are not recorded there. Changes travel the other way as signals: an item announces rows
 * about to come or go, and the model's slots translate this into the begin and end calls that
 * views depend on. connectItem() sets up these connections for the root items.
 */
#include "browser/orvbrowsermodel.h"

#include <QDir>
#include <QMimeData>
#include <QSettings>

#include "providers/orvdataprovider.h"
#include "layers/orvproject.h"
#include "browser/orvdataitemprovider.h"
#include "browser/orvdirectoryitem.h"
#include "browser/orvfavouritesitem.h"
#include "browser/orvlayeritem.h"
#include "browser/orvmimedatautils.h"

// With initialize false the model stays empty until init() is called.
OrvBrowserModel::OrvBrowserModel( QObject *parent, bool initialize )
  : QAbstractItemModel( parent )
{
  if ( initialize )
    init();
}

OrvBrowserModel::~OrvBrowserModel()
{
  removeRootItems();
}

// Works once: later calls return early, so the roots are not added a second time.
void OrvBrowserModel::init()
{
  if ( mInitialized )
    return;
  beginResetModel();
  addRootItems();
  endResetModel();
  connect( OrvProject::instance(), &OrvProject::fileNameChanged, this, &OrvBrowserModel::updateProjectHome, Qt::UniqueConnection );
  connect( OrvProject::instance(), &OrvProject::homePathChanged, this, &OrvBrowserModel::updateProjectHome, Qt::UniqueConnection );
  mInitialized = true;
}

// Sends no row signals, so callers on a live model wrap it in a model reset, as init() and
// reload() do. The project home goes in first, and updateProjectHome() relies on that place when
// it inserts at row 0.
void OrvBrowserModel::addRootItems()
{
  const QString home = OrvProject::instance()->homePath();
  if ( !home.isEmpty() )
  {
    mProjectHome = new OrvDirectoryItem( nullptr, tr( "Project home" ), home, QStringLiteral( "project:" ) + home );
    mRootItems << mProjectHome;
  }
  mFavourites = new OrvFavouritesItem( nullptr, tr( "Favourites" ), QStringLiteral( "favourites:" ) );
  mRootItems << mFavourites;
  if ( !OrvDirectoryItem::hiddenPath( QDir::homePath() ) )
    mRootItems << new OrvDirectoryItem( nullptr, tr( "Home" ), QDir::homePath(), QStringLiteral( "home:" ) + QDir::homePath() );
  for ( const QFileInfo &drive : QDir::drives() )
  {
    const QString path = drive.absolutePath();
    if ( !OrvDirectoryItem::hiddenPath( path ) )
      mRootItems << new OrvDirectoryItem( nullptr, path, path );
  }
  // Roots of the providers of databases and services.
  for ( OrvDataItemProvider *provider : OrvDataItemProviderRegistry::instance()->providers() )
  {
    if ( !provider || !( provider->capabilities() & ( OrvDataProvider::Database | OrvDataProvider::Net ) ) )
      continue;
    if ( OrvDataItem *item = provider->createDataItem( QString(), nullptr ) )
      mRootItems << item;
  }
  for ( OrvDataItem *item : qAsConst( mRootItems ) )
    connectItem( item );
}

void OrvBrowserModel::removeRootItems()
{
  // The members are emptied before the first delete, so a call into the model during the deletions
  // finds no roots instead of half-deleted ones.
  const QVector<OrvDataItem *> roots = mRootItems;
  mRootItems.clear();
  mFavourites = nullptr;
  mProjectHome = nullptr;
  for ( OrvDataItem *item : roots )
  {
    disconnect( item, nullptr, this, nullptr );
    delete item;
  }
}

void OrvBrowserModel::reload()
{
  beginResetModel();
  removeRootItems();
  addRootItems();
  endResetModel();
}

void OrvBrowserModel::updateProjectHome()
{
  const QString home = OrvProject::instance()->homePath();
  // Two project signals lead here, and one change may send both. The second call then finds the
  // directory already shown and leaves the item, with the children it has loaded, in place.
  if ( mProjectHome && mProjectHome->dirPath() == home )
    return;
  if ( mProjectHome )
  {
    const int row = mRootItems.indexOf( mProjectHome );
    beginRemoveRows( QModelIndex(), row, row );
    mRootItems.remove( row );
    OrvDirectoryItem *old = mProjectHome;
    // Cleared before endRemoveRows(), because views may call back into the model from there and
    // must not meet the old item.
    mProjectHome = nullptr;
    endRemoveRows();
    disconnect( old, nullptr, this, nullptr );
    old->deleteLater();
  }
  // An empty home path ends with the removal above: a project without a home has no such row.
  if ( !home.isEmpty() )
  {
    beginInsertRows( QModelIndex(), 0, 0 );
    mProjectHome = new OrvDirectoryItem( nullptr, tr( "Project home" ), home, QStringLiteral( "project:" ) + home );
    mRootItems.prepend( mProjectHome );
    endInsertRows();
    connectItem( mProjectHome );
  }
}

// Receives a plain QObject because destroyed() is emitted when the derived parts are already gone;
// the address serves as a key and is not followed.
void OrvBrowserModel::forget( QObject *item )
{
  mKnown.remove( item );
}

QModelIndex OrvBrowserModel::indexOf( OrvDataItem *item, int row ) const
{
  const QObject *o = item;
  // The test also keeps destroyed() from being connected again each time an index is made for the
  // same item.
  if ( !mKnown.contains( o ) )
  {
    mKnown.insert( o );
    connect( item, &QObject::destroyed, const_cast<OrvBrowserModel *>( this ), &OrvBrowserModel::forget );
  }
  // The pointer is stored untyped and read back as a QObject in dataItem(), so the QObject part
  // has to lie at the start of OrvDataItem for the lookup to match.
  return createIndex( row, 0, item );
}

OrvDataItem *OrvBrowserModel::dataItem( const QModelIndex &index ) const
{
  if ( !index.isValid() || index.model() != this )
    return nullptr;
  // The pointer is looked up by its address before anything is read through it, so an index with
  // an unrecorded pointer yields null.
  const QObject *o = static_cast<const QObject *>( index.internalPointer() );
  if ( !mKnown.contains( o ) )
    return nullptr;
  return static_cast<OrvDataItem *>( const_cast<QObject *>( o ) );
}

Qt::ItemFlags OrvBrowserModel::flags( const QModelIndex &index ) const
{
  OrvDataItem *item = dataItem( index );
  if ( !item )
    return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Dragging is offered for layers alone because mimeData() encodes nothing else.
  if ( item->type() == OrvDataItem::Layer )
    f |= Qt::ItemIsDragEnabled;
  if ( item->acceptDrop() )
    f |= Qt::ItemIsDropEnabled;
  return f;
}

QVariant OrvBrowserModel::data( const QModelIndex &index, int role ) const
{
  OrvDataItem *item = dataItem( index );
  if ( !item )
    return QVariant();
  switch ( role )
  {
    case Qt::DisplayRole:
      return item->name();
    case Qt::ToolTipRole:
      return item->toolTip();
    case Qt::DecorationRole:
      return index.column() == 0 ? QVariant( item->icon() ) : QVariant();
    case PathRole:
      return item->path();
    case CommentRole:
      if ( OrvLayerItem *layer = qobject_cast<OrvLayerItem *>( item ) )
        return layer->comments();
      return QVariant();
    default:
      return QVariant();
  }
}

QVariant OrvBrowserModel::headerData( int section, Qt::Orientation orientation, int role ) const
{
  if ( orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0 )
    return tr( "Name" );
  return QVariant();
}

int OrvBrowserModel::rowCount( const QModelIndex &parent ) const
{
  // By Qt's convention only column 0 has children; index() and hasChildren() follow the same rule.
  if ( parent.column() > 0 )
    return 0;
  if ( !parent.isValid() )
    return mRootItems.size();
  OrvDataItem *item = dataItem( parent );
  return item ? item->rowCount() : 0;
}

int OrvBrowserModel::columnCount( const QModelIndex & ) const
{
  return 1;
}

bool OrvBrowserModel::hasChildren( const QModelIndex &parent ) const
{
  if ( parent.column() > 0 )
    return false;
  if ( !parent.isValid() )
    return !mRootItems.isEmpty();
  OrvDataItem *item = dataItem( parent );
  // May be true while rowCount() is still 0. A view then shows the item as expandable and loads
  // the rows through canFetchMore() and fetchMore().
  return item && ( item->rowCount() > 0 || item->hasChildren() );
}

QModelIndex OrvBrowserModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( row < 0 || column != 0 || parent.column() > 0 )
    return QModelIndex();
  if ( parent.isValid() )
  {
    OrvDataItem *p = dataItem( parent );
    if ( !p || row >= p->rowCount() )
      return QModelIndex();
    OrvDataItem *child = p->children().at( row );
    return child ? indexOf( child, row ) : QModelIndex();
  }
  if ( row >= mRootItems.size() )
    return QModelIndex();
  return indexOf( mRootItems.at( row ), row );
}

// The index of a parent needs the parent's own row among its siblings, which findItem() works out.
// A root item has no parent item and gives an invalid index.
QModelIndex OrvBrowserModel::parent( const QModelIndex &index ) const
{
  OrvDataItem *item = dataItem( index );
  if ( !item || !item->parent() )
    return QModelIndex();
  return findItem( item->parent() );
}

// Climbs from the item to its root, then walks back down and checks that each item really is in
// its parent's child list. For a root at row 2, its child at row 0 and the item at row 3 below
// that, the result has row 3. An item whose chain doesn't end in a root of this model gives an
// invalid index.
QModelIndex OrvBrowserModel::findItem( OrvDataItem *item, OrvDataItem *parent ) const
{
  if ( !item )
    return QModelIndex();
  // The chain of parents up to a root item.
  QVector<OrvDataItem *> chain;
  bool underParent = !parent;
  for ( OrvDataItem *i = item; i; i = i->parent() )
  {
    if ( chain.contains( i ) || chain.size() > 10000 )
      return QModelIndex();  // a cycle, not a tree
    chain.prepend( i );
    // Compares parents and not the item itself, so an item is not found below itself.
    if ( parent && i->parent() == parent )
      underParent = true;
  }
  const int rootRow = mRootItems.indexOf( chain.first() );
  if ( rootRow < 0 || !underParent )
    return QModelIndex();
  // For a root item the loop does not run and the root's row is used.
  int row = rootRow;
  for ( int i = 1; i < chain.size(); ++i )
  {
    row = chain.at( i - 1 )->children().indexOf( chain.at( i ) );
    if ( row < 0 )
      return QModelIndex();
  }
  return indexOf( item, row );
}

// On each level a match is returned at once; otherwise the search goes down into the first item
// whose path is a leading part of the one sought, without coming back to try others. Match flags
// other than MatchStartsWith act as an exact match.
QModelIndex OrvBrowserModel::findPath( const QString &path, Qt::MatchFlag matchFlag )
{
  // Down the items whose path leads to the one looked for.
  QVector<OrvDataItem *> level = mRootItems;
  while ( !level.isEmpty() )
  {
    OrvDataItem *next = nullptr;
    for ( OrvDataItem *item : qAsConst( level ) )
    {
      if ( !item )
        continue;
      const QString p = item->path();
      if ( p == path || ( matchFlag == Qt::MatchStartsWith && !path.isEmpty() && p.startsWith( path ) ) )
        return findItem( item );
      // The leading part must end at a slash. For "/srv/maps", the item "/srv" qualifies because
      // character 4 is a slash, but "/sr" does not, as character 3 is "v". Reading at p.size()
      // stays in range: equal paths have returned above, so the path is longer than p here.
      if ( !next && !p.isEmpty() && path.startsWith( p ) && ( p.endsWith( '/' ) || path.at( p.size() ) == '/' ) )
        next = item;
    }
    if ( !next )
      break;
    level = next->children();
  }
  return QModelIndex();
}

QStringList OrvBrowserModel::mimeTypes() const
{
  return QStringList() << QStringLiteral( "application/x-vnd.orvo.uri" );
}

QMimeData *OrvBrowserModel::mimeData( const QModelIndexList &indexes ) const
{
  OrvMimeDataUtils::UriList list;
  for ( const QModelIndex &index : indexes )
  {
    // Selected items that are not layers are skipped, so the list can be empty.
    if ( OrvLayerItem *layer = qobject_cast<OrvLayerItem *>( dataItem( index ) ) )
      list << OrvMimeDataUtils::Uri( layer );
  }
  return OrvMimeDataUtils::encodeUriList( list );
}

// Row and column are ignored: the drop goes to the item itself, which decides what to do with the
// data.
bool OrvBrowserModel::dropMimeData( const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &parent )
{
  OrvDataItem *item = dataItem( parent );
  if ( !item || !item->acceptDrop() )
    return false;
  return item->handleDrop( data, action );
}

bool OrvBrowserModel::canFetchMore( const QModelIndex &parent ) const
{
  OrvDataItem *item = dataItem( parent );
  // A populated item without children answers false, so views do not keep asking it for rows.
  return item && item->state() == OrvDataItem::NotPopulated;
}

void OrvBrowserModel::fetchMore( const QModelIndex &parent )
{
  if ( OrvDataItem *item = dataItem( parent ) )
    item->populate();
}

// Connecting an item twice has no effect. A doubled connection would deliver each begin and end
// signal twice and announce the same rows again.
void OrvBrowserModel::connectItem( OrvDataItem *item )
{
  if ( !item )
    return;
  connect( item, &OrvDataItem::beginInsertItems, this, &OrvBrowserModel::beginInsertItems, Qt::UniqueConnection );
  connect( item, &OrvDataItem::endInsertItems, this, &OrvBrowserModel::endInsertItems, Qt::UniqueConnection );
  connect( item, &OrvDataItem::beginRemoveItems, this, &OrvBrowserModel::beginRemoveItems, Qt::UniqueConnection );
  connect( item, &OrvDataItem::endRemoveItems, this, &OrvBrowserModel::endRemoveItems, Qt::UniqueConnection );
  connect( item, &OrvDataItem::dataChanged, this, &OrvBrowserModel::itemDataChanged, Qt::UniqueConnection );
  connect( item, &OrvDataItem::stateChanged, this, &OrvBrowserModel::itemStateChanged, Qt::UniqueConnection );
}

void OrvBrowserModel::refresh( const QString &path )
{
  // A path that is not found gives an invalid index, which stands for all root items in the
  // overload below.
  refresh( findPath( path ) );
}

void OrvBrowserModel::refresh( const QModelIndex &index )
{
  if ( !index.isValid() )
  {
    for ( OrvDataItem *item : qAsConst( mRootItems ) )
      if ( item->state() == OrvDataItem::Populated )
        item->refresh();
    return;
  }
  OrvDataItem *item = dataItem( index );
  if ( item && item->state() == OrvDataItem::Populated )
    item->refresh();
}

void OrvBrowserModel::addFavouriteDirectory( const QString &directory )
{
  // There is no favourites item before init() or after hidePath() has taken it away.
  if ( mFavourites )
    mFavourites->addDirectory( directory );
}

void OrvBrowserModel::removeFavourite( const QModelIndex &index )
{
  OrvDirectoryItem *item = qobject_cast<OrvDirectoryItem *>( dataItem( index ) );
  // Limited to direct children of the favourites item: a directory further down is part of a
  // favourite, not one itself.
  if ( item && mFavourites && item->parent() == mFavourites )
    mFavourites->removeDirectory( item );
}

void OrvBrowserModel::hidePath( OrvDataItem *item )
{
  if ( !item )
    return;
  QSettings settings;
  QStringList hidden = settings.value( QStringLiteral( "browser/hiddenPaths" ) ).toStringList();
  // For a directory the plain directory path is stored, the form that addRootItems() hands to
  // hiddenPath() when it builds the roots again.
  const QString path = qobject_cast<OrvDirectoryItem *>( item ) ? qobject_cast<OrvDirectoryItem *>( item )->dirPath() : item->path();
  if ( !hidden.contains( path ) )
  {
    hidden << path;
    settings.setValue( QStringLiteral( "browser/hiddenPaths" ), hidden );
  }
  // A child is taken away through its parent item. Just the roots, which are held by the model,
  // need the row removal below.
  if ( item->parent() )
  {
    item->parent()->deleteChildItem( item );
    return;
  }
  const int row = mRootItems.indexOf( item );
  if ( row < 0 )
    return;
  beginRemoveRows( QModelIndex(), row, row );
  mRootItems.remove( row );
  // The shortcuts must not outlive the row, since addFavouriteDirectory() and updateProjectHome()
  // would go on using the item.
  if ( item == mFavourites )
    mFavourites = nullptr;
  if ( item == mProjectHome )
    mProjectHome = nullptr;
  endRemoveRows();
  disconnect( item, nullptr, this, nullptr );
  // Deletion waits for the event loop, so code further up the call stack that still holds the item
  // can finish first.
  item->deleteLater();
}

void OrvBrowserModel::beginInsertItems( OrvDataItem *parent, int first, int last )
{
  // Only rows of items in the tree, within what it holds, are announced;
  // the matching end does nothing for the others.
  const QModelIndex idx = findItem( parent );
  // Has to run before the parent changes its list, as rowCount() must still be the old count. With
  // 3 rows, first may be 0 to 3, where 3 appends, and 4 is refused. A null parent gives an invalid
  // index, so rowCount() is not called on it.
  const bool ok = idx.isValid() && first >= 0 && last >= first && first <= parent->rowCount();
  // Recorded for refused insertions too, so that each end signal finds the entry of its own begin.
  mInserting << ok;
  if ( ok )
    beginInsertRows( idx, first, last );
}

void OrvBrowserModel::endInsertItems()
{
  // The latest entry is taken first, which pairs begin and end correctly when insertions are
  // nested.
  if ( !mInserting.isEmpty() && mInserting.takeLast() )
    endInsertRows();
}

void OrvBrowserModel::beginRemoveItems( OrvDataItem *parent, int first, int last )
{
  const QModelIndex idx = findItem( parent );
  // Stricter than for insertion, because the rows must exist: with 3 rows the highest last is 2.
  const bool ok = idx.isValid() && first >= 0 && last >= first && last < parent->rowCount();
  mRemoving << ok;
  if ( ok )
    beginRemoveRows( idx, first, last );
}

void OrvBrowserModel::endRemoveItems()
{
  if ( !mRemoving.isEmpty() && mRemoving.takeLast() )
    endRemoveRows();
}

void OrvBrowserModel::itemDataChanged( OrvDataItem *item )
{
  // Items that are not in the tree, or not yet, are ignored, since views have no index for them.
  const QModelIndex idx = findItem( item );
  if ( idx.isValid() )
    emit dataChanged( idx, idx );
}

void OrvBrowserModel::itemStateChanged( OrvDataItem *item, OrvDataItem::State oldState )
{
  const QModelIndex idx = findItem( item );
  if ( !idx.isValid() )
    return;
  // Views are told to read the item again before listeners of stateChanged() learn of the new
  // state.
  emit dataChanged( idx, idx );
  emit stateChanged( idx, oldState );
}
