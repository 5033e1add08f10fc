#ifndef ORVCPTCITYBROWSERMODEL_H
#define ORVCPTCITYBROWSERMODEL_H

#include <QAbstractItemModel>
#include <QIcon>
#include <QSet>
#include <QVector>

#include "runtime/orvo_core_export.h"

class OrvCptCityArchive;
class OrvCptCityDataItem;

/**
 * An item model over a cpt-city archive's tree, in one of three views: by
 * folders (authors), by selections, or as one list of every ramp. Column 0
 * names an item (with its ramp's preview), column 1 tells about it. The
 * archive's items stay the archive's; the list view's items are the
 * model's own.
 */
class ORVO_CORE_EXPORT OrvCptCityBrowserModel : public QAbstractItemModel
{
    Q_OBJECT
  public:
    enum ViewType
    {
      Authors = 0,
      Selections = 1,
      List = 2
    };

    OrvCptCityBrowserModel( QObject *parent = nullptr, OrvCptCityArchive *archive = nullptr, ViewType Type = Authors );
    ~OrvCptCityBrowserModel() override;

    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &index ) const override;
    bool hasChildren( const QModelIndex &parent = QModelIndex() ) const override;
    bool canFetchMore( const QModelIndex &parent ) const override;
    void fetchMore( const QModelIndex &parent ) override;

    //! The index of an item equal to item below parent (the roots for null).
    QModelIndex findItem( OrvCptCityDataItem *item, OrvCptCityDataItem *parent = nullptr ) const;
    //! The index of the item whose path is path (or, for a ramp, starts with it).
    QModelIndex findPath( const QString &path );
    OrvCptCityDataItem *dataItem( const QModelIndex &idx ) const;

    void connectItem( OrvCptCityDataItem *item );
    void reload();
    void refresh( const QString &path );
    void refresh( const QModelIndex &index = QModelIndex() );

  public slots:
    void beginInsertItems( OrvCptCityDataItem *parent, int first, int last );
    void endInsertItems();
    void beginRemoveItems( OrvCptCityDataItem *parent, int first, int last );
    void endRemoveItems();

  private slots:
    void rootItemDestroyed( QObject *item );
    void forget( QObject *item );

  protected:
    void addRootItems();
    void removeRootItems();

    QVector<OrvCptCityDataItem *> mRootItems;
    QVector<OrvCptCityDataItem *> mOwnedItems;
    OrvCptCityArchive *mArchive;
    ViewType mViewType;
    QSize mIconSize;
    //! Whether each begin...Items() open now began rows (an item outside the model begins none).
    QList<bool> mInserting;
    QList<bool> mRemoving;

  private:
    //! An index of a live item, which dataItem() then trusts.
    QModelIndex itemIndex( int row, int column, OrvCptCityDataItem *item ) const;

    //! The items indexes were made for, while they live: another internal pointer is no item.
    mutable QSet<const QObject *> mKnown;
};

#endif
