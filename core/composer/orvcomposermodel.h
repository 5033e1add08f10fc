#ifndef ORVCOMPOSERMODEL_H
#define ORVCOMPOSERMODEL_H

#include <QAbstractItemModel>
#include <QSet>
#include <QSortFilterProxyModel>

#include "runtime/orvo_core_export.h"
#include "composer/orvcomposeritem.h"

class OrvComposition;

/**
 * The items of a composition in their stacking order, top first: one row
 * per item in the scene (removed items keep their place in the order but
 * have no row), with the item's visibility, lock and id as columns. The
 * order sets the items' z-values (the top item highest).
 */
class ORVO_CORE_EXPORT OrvComposerModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum Columns
    {
      Visibility = 0,
      LockStatus,
      ItemId,
    };

    explicit OrvComposerModel( OrvComposition *composition, QObject *parent = nullptr );

    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &index ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QVariant data( const QModelIndex &index, int role ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role ) override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData( const QModelIndexList &indexes ) const override;
    bool dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent ) override;
    bool removeRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;

    void clear();
    int zOrderListSize() const { return mItemZList.size(); }
    void rebuildZList();
    void addItemAtTop( OrvComposerItem *item );
    void removeItem( OrvComposerItem *item );
    bool reorderItemUp( OrvComposerItem *item );
    bool reorderItemDown( OrvComposerItem *item );
    bool reorderItemToTop( OrvComposerItem *item );
    bool reorderItemToBottom( OrvComposerItem *item );
    OrvComposerItem *getComposerItemAbove( OrvComposerItem *item ) const;
    OrvComposerItem *getComposerItemBelow( OrvComposerItem *item ) const;
    //! The stacking order, top first (removed items included).
    QList<OrvComposerItem *> *zOrderList() { return &mItemZList; }
    //! Whether \a item has its place in the stacking order.
    bool inZOrderList( const OrvComposerItem *item ) const { return mInZList.contains( item ); }
    //! The z-value of \a item was set: unless the model set it, the values are set again at the next change of the order.
    void zValueChanged( const OrvComposerItem *item );
    void setItemRemoved( OrvComposerItem *item );
    void setItemRestored( OrvComposerItem *item );
    void updateItemDisplayName( OrvComposerItem *item );
    void updateItemLockStatus( OrvComposerItem *item );
    void updateItemVisibility( OrvComposerItem *item );
    void updateItemSelectStatus( OrvComposerItem *item );
    QModelIndex indexForItem( OrvComposerItem *item, const int column = 0 );

  public slots:
    void setSelected( const QModelIndex &index );

  private:
    QList<OrvComposerItem *> mItemZList;
    QList<OrvComposerItem *> mItemsInScene;
    //! The items of mItemZList, for looking them up.
    QSet<const OrvComposerItem *> mInZList;
    //! Whether every item of mItemZList has the z-value of its place, so that one added at the top changes none.
    bool mZValuesInOrder = true;
    bool mSettingZValues = false;
    OrvComposition *mComposition = nullptr;

    OrvComposerItem *itemFromIndex( const QModelIndex &index ) const;
    //! The row \a item takes among the items in the scene, following the z-order.
    int rowForNewItem( OrvComposerItem *item ) const;
    void refreshItemsInScene();
    void updateZValues();
};

//! Filters a composition's item model by item type and by a list of items left out.
class ORVO_CORE_EXPORT OrvComposerProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    explicit OrvComposerProxyModel( OrvComposition *composition, QObject *parent = nullptr );

    OrvComposerItem::ItemType filterType() const { return mItemTypeFilter; }
    //! Only items of \a itemType pass; ComposerItem lets every kind pass.
    void setFilterType( OrvComposerItem::ItemType itemType );
    void setExceptedItemList( const QList<OrvComposerItem *> &exceptList );
    QList<OrvComposerItem *> exceptedItemList() const { return mExceptedList; }
    //! The source model as a composer model, null when it is none.
    OrvComposerModel *sourceLayerModel() const { return qobject_cast<OrvComposerModel *>( sourceModel() ); }
    OrvComposerItem *itemFromSourceIndex( const QModelIndex &sourceIndex ) const;

  protected:
    bool filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const override;

  private:
    OrvComposition *mComposition = nullptr;
    OrvComposerItem::ItemType mItemTypeFilter = OrvComposerItem::ComposerItem;
    QList<OrvComposerItem *> mExceptedList;
};

#endif
