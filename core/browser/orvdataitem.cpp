/*
 * Builds and updates the nodes of the browser tree, either at once on the calling thread or
 * through a worker pool. populate() and refresh() ask childrenWork(): an empty function leads to
 * createChildren(), otherwise startJob() runs the work and queues childrenCreated(), and
 * jobFinished() passes the result to the overload that takes a list. Those overloads change the
 * children between begin and end signals, which adopt() relays from child to parent. Item and
 * worker meet in the job object, whose mutex settles who disposes of finished children.
 * cancelJob() has to run before an item goes or starts another run.
 */
#include "browser/orvdataitem.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "runtime/orvcatchall.h"
#include "app/orvapplication.h"
#include "app/orvlibraryclosers.h"
#include "browser/orvanimatedicon.h"
#include "browser/orvdatacollectionitem.h"

/**
 * One population run on a worker. The item and the worker share it; the
 * item lets go of it (item null, cancelled) when it is deleted or starts
 * another run, and the worker then throws its children away.
 */
class OrvDataItemJob
{
  public:
    // Guards item and result. The cancelled flag is atomic, because the work polls it without the
    // lock.
    QMutex mutex;
    OrvDataItem *item = nullptr;
    std::atomic_bool cancelled { false };
    bool refreshing = false;
    QVector<OrvDataItem *> result;
};

namespace
{
  // Stops every job when the library closes (GDAL goes after that).
  std::atomic_bool sClosing { false };

  QThreadPool *populationPool()
  {
    static QThreadPool *pool = []
    {
      QThreadPool *p = new QThreadPool;
      // Half the cores but at least two threads: 8 cores give 4, and 2 cores still give 2, so one
      // slow listing does not hold up the rest.
      p->setMaxThreadCount( std::max( 2, QThread::idealThreadCount() / 2 ) );
      static int owner;
      OrvLibraryClosers::add( &owner, []( void * )
      {
        // The flag goes up before the wait, so that running jobs see isCancelled() and end early.
        sClosing = true;
        populationPool()->waitForDone();
      } );
      return p;
    }();
    return pool;
  }

  // The icon of items that populate; shared, made on first use in a GUI application.
  OrvAnimatedIcon *populatingIcon()
  {
    static OrvAnimatedIcon *icon = nullptr;
    // The icon is made on the application's main thread only. Until then, and without a GUI, the
    // result is null and callers must test for it.
    if ( !icon && qobject_cast<QGuiApplication *>( QCoreApplication::instance() )
         && QThread::currentThread() == QCoreApplication::instance()->thread() )
    {
      icon = new OrvAnimatedIcon( OrvApplication::iconPath( QStringLiteral( "mIconLoading.gif" ) ), QCoreApplication::instance() );
    }
    return icon;
  }

  void deleteItemsLater( const QVector<OrvDataItem *> &items )
  {
    // The QObject version only posts the deletion, so a worker may call it for items that live on
    // another thread. OrvDataItem::deleteLater() would also touch the job and the parent.
    for ( OrvDataItem *item : items )
      if ( item )
        item->QObject::deleteLater();
  }
}

bool OrvDataItem::Cancel::isCancelled() const
{
  // Without a flag, only the closing of the library cancels.
  return sClosing || ( mFlag && *mFlag );
}

OrvDataItem::OrvDataItem( Type type, OrvDataItem *parent, const QString &name, const QString &path )
  : mType( type )
  , mParent( parent )
  , mName( name )
  , mPath( path )
{
}

OrvDataItem::~OrvDataItem()
{
  // Comes first: once the job has let go of the item, the worker can no longer post to it.
  cancelJob();
  if ( mState == Populating )
  {
    if ( OrvAnimatedIcon *icon = populatingIcon() )
      icon->disconnectFrameChanged( this, SLOT( animationFrame() ) );
  }
  leaveParent();
  // The list is copied and emptied, and each child's parent pointer cleared, so that leaveParent()
  // in the child's destructor finds nothing to do and emits no removal signals.
  const QVector<OrvDataItem *> children = mChildren;
  mChildren.clear();
  for ( OrvDataItem *child : children )
  {
    if ( child && child->mParent == this )
    {
      child->mParent = nullptr;
      delete child;
    }
  }
}

void OrvDataItem::leaveParent()
{
  if ( !mParent )
    return;
  // Deleted while still in the tree: the views learn of it first.
  OrvDataItem *parent = mParent;
  mParent = nullptr;
  const int row = parent->mChildren.indexOf( this );
  // An item may name a parent that never took it as a child; then there is no row to announce.
  if ( row < 0 )
    return;
  emit parent->beginRemoveItems( parent, row, row );
  parent->mChildren.remove( row );
  emit parent->endRemoveItems();
}

