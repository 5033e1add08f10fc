#ifndef ORVOGRSTAGEDDATASET_H
#define ORVOGRSTAGEDDATASET_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>

#include "runtime/orvo_core_export.h"
#include "providers/orvogrcheckedwrites.h"
#include "providers/orvogrutils.h"

/**
 * An OGR data set written whole or not at all.
 *
 * A file without transactions is written under a temporary name: a hidden
 * folder beside the target holds the new file, or a copy of the existing
 * one to change. commit() closes the data set, makes sure every write
 * reached the disk (the driver's own writes looked at, the files synced)
 * and moves its files over the target: the old files are first moved
 * aside and put back when any new one cannot take its place, so the
 * target is either all old or all new. discard() (and the destructor,
 * when nothing was committed) throws the new files away, leaving the
 * target as it was.
 *
 * Drivers that read back what they wrote without looking at whether it
 * was written (DXF, DGN: on a full disk they overrun their own buffers or
 * read garbage) write into memory instead, and commit() copies their
 * files out with every write looked at: they never meet a failing disk.
 *
 * An existing database file (GeoPackage, SQLite) that is changed is
 * written in place inside its own transaction instead: commit() commits
 * it, discard() rolls it back. Other connections to the file (their
 * write-ahead log, their pending edits) stay as they are, which a copy
 * renamed over the file would lose.
 *
 * The vector file writer and the ogr import build their output this way,
 * and the ogr provider commits edits of files without transactions.
 */
class ORVO_CORE_EXPORT OrvOgrStagedDataset
{
  public:
    ~OrvOgrStagedDataset();

    /**
     * Prepares the temporary copy of \a target (or an empty place for it
     * when \a copyExisting is false or there is nothing yet) and opens or
     * creates the data set there. \a files names the files of the target's
     * folder that make up the data set, when the caller knows them (the
     * data set's own file list); else a shapefile is the target's stem with
     * a shapefile's extensions, and any other data set the target alone.
     * An existing data set is opened with the driver's \a openOptions.
     * False with \a error set when it cannot.
     */
    bool open( GDALDriverH driver, const QString &target, bool copyExisting, const QStringList &datasourceOptions,
               QString *error, const QStringList &files = QStringList(), const QStringList &openOptions = QStringList() );

    GDALDatasetH dataset() const { return mDs.get(); }
    //! Starts a transaction when the data set has them (a no-op otherwise, or when one runs).
    void startTransaction();
    /**
     * What went wrong first so far, empty when nothing did: the first write
     * of the driver's that failed ("file: what: cause"), or a failure the
     * driver reported while it made the data set but went on.
     */
    QString writeFailure() const;
    //! Why a call of the driver's failed: writeFailure() when something failed first, else what \a trap caught.
    QString cause( const OrvOgrErrorTrap &trap ) const;
    //! Whether an existing file is written in place, inside its own transaction.
    bool inPlace() const { return mInPlace; }

    /**
     * Commits, closes and moves the files over the target; false with
     * \a error set when that fails. \a check, when given, first reads the
     * closed data set at its temporary path and says whether it holds what
     * was written (a full disk can make a driver lose what it flushes on
     * closing, unseen): when it does not, nothing replaces the target.
     */
    bool commit( QString *error, const std::function<bool( const QString &path, QString *error )> &check = nullptr );
    void discard();

    //! The layer the file writer fills.
    OGRLayerH layer = nullptr;
    //! OGR field index of each field of the file writer, -1 for none.
    QVector<int> ogrIndexes;

  private:
    //! The files of the data set at \a path: a shapefile's companions too.
    static QStringList datasetFiles( const QString &path, bool shapefile );
    //! Opens the existing \a target in place inside a transaction; false when it has none.
    bool openInPlace( GDALDriverH driver, const QStringList &openOptions );
    //! Moves the new files over the target's, all or none; false with \a error when that fails.
    bool replaceFiles( QString *error );
    //! Whether the driver is to write in memory (it does not survive a failing disk).
    static bool writesInMemory( GDALDriverH driver );
    //! Copies the files written in memory into the temporary folder; false with \a error when that fails.
    bool copyOutOfMemory( QString *error );
    //! Drops the files written in memory.
    void dropMemoryFiles();

    std::unique_ptr<QTemporaryDir> mDir;
    //! Watches the driver's writes into mDir.
    std::unique_ptr<OrvOgrCheckedWrites> mChecked;
    OrvOgrDatasetH mDs;
    QString mTarget;
    QString mTempPath;
    //! The files of the target that the data set replaces.
    QStringList mFiles;
    //! The folder of GDAL's memory file system the driver writes in, when it does.
    QString mMemoryDir;
    //! A failure the driver reported while it made the data set.
    QString mCreateFailure;
    bool mTransaction = false;
    bool mInPlace = false;
};

#endif
