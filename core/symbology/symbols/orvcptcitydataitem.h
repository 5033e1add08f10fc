#ifndef ORVCPTCITYDATAITEM_H
#define ORVCPTCITYDATAITEM_H

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include "symbology/symbols/orvcptcitycolorrampv2.h"
#include "runtime/orvo_core_export.h"

class QAction;
class QMimeData;
class QWidget;

/**
 * An item of a cpt-city archive's tree: a collection (a folder, a
 * selection, the list of all ramps) or a leaf holding one colour ramp. An
 * item owns its children and deletes them with itself; its parent pointer
 * is the item above it in the tree (not its QObject parent), null once that
 * item is gone (an item made for a parent that never took it may outlive
 * it). No item takes itself or an item above it as a child.
 */
class ORVO_CORE_EXPORT OrvCptCityDataItem : public QObject
{
    Q_OBJECT
  public:
    enum Type
    {
      ColorRamp,
      Collection,
      Directory,
      Selection,
      AllRamps
    };

    OrvCptCityDataItem( OrvCptCityDataItem::Type type, OrvCptCityDataItem *parent, const QString &name, const QString &path );
    ~OrvCptCityDataItem() override;

    bool hasChildren();
    int rowCount();
    //! Number of colour ramps below the item.
    virtual int leafCount() const;
    virtual void refresh();
    //! New children made from the archive, owned by the caller.
    virtual QVector<OrvCptCityDataItem *> createChildren();
    //! Creates the children once.
    virtual void populate();
    bool isPopulated() { return mPopulated; }

    //! Takes child over and inserts it in name order; a child already held, null, or one it may not hold (mayHold()) is left alone.
    virtual void addChildItem( OrvCptCityDataItem *child, bool refresh = false );
    //! Removes child from the children and deletes it.
    virtual void deleteChildItem( OrvCptCityDataItem *child );
    //! Removes child from the children and gives it to the caller (null when not a child).
    virtual OrvCptCityDataItem *removeChildItem( OrvCptCityDataItem *child );
    virtual bool equal( const OrvCptCityDataItem *other );

    virtual QWidget *paramWidget() { return nullptr; }
    virtual QList<QAction *> actions() { return QList<QAction *>(); }
    virtual bool acceptDrop() { return false; }
    virtual bool handleDrop( const QMimeData *, Qt::DropAction ) { return false; }

    //! Index of an item equal to item in items, -1 when there is none.
    static int findItem( QVector<OrvCptCityDataItem *> items, OrvCptCityDataItem *item );

    virtual QIcon icon() { return mIcon; }
    virtual QIcon icon( QSize size ) { Q_UNUSED( size ); return icon(); }
    void setIcon( const QIcon &icon ) { mIcon = icon; }

    //! Whether \a child may become a child of this item: it is not null, nor this item or one above it.
    bool mayHold( const OrvCptCityDataItem *child ) const;

    Type type() const { return mType; }
    OrvCptCityDataItem *parent() const { return mParent.data(); }
    void setParent( OrvCptCityDataItem *parent ) { mParent = parent; }
    QVector<OrvCptCityDataItem *> children() const { return mChildren; }
    QString name() const { return mName; }
    QString path() const { return mPath; }
    QString info() const { return mInfo; }
    QString shortInfo() const { return mShortInfo; }
    QString toolTip() const { return mToolTip; }
    void setToolTip( const QString &msg ) { mToolTip = msg; }
    bool isValid() { return mValid; }

  public slots:
    void emitBeginInsertItems( OrvCptCityDataItem *parent, int first, int last );
    void emitEndInsertItems();
    void emitBeginRemoveItems( OrvCptCityDataItem *parent, int first, int last );
    void emitEndRemoveItems();

  signals:
    void beginInsertItems( OrvCptCityDataItem *parent, int first, int last );
    void endInsertItems();
    void beginRemoveItems( OrvCptCityDataItem *parent, int first, int last );
    void endRemoveItems();

  protected:
    Type mType;
    QPointer<OrvCptCityDataItem> mParent;
    QVector<OrvCptCityDataItem *> mChildren;
    bool mPopulated = false;
    QString mName;
    QString mPath;
    QString mInfo;
    QString mShortInfo;
    QString mToolTip;
    QIcon mIcon;
    bool mValid = true;
    //! Folder of the archive the item belongs to (its parent's; else the default archive's).
    QString mBaseDir;