bool OrvDataItem::hasChildren()
{
  // Before population the Fertile flag answers instead, so a view can offer to expand the item
  // without listing it.
  return mState == Populated ? !mChildren.isEmpty() : bool( capabilities2() & Fertile );
}

int OrvDataItem::rowCount()
{
  return mChildren.size();
}

QVector<OrvDataItem *> OrvDataItem::createChildren()
{
  return QVector<OrvDataItem *>();
}

void OrvDataItem::setState( State state )
{
  if ( state == mState )
    return;
  const State old = mState;
  if ( OrvAnimatedIcon *icon = populatingIcon() )
  {
    if ( state == Populating )
      icon->connectFrameChanged( this, SLOT( animationFrame() ) );
    else if ( old == Populating )
      icon->disconnectFrameChanged( this, SLOT( animationFrame() ) );
  }
  // Set before the signal, so that receivers who ask state() get the new value.
  mState = state;
  emit stateChanged( this, old );
  if ( state == Populated )
    emitDataChanged();
}

void OrvDataItem::animationFrame()
{
  emit dataChanged( this );
}

int OrvDataItem::insertionRow( const OrvDataItem *child ) const
{
  // Directories first in a directory, then by name regardless of case.
  auto before = [this]( const OrvDataItem *a, const OrvDataItem *b )
  {
    if ( mType == Directory && ( a->mType == Directory ) != ( b->mType == Directory ) )
      return a->mType == Directory;
    return a->mName.compare( b->mName, Qt::CaseInsensitive ) < 0;
  };
  // The binary search needs mChildren to be in this order already. An equal name goes after the
  // existing ones. In a directory holding folders "a" and "c" and file "B", a new folder "b" gets
  // row 1.
  const auto it = std::upper_bound( mChildren.constBegin(), mChildren.constEnd(), child,
                                    [&]( const OrvDataItem *c, const OrvDataItem *other ) { return other && before( c, other ); } );
  return int( it - mChildren.constBegin() );
}

void OrvDataItem::adopt( OrvDataItem *child )
{
  child->mParent = this;
  // Each signal passes on to the parent's own, so a listener at the root hears the whole tree.
  // Unique connections keep a child that is adopted twice from reporting twice.
  connect( child, &OrvDataItem::beginInsertItems, this, &OrvDataItem::beginInsertItems, Qt::UniqueConnection );
  connect( child, &OrvDataItem::endInsertItems, this, &OrvDataItem::endInsertItems, Qt::UniqueConnection );
  connect( child, &OrvDataItem::beginRemoveItems, this, &OrvDataItem::beginRemoveItems, Qt::UniqueConnection );
  connect( child, &OrvDataItem::endRemoveItems, this, &OrvDataItem::endRemoveItems, Qt::UniqueConnection );
  connect( child, &OrvDataItem::dataChanged, this, &OrvDataItem::dataChanged, Qt::UniqueConnection );
  connect( child, &OrvDataItem::stateChanged, this, &OrvDataItem::stateChanged, Qt::UniqueConnection );
}

QVector<OrvDataItem *> OrvDataItem::parented( const QVector<OrvDataItem *> &children )
{
  for ( OrvDataItem *child : children )
  {
    if ( child && !child->mParent )
      child->mParent = this;
  }
  return children;
}

void OrvDataItem::addChildItem( OrvDataItem *child, bool refresh )
{
  if ( !child || child == this || mChildren.contains( child ) )
    return;
  if ( child->mParent && child->mParent != this )
    child->mParent->mChildren.removeAll( child );
  // The row is worked out before the signal, since listeners must be told the position before the
  // list changes.
  const int row = insertionRow( child );
  emit beginInsertItems( this, row, row );
  mChildren.insert( row, child );
  adopt( child );
  emit endInsertItems();
  if ( refresh )
    emitDataChanged();
}

void OrvDataItem::insertChildren( const QVector<OrvDataItem *> &children )
{
  QVector<OrvDataItem *> fresh;
  for ( OrvDataItem *child : children )
  {
    // Null entries, the item itself, current children and repeats within the batch are dropped, so
    // that the row count announced below is exact.
    if ( child && child != this && !mChildren.contains( child ) && !fresh.contains( child ) )
      fresh << child;
  }
  if ( fresh.isEmpty() )
    return;
  if ( !mChildren.isEmpty() )
  {
    for ( OrvDataItem *child : fresh )
      addChildItem( child, false );
    return;
  }
  // An empty item takes a whole batch in one insertion.
  std::stable_sort( fresh.begin(), fresh.end(), [this]( const OrvDataItem *a, const OrvDataItem *b )
  {
    // Must be the same order as in insertionRow(), or later insertions would search an unsorted
    // list.
    if ( mType == Directory && ( a->mType == Directory ) != ( b->mType == Directory ) )
      return a->mType == Directory;
    return a->mName.compare( b->mName, Qt::CaseInsensitive ) < 0;
  } );
  for ( OrvDataItem *child : fresh )
  {
    if ( child->mParent && child->mParent != this )
      child->mParent->mChildren.removeAll( child );
  }
  // Rows are inclusive: three new children are announced as 0 to 2.
  emit beginInsertItems( this, 0, fresh.size() - 1 );
  mChildren = fresh;
  for ( OrvDataItem *child : fresh )
    adopt( child );
  emit endInsertItems();
}

