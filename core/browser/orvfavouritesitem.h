#ifndef ORVFAVOURITESITEM_H
#define ORVFAVOURITESITEM_H

#include "runtime/orvo_core_export.h"
#include "browser/orvdatacollectionitem.h"

class OrvDirectoryItem;

/**
 * The user's favourite directories, kept in the settings
 * ("browser/favourites"): one directory item each.
 */
class ORVO_CORE_EXPORT OrvFavouritesItem : public OrvDataCollectionItem
{
    Q_OBJECT

  public:
    OrvFavouritesItem( OrvDataItem *parent, const QString &name, const QString &path = QString() );
    ~OrvFavouritesItem() override;

    QVector<OrvDataItem *> createChildren() override;

    //! Adds \a directory to the favourites (once), and its item when the favourites are shown.
    void addDirectory( const QString &directory );
    //! Takes the favourite \a item stands for out of the favourites and deletes the item; null does nothing.
    void removeDirectory( OrvDirectoryItem *item );

    static const QIcon &iconFavourites();

  private:
    OrvDirectoryItem *itemFor( const QString &directory );
};

#endif // ORVFAVOURITESITEM_H
