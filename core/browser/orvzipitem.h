#ifndef ORVZIPITEM_H
#define ORVZIPITEM_H

#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "browser/orvdatacollectionitem.h"

//! The GDAL virtual file system prefix of an archive ("/vsizip/", "/vsitar/", "/vsigzip/"), empty for other files.
ORVO_CORE_EXPORT QString orvVsiPrefix( const QString &path );

/**
 * A zip, tar or gzip archive, read through GDAL's virtual file systems. Its
 * children are what the item providers named in mProviderNames make of the
 * files inside (judged by name, or opened, as the archive scan setting
 * says); archives inside are not opened. At most
 * OrvBrowserScan::MAX_ARCHIVE_ENTRIES entries are listed.
 */
class ORVO_CORE_EXPORT OrvZipItem : public OrvDataCollectionItem
{
    Q_OBJECT

  public:
    OrvZipItem( OrvDataItem *parent, const QString &name, const QString &path );
    ~OrvZipItem() override;

    QVector<OrvDataItem *> createChildren() override;
    //! The files of the archive (paths inside it), as last listed; listed now if never.
    const QStringList &getZipFileList();

    //! The names of the item providers asked for the files inside archives.
    static QStringList mProviderNames;

    static QString vsiPrefix( const QString &path ) { return orvVsiPrefix( path ); }
    //! The item of the archive at \a path (also its item path), or null when archives are not shown.
    static OrvDataItem *itemFromPath( OrvDataItem *parent, QString path, QString name );
    //! The item of the archive at \a filePath shown under the item path \a path, or null.
    static OrvDataItem *itemFromPath( OrvDataItem *parent, const QString &filePath, const QString &name, const QString &path );

    static const QIcon &iconZip();

    //! The files of the archive at \a filePath (paths inside it), at most MAX_ARCHIVE_ENTRIES.
    static QStringList listArchive( const QString &filePath, bool *truncated = nullptr );

    static const int MAX_ARCHIVE_ENTRIES = 10000;

  protected:
    ChildrenWork childrenWork() override;
    QVector<OrvDataItem *> moreChildren( const QVector<OrvDataItem *> &made ) override;

  private:
    QString mFilePath;
    QString mVsiPrefix;
    QStringList mZipFileList;
    bool mListed = false;

    enum Which
    {
      AnyThread,
      Others,
      All
    };
    static QVector<OrvDataItem *> archiveChildren( const QString &filePath, const QStringList &providerNames, Which which,
        OrvDataItem *parent, QStringList *files, const Cancel &cancel );
};

#endif // ORVZIPITEM_H
