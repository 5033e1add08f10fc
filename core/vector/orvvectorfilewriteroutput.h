#ifndef ORVVECTORFILEWRITEROUTPUT_H
#define ORVVECTORFILEWRITEROUTPUT_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

#include "orvogrutils.h"

/**
 * The OGR data set a file writer fills, kept under a temporary name: a
 * hidden folder beside the target holds the new file, or a copy of the
 * existing one when a layer is added to it or extended. commit() closes the
 * data set and moves its files over the target; discard() (and the
 * destructor, when nothing was committed) throws them away.
 */
class OrvVectorFileWriterOutput
{
  public:
    ~OrvVectorFileWriterOutput();

    /**
     * Prepares the temporary copy of \a target (or an empty place for it
     * when \a copyExisting is false or there is nothing yet) and opens or
     * creates the data set there. False with \a error set when it cannot.
     */
    bool open( GDALDriverH driver, const QString &target, bool copyExisting, const QStringList &datasourceOptions,
               QString *error );

    GDALDatasetH dataset() const { return mDs.get(); }
    //! Starts a transaction when the data set has them (a no-op otherwise).
    void startTransaction();

    //! Commits, closes and moves the files over the target; false with \a error set when that fails.
    bool commit( QString *error );
    void discard();

    OGRLayerH layer = nullptr;
    //! OGR field index of each field of the writer, -1 for none.
    QVector<int> ogrIndexes;

  private:
    //! The files of the data set at \a path: a shapefile's companions too.
    static QStringList datasetFiles( const QString &path, bool shapefile );

    std::unique_ptr<QTemporaryDir> mDir;
    OrvOgrDatasetH mDs;
    QString mTarget;
    QString mTempPath;
    bool mShapefile = false;
    bool mTransaction = false;
};

#endif
