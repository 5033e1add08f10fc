#ifndef ORVDATAITEM_H
#define ORVDATAITEM_H

#include <QFlags>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

#include "runtime/orvo_core_export.h"
#include "crs/orvcoordinatereferencesystem.h"

class QAction;
class QMimeData;
class QThread;
class QWidget;
class OrvDataItemJob;

/**
 * A node of the data browser's tree: a directory, a collection, a layer, a
 * project, an error marker... An item owns its children; its parent is a
 * plain pointer (the QObject parent stays null, so that items can be moved
 * between threads one tree at a time).
 *
 * Population: populate() makes the children once, refresh() makes them
 * again and keeps those that did not change. An item whose class offers
 * childrenWork() makes them on a worker thread: the work gets copies of what
 * it needs and never touches the item, its children are moved to the item's
 * thread and join the tree there (state Populating meanwhile). Every other
 * item makes them on the caller's thread.
 */
class ORVO_CORE_EXPORT OrvDataItem : public QObject
{
    Q_OBJECT

  public:
    enum Type
    {
      Collection,
      Directory,
      Layer,
      Error,
      Favourites,
      Project
    };

    enum State
    {
      NotPopulated,
      Populating,
      Populated
    };

    enum Capability
    {
      NoCapabilities = 0,
      SetCrs = 1,
      Fertile = 2,
      Fast = 4,
      Collapse = 8
    };
    Q_DECLARE_FLAGS( Capabilities, Capability )

    //! Whether a worker's job should stop; cheap enough to test per entry.
    class ORVO_CORE_EXPORT Cancel
    {
      public:
        explicit Cancel( const std::atomic_bool *flag = nullptr ) : mFlag( flag ) {}
        bool isCancelled() const;

      private:
        const std::atomic_bool *mFlag;
    };

    //! Makes children for a worker thread: new items without a parent.
    typedef std::function<QVector<OrvDataItem *>( const Cancel & )> ChildrenWork;

    OrvDataItem( Type type, OrvDataItem *parent, const QString &name, const QString &path );
    ~OrvDataItem() override;

    bool hasChildren();
    int rowCount();

    //! New children, not yet in the tree (their parent is set, the caller owns them).
    virtual QVector<OrvDataItem *> createChildren();

    State state() const { return mState; }
    //! Kept for older callers: state() == Populated.
    bool isPopulated() const { return mState == Populated; }
    virtual void setState( State state );

    //! Inserts \a child in order and takes it over; null is ignored.
    virtual void addChildItem( OrvDataItem *child, bool refresh = false );
    //! Takes \a child out of the tree and deletes it.
    virtual void deleteChildItem( OrvDataItem *child );
    //! Takes \a child out of the tree and gives it to the caller; null when it is no child.
    virtual OrvDataItem *removeChildItem( OrvDataItem *child );
    //! Same kind and path; false for null.
    virtual bool equal( const OrvDataItem *other );

    virtual QWidget *paramWidget() { return nullptr; }
    virtual QList<QAction *> actions() { return QList<QAction *>(); }
    virtual bool acceptDrop() { return false; }
    virtual bool handleDrop( const QMimeData *, Qt::DropAction ) { return false; }
    virtual bool setCrs( OrvCoordinateReferenceSystem crs );
    //! Kept for older callers: capabilities2() tells more.
    virtual Capability capabilities() { return NoCapabilities; }
    virtual Capabilities capabilities2() { return mCapabilities; }
    virtual void setCapabilities( const Capabilities &capabilities ) { mCapabilities = capabilities; }
    //! The item's icon (the animated one while it populates).
    virtual QIcon icon();

    //! The position of an item of the same kind and path as \a item in \a items, -1 when none.
    static int findItem( QVector<OrvDataItem *> items, OrvDataItem *item );
    //! \a component made fit to be one element of an item path (no '/' or '\\').
    static QString pathComponent( const QString &component );

