#ifndef ORVDIRECTORYITEM_H
#define ORVDIRECTORYITEM_H

#include "runtime/orvo_core_export.h"
#include "browser/orvbrowserscan.h"
#include "browser/orvdatacollectionitem.h"

class QFileSystemWatcher;
class QTimer;

/**
 * A directory of the file system. Its children are its sub-directories,
 * projects, archives and what the item providers make of its files
 * (sidecar files of a shapefile or a raster are left out, and so are hidden
 * files and the paths the user hid). A populated directory on the main
 * thread watches its folder and refreshes its children when it changes.
 */
class ORVO_CORE_EXPORT OrvDirectoryItem : public OrvDataCollectionItem
{
    Q_OBJECT

  public:
    enum Column
    {
      Name,
      Size,
      Date,
      Permissions,
      Owner,
      Group,
      Type
    };

    //! A directory whose item path is its path in the file system.
    OrvDirectoryItem( OrvDataItem *parent, const QString &name, const QString &path );
    //! A directory at \a dirPath shown under the item path \a path.
    OrvDirectoryItem( OrvDataItem *parent, const QString &name, const QString &dirPath, const QString &path );
    ~OrvDirectoryItem() override;

    void setState( State state ) override;
    QVector<OrvDataItem *> createChildren() override;
    QString dirPath() const { return mDirPath; }
    bool equal( const OrvDataItem *other ) override;
    QIcon icon() override;
    QWidget *paramWidget() override;

    //! Whether the user hid \a path from the browser.
    static bool hiddenPath( QString path );

    //! Which item providers a listing asks.
    enum Providers
    {
      AnyThreadProviders,  //!< those that may run on a worker, and the directory's own items
      OtherProviders,      //!< the others only
      AllProviders
    };

    /**
     * The items of the entries of \a dirPath, as \a scan says, made by
     * \a providers; \a parent is the parent they get (null on a worker).
     * An entry that cannot be read becomes an error item.
     */
    static QVector<OrvDataItem *> listDirectory( const QString &dirPath, const OrvBrowserScan &scan, Providers providers,
        OrvDataItem *parent, const Cancel &cancel = Cancel() );

  public slots:
    //! The folder changed: the children are made again (populated items only).
    void directoryChanged();
    void childrenCreated() override;

  protected:
    void init();
    ChildrenWork childrenWork() override;
    QVector<OrvDataItem *> moreChildren( const QVector<OrvDataItem *> &made ) override;

  private:
    QString mDirPath;
    QFileSystemWatcher *mWatcher = nullptr;
    QTimer *mRefreshTimer = nullptr;

    void watch( bool on );
};

#endif // ORVDIRECTORYITEM_H