  private:
    //! Items made without a parent on this thread take dir as their archive folder (empty: the default archive's).
    static void setParentlessBaseDir( const QString &dir );

    friend class OrvCptCityArchive;
};

//! A leaf: one gradient of the archive, with its variants.
class ORVO_CORE_EXPORT OrvCptCityColorRampItem : public OrvCptCityDataItem
{
    Q_OBJECT
  public:
    OrvCptCityColorRampItem( OrvCptCityDataItem *parent, const QString &name, const QString &path,
                             const QString &variantName = QString(), bool initialize = false );
    OrvCptCityColorRampItem( OrvCptCityDataItem *parent, const QString &name, const QString &path,
                             const QStringList &variantList, bool initialize = false );

    bool equal( const OrvCptCityDataItem *other ) override;
    int leafCount() const override { return 1; }
    //! A copy of the ramp (read from its file on first use).
    const OrvCptCityColorRampV2 &ramp() const { return mRamp; }
    QIcon icon() override;
    QIcon icon( QSize size ) override;
    //! Reads the ramp's file and fills the item's information.
    void init();

  protected:
    bool mInitialised = false;
    OrvCptCityColorRampV2 mRamp;
    QList<QIcon> mIcons;
};

//! A collection of items: the base of folders, selections and the list of all ramps.
class ORVO_CORE_EXPORT OrvCptCityCollectionItem : public OrvCptCityDataItem
{
    Q_OBJECT
  public:
    OrvCptCityCollectionItem( OrvCptCityDataItem *parent, const QString &name, const QString &path );
    ~OrvCptCityCollectionItem() override;

    void setPopulated() { mPopulated = true; }
    //! Appends child (taken over) to the children; a child already held, null, or one it may not hold is left alone.
    void addChild( OrvCptCityDataItem *item );
    //! The ramp items among the children, and with recursive those below them.
    QVector<OrvCptCityColorRampItem *> childrenRamps( bool recursive );

  protected:
    bool mPopulatedRamps = false;
};

//! A folder of the archive: its sub-folders (those with a DESC.xml) and its gradients.
class ORVO_CORE_EXPORT OrvCptCityDirectoryItem : public OrvCptCityCollectionItem
{
    Q_OBJECT
  public:
    OrvCptCityDirectoryItem( OrvCptCityDataItem *parent, const QString &name, const QString &path );

    QVector<OrvCptCityDataItem *> createChildren() override;
    bool equal( const OrvCptCityDataItem *other ) override;
    //! A new folder item for a folder of the archive (path relative to its base), or null when it has no gradients.
    static OrvCptCityDataItem *dataItem( OrvCptCityDataItem *parent, const QString &name, const QString &path );

  protected:
    //! Gradients of the folder: scheme name to its variants.
    QMap<QString, QStringList> rampsMap();
    //! The sub-folders that have a description file.
    QStringList dirEntries() const;

    QMap<QString, QStringList> mRampsMap;
};

//! A selection file of the archive: the gradients and folders it names.
class ORVO_CORE_EXPORT OrvCptCitySelectionItem : public OrvCptCityCollectionItem
{
    Q_OBJECT
  public:
    OrvCptCitySelectionItem( OrvCptCityDataItem *parent, const QString &name, const QString &path );

    QVector<OrvCptCityDataItem *> createChildren() override;
    bool equal( const OrvCptCityDataItem *other ) override;
    QStringList selectionsList() const { return mSelectionsList; }

  protected:
    void parseXML();
    QStringList mSelectionsList;
};

//! Every ramp found below a list of items, as one flat list.
class ORVO_CORE_EXPORT OrvCptCityAllRampsItem : public OrvCptCityCollectionItem
{
    Q_OBJECT
  public:
    OrvCptCityAllRampsItem( OrvCptCityDataItem *parent, const QString &name, const QVector<OrvCptCityDataItem *> &items );

    QVector<OrvCptCityDataItem *> createChildren() override;

  protected:
    //! The items listed, which others own: null once gone.
    QVector<QPointer<OrvCptCityDataItem>> mItems;
};

#endif
