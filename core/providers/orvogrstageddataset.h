#ifndef ORVOGRSTAGEDDATASET_H
#define ORVOGRSTAGEDDATASET_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>

#include "runtime/orvo_core_export.h"
#include "providers/orvogrutils.h"

/**
 * An OGR data set written under a temporary name: a hidden folder beside
 * the target holds the new file, or a copy of the existing one to change.
 * commit() closes the data set and moves its files over the target, each
 * file replacing its old self in one step; discard() (and the destructor,
 * when nothing was committed) throws them away, leaving the target as it
 * was. The vector file writer builds its output this way, and the ogr
 * provider commits edits of files without transactions.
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
     * False with \a error set when it cannot.
     */
    bool open( GDALDriverH driver, const QString &target, bool copyExisting, const QStringList &datasourceOptions,
               QString *error, const QStringList &files = QStringList() );

    GDALDatasetH dataset() const { return mDs.get(); }
    //! Starts a transaction when the data set has them (a no-op otherwise).
    void startTransaction();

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

    std::unique_ptr<QTemporaryDir> mDir;
    OrvOgrDatasetH mDs;
    QString mTarget;
    QString mTempPath;
    //! The files of the target that the data set replaces.
    QStringList mFiles;
    bool mTransaction = false;
};

#endif