OrvDataItem *OrvDataItem::removeChildItem( OrvDataItem *child )
{
  const int row = child ? mChildren.indexOf( child ) : -1;
  if ( row < 0 )
    return nullptr;
  emit beginRemoveItems( this, row, row );
  mChildren.remove( row );
  emit endRemoveItems();
  // From here on the child's signals no longer reach this tree, and the caller owns it.
  disconnect( child, nullptr, this, nullptr );
  child->mParent = nullptr;
  return child;
}

void OrvDataItem::deleteChildItem( OrvDataItem *child )
{
  // The child has no parent any more, so its own deleteLater() does not try to remove it again.
  if ( removeChildItem( child ) )
    child->deleteLater();
}

bool OrvDataItem::equal( const OrvDataItem *other )
{
  return other && other->mType == mType && other->mPath == mPath;
}

bool OrvDataItem::setCrs( OrvCoordinateReferenceSystem )
{
  return false;
}

QIcon OrvDataItem::icon()
{
  if ( mState == Populating )
  {
    if ( OrvAnimatedIcon *animated = populatingIcon() )
    {
      const QIcon frame = animated->icon();
      if ( !frame.isNull() )
        return frame;
    }
  }
  // The icon is loaded on first request, so constructors only need to set a name, also on a worker
  // or without a GUI.
  if ( mIcon.isNull() && !mIconName.isEmpty() && qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    mIcon = OrvApplication::getThemeIcon( mIconName );
  return mIcon;
}

int OrvDataItem::findItem( QVector<OrvDataItem *> items, OrvDataItem *item )
{
  for ( int i = 0; i < items.size(); ++i )
  {
    if ( items.at( i ) && items.at( i )->equal( item ) )
      return i;
  }
  return -1;
}

QString OrvDataItem::pathComponent( const QString &component )
{
  QString c = component;
  // For example, "a/b\c" becomes "a|b|c", a single path element.
  c.replace( QRegExp( QStringLiteral( "[\\\\/]" ) ), QStringLiteral( "|" ) );
  return c;
}

void OrvDataItem::setParent( OrvDataItem *parent )
{
  mParent = parent;
}

void OrvDataItem::moveToThread( QThread *thread )
{
  // The children are not QObject children, so QObject::moveToThread() would leave them behind.
  for ( OrvDataItem *child : qAsConst( mChildren ) )
  {
    if ( child )
      child->moveToThread( thread );
  }
  QObject::moveToThread( thread );
}

void OrvDataItem::emitBeginInsertItems( OrvDataItem *parent, int first, int last ) { emit beginInsertItems( parent, first, last ); }
void OrvDataItem::emitEndInsertItems() { emit endInsertItems(); }
void OrvDataItem::emitBeginRemoveItems( OrvDataItem *parent, int first, int last ) { emit beginRemoveItems( parent, first, last ); }
void OrvDataItem::emitEndRemoveItems() { emit endRemoveItems(); }
void OrvDataItem::emitDataChanged( OrvDataItem *item ) { emit dataChanged( item ); }
void OrvDataItem::emitDataChanged() { emit dataChanged( this ); }
void OrvDataItem::emitStateChanged( OrvDataItem *item, OrvDataItem::State oldState ) { emit stateChanged( item, oldState ); }

void OrvDataItem::deleteLater( QVector<OrvDataItem *> &items )
{
  for ( OrvDataItem *item : qAsConst( items ) )
  {
    if ( item )
      item->deleteLater();
  }
  items.clear();
}

void OrvDataItem::deleteLater()
{
  // Stops the run now, since the deletion itself waits for the event loop.
  cancelJob();
  mDeferredDelete = true;
  if ( mParent )
  {
    // The parent's views learn of it before the item goes.
    mParent->removeChildItem( this );
  }
  QObject::deleteLater();
}

OrvDataItem::ChildrenWork OrvDataItem::childrenWork()
{
  return ChildrenWork();
}

QVector<OrvDataItem *> OrvDataItem::moreChildren( const QVector<OrvDataItem *> & )
{
  return QVector<OrvDataItem *>();
}

void OrvDataItem::populate( bool foreground )
{
  if ( mState == Populated || mState == Populating )
    return;
  // A foreground call skips the worker, so the children are there when populate() returns.
  const ChildrenWork work = foreground ? ChildrenWork() : childrenWork();
  if ( !work )
  {
    setState( Populating );
    populate( createChildren() );
    return;
  }
  setState( Populating );
  startJob( work, false );
}

void OrvDataItem::populate( const QVector<OrvDataItem *> &children )
{
  // The children go in before the state changes, so that whoever hears of Populated finds them.
  insertChildren( children );
  setState( Populated );
}

void OrvDataItem::depopulate()
{
  // A run still under way would otherwise deliver its children after the item was emptied.
  cancelJob();
  const QVector<OrvDataItem *> children = mChildren;
  for ( OrvDataItem *child : children )
    deleteChildItem( child );
  setState( NotPopulated );
}

void OrvDataItem::refresh()
{
  // The running job delivers a new list anyway, so a second run is not started.
  if ( mState == Populating )
    return;
  const ChildrenWork work = childrenWork();
  if ( !work )
  {
    refresh( createChildren() );
    return;
  }
  setState( Populating );
  startJob( work, true );
}

void OrvDataItem::refresh( QVector<OrvDataItem *> children )
{
  // Current children that are no longer made go.
  const QVector<OrvDataItem *> current = mChildren;
  for ( OrvDataItem *child : current )
  {
    // With current children a and b and a new list b2 and c, where b2 equals b: a is deleted here,
    // b2 is dropped below and c is added. The old b stays, with the children it has already made.
    if ( child && findItem( children, child ) < 0 )
      deleteChildItem( child );
  }
  // New ones join; those the item has already are dropped.
  QVector<OrvDataItem *> added;
  for ( OrvDataItem *child : children )
  {
    if ( !child || mChildren.contains( child ) )
      continue;
    if ( findItem( mChildren, child ) >= 0 )
      child->deleteLater();
    else
      added << child;
  }
  for ( OrvDataItem *child : qAsConst( added ) )
    addChildItem( child, false );
  setState( Populated );
}

void OrvDataItem::childrenCreated()
{
  jobFinished();
}

void OrvDataItem::startJob( const ChildrenWork &work, bool refreshing )
{
  cancelJob();
  auto job = std::make_shared<OrvDataItemJob>();
  job->item = this;
  job->refreshing = refreshing;
  mJob = job;
  // Read here, on the caller's side, because the worker must not touch the item outside the lock.
  QThread *target = thread();
  // Lists the item's children for the browser: works for no caller.
  populationPool()->start( [job, work, target]
  {
    QVector<OrvDataItem *> children;
    QString error;
    // The lambda holds a reference to the job, so the flag outlives the item.
    const Cancel cancel( &job->cancelled );
    // An exception becomes an error child, so the run still finishes and the item does not stay
    // Populating.
    if ( !orvCatchAll( [&] { children = work( cancel ); }, &error ) )
      children << new OrvErrorItem( nullptr, QCoreApplication::translate( "OrvDataItem", "Could not list the contents: %1" ).arg( error ), QString() );
    orvCatchAll( [&]
    {
      // Qt lets an object be pushed only from the thread it lives on, so the worker has to do this
      // before it hands the children over.
      for ( OrvDataItem *child : qAsConst( children ) )
        if ( child )
          child->moveToThread( target );
      // The lock is held from the test to the queued call. The item's destructor takes the same
      // lock in cancelJob(), so the item cannot go in between.
      QMutexLocker locker( &job->mutex );
      if ( !job->item || cancel.isCancelled() )
      {
        deleteItemsLater( children );
        return;
      }
      job->result = children;
      QMetaObject::invokeMethod( job->item, "childrenCreated", Qt::QueuedConnection );
    } );
  } );
}

void OrvDataItem::cancelJob()
{
  if ( !mJob )
    return;
  std::shared_ptr<OrvDataItemJob> job;
  job.swap( mJob );
  // Declared after the job pointer, so that it unlocks before the last reference can destroy the
  // mutex.
  QMutexLocker locker( &job->mutex );
  job->item = nullptr;
  job->cancelled = true;
  // Holds children when the worker has finished but the item has not collected them yet; otherwise
  // the worker disposes of its own.
  deleteItemsLater( job->result );
  job->result.clear();
}

void OrvDataItem::jobFinished()
{
  // The run may have been cancelled after its call was queued.
  if ( !mJob )
    return;
  std::shared_ptr<OrvDataItemJob> job;
  job.swap( mJob );
  QVector<OrvDataItem *> children;
  {
    QMutexLocker locker( &job->mutex );
    children = job->result;
    job->result.clear();
    job->item = nullptr;
  }
  // Parents are set before moreChildren() runs, so that it sees the worker's children already
  // pointing at this item.
  parented( children );
  children += moreChildren( children );
  if ( job->refreshing )
    refresh( children );
  else
    populate( children );
}
