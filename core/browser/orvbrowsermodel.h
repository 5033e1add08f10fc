#ifndef ORVBROWSERMODEL_H
#define ORVBROWSERMODEL_H

#include <QAbstractItemModel>
#include <QSet>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "browser/orvdataitem.h"

class OrvDirectoryItem;
class OrvFavouritesItem;

/**
 * The data browser's tree as a Qt item model: the project's home, the
 * favourites, the home directory, the root of the file system and the root
 * items of item providers of databases and services. The model owns its
 * root items; children are made when a view asks for them (fetchMore), on
 * a worker where the item allows it.
 *
 * Indexes point at items; an index whose pointer is no item the model
 * handed out (one made elsewhere) stands for no item.
 */
class ORVO_CORE_EXPORT OrvBrowserModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum ItemDataRole
    {
      PathRole = Qt::UserRole,
      CommentRole = Qt::UserRole + 1
    };

    explicit OrvBrowserModel( QObject *parent = nullptr, bool initialize = true );
    ~OrvBrowserModel() override;

    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &index ) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData( const QModelIndexList &indexes ) const override;
    bool dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent ) override;
    bool hasChildren( const QModelIndex &parent = QModelIndex() ) const override;
    bool canFetchMore( const QModelIndex &parent ) const override;
    void fetchMore( const QModelIndex &parent ) override;

    //! The item of \a index; null for an invalid index or one that points at no item of the model.
    OrvDataItem *dataItem( const QModelIndex &index ) const;
    //! The index of \a item (searched below \a parent when given); invalid when it is not in the tree.
    QModelIndex findItem( OrvDataItem *item, OrvDataItem *parent = nullptr ) const;
    //! The index of the (populated) item whose path is \a path.
    QModelIndex findPath( const QString &path, Qt::MatchFlag matchFlag = Qt::MatchExactly );

    void connectItem( OrvDataItem *item );
    void refresh( const QString &path );
    void refresh( const QModelIndex &index = QModelIndex() );
    void reload();
    void addFavouriteDirectory( const QString &directory );
    void removeFavourite( const QModelIndex &index );
    //! Hides the item's path from the browser (kept in the settings) and takes the item away.
    void hidePath( OrvDataItem *item );
    void updateProjectHome();
    void init();
    bool initialized() const { return mInitialized; }

  signals:
    void stateChanged( const QModelIndex &index, OrvDataItem::State oldState );

  public slots:
    void beginInsertItems( OrvDataItem *parent, int first, int last );
    void endInsertItems();
    void beginRemoveItems( OrvDataItem *parent, int first, int last );
    void endRemoveItems();
    void itemDataChanged( OrvDataItem *item );
    void itemStateChanged( OrvDataItem *item, OrvDataItem::State oldState );

  protected:
    void addRootItems();
    void removeRootItems();

  private:
    QVector<OrvDataItem *> mRootItems;
    OrvFavouritesItem *mFavourites = nullptr;
    OrvDirectoryItem *mProjectHome = nullptr;
    bool mInitialized = false;
    //! The items indexes were made for, forgotten when they are destroyed.
    mutable QSet<const QObject *> mKnown;
    //! Whether each insertion and removal under way was announced to the views.
    QVector<bool> mInserting;
    QVector<bool> mRemoving;

    QModelIndex indexOf( OrvDataItem *item, int row ) const;
    void forget( QObject *item );
};

#endif // ORVBROWSERMODEL_H