    Type type() const { return mType; }
    OrvDataItem *parent() const { return mParent; }
    //! Points at a new parent; neither parent's children change.
    void setParent( OrvDataItem *parent );
    QVector<OrvDataItem *> children() const { return mChildren; }
    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }
    QString path() const { return mPath; }
    void setPath( const QString &path ) { mPath = path; }
    QString toolTip() const { return mToolTip; }
    void setToolTip( const QString &toolTip ) { mToolTip = toolTip; }
    void setIconName( const QString &iconName ) { mIconName = iconName; }
    void setIcon( const QIcon &icon ) { mIcon = icon; }
    //! Moves the item and its children to \a thread (null: no thread); call it on the item's thread.
    void moveToThread( QThread *thread );
    bool deferredDelete() const { return mDeferredDelete; }

    void emitBeginInsertItems( OrvDataItem *parent, int first, int last );
    void emitEndInsertItems();
    void emitBeginRemoveItems( OrvDataItem *parent, int first, int last );
    void emitEndRemoveItems();
    void emitDataChanged( OrvDataItem *item );
    void emitDataChanged();
    void emitStateChanged( OrvDataItem *item, OrvDataItem::State oldState );

    //! Deletes each item later, see deleteLater().
    static void deleteLater( QVector<OrvDataItem *> &items );

  public slots:
    //! Stops any population, leaves the tree and deletes the item on its thread's event loop.
    virtual void deleteLater();
    //! Makes the children unless they are made or being made.
    virtual void populate( bool foreground = false );
    //! Deletes the children; NotPopulated afterwards.
    virtual void depopulate();
    //! Makes the children again; those equal to current ones are dropped, missing ones removed.
    virtual void refresh();
    //! Runs when a worker made the children: they join the tree.
    virtual void childrenCreated();

  signals:
    void beginInsertItems( OrvDataItem *parent, int first, int last );
    void endInsertItems();
    void beginRemoveItems( OrvDataItem *parent, int first, int last );
    void endRemoveItems();
    void dataChanged( OrvDataItem *item );
    void stateChanged( OrvDataItem *item, OrvDataItem::State oldState );

  protected:
    //! Adds \a children (null entries skipped) and marks the item Populated.
    virtual void populate( const QVector<OrvDataItem *> &children );
    //! Merges \a children into the current ones and marks the item Populated.
    virtual void refresh( QVector<OrvDataItem *> children );

    /**
     * Work that makes the children on a worker thread, or an empty function
     * when they are made on the item's thread (the default). A class returns
     * work only when the item is exactly of that class, so that children of
     * subclasses come from their own createChildren().
     */
    virtual ChildrenWork childrenWork();
    /**
     * Children the item's thread adds to those a worker made (from item
     * providers that must run there); none by default.
     */
    virtual QVector<OrvDataItem *> moreChildren( const QVector<OrvDataItem *> &made );

    //! Makes \a child one of this item's: parent pointer and the signals it passes up.
    void adopt( OrvDataItem *child );
    //! Points the items of \a children that have no parent at this item; returns them.
    QVector<OrvDataItem *> parented( const QVector<OrvDataItem *> &children );

    Type mType;
    Capabilities mCapabilities;
    //! Null again once the parent is deleted, also when it never took the item as a child.
    QPointer<OrvDataItem> mParent;
    QVector<OrvDataItem *> mChildren;
    QString mName;
    QString mPath;
    QString mToolTip;
    QString mIconName;
    QIcon mIcon;
    bool mDeferredDelete = false;

  private slots:
    void animationFrame();

  private:
    State mState = NotPopulated;
    std::shared_ptr<OrvDataItemJob> mJob;

    void startJob( const ChildrenWork &work, bool refreshing );
    void jobFinished();
    void cancelJob();
    void insertChildren( const QVector<OrvDataItem *> &children );
    int insertionRow( const OrvDataItem *child ) const;
    void leaveParent();
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvDataItem::Capabilities )

#endif // ORVDATAITEM_H
