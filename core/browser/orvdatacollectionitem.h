#ifndef ORVDATACOLLECTIONITEM_H
#define ORVDATACOLLECTIONITEM_H

#include "runtime/orvo_core_export.h"
#include "browser/orvdataitem.h"

/**
 * An item that holds children: the base of directories, favourites and
 * archives, and of the collections of layers inside one file.
 */
class ORVO_CORE_EXPORT OrvDataCollectionItem : public OrvDataItem
{
    Q_OBJECT

  public:
    OrvDataCollectionItem( OrvDataItem *parent, const QString &name, const QString &path = QString() );
    ~OrvDataCollectionItem() override;

    //! Appends \a item to the children as it is: no parent set, no signal.
    void addChild( OrvDataItem *item ) { mChildren.append( item ); }

    static const QIcon &iconDataCollection();
    static const QIcon &iconDir();
};

/**
 * A leaf that stands in the tree for something that could not be read; its
 * name says what went wrong.
 */
class ORVO_CORE_EXPORT OrvErrorItem : public OrvDataItem
{
    Q_OBJECT

  public:
    OrvErrorItem( OrvDataItem *parent, const QString &error, const QString &path );
    ~OrvErrorItem() override;
};

#endif // ORVDATACOLLECTIONITEM_H
