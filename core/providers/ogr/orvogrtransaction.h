#ifndef ORVOGRTRANSACTION_H
#define ORVOGRTRANSACTION_H

#include <memory>

#include <QRecursiveMutex>

#include "providers/orvogrutils.h"
#include "providers/orvtransaction.h"

/**
 * A data set shared by providers and iterators: of a running transaction
 * (its layers), or of a database file (its providers, see
 * OrvOgrProviderDatasets). Every use of it holds its mutex.
 */
struct OrvOgrSharedDataset
{
  OrvOgrDatasetH ds;
  QString path;
  QRecursiveMutex mutex;
  //! The provider whose commit runs in a transaction of it, or null.
  const void *committer = nullptr;
};

/**
 * A transaction of the "ogr" provider on a GeoPackage: the file opened once
 * more for update on begin(), in one SQLite transaction, through which the
 * layers of the transaction read (seeing its edits) and write. The
 * connection enforces the file's foreign keys.
 *
 * The connection string is the file's path (anything after a '|' is
 * left out).
 */
class OrvOgrTransaction : public OrvTransaction
{
    Q_OBJECT

  public:
    explicit OrvOgrTransaction( const QString &connString );
    ~OrvOgrTransaction() override;

    bool executeSql( const QString &sql, QString &error ) override;
    //! The transaction's data set; null before begin() and after its end.
    std::shared_ptr<OrvOgrSharedDataset> dataset() const { return mDs; }
    //! The file of a connection string, as the transaction compares files.
    static QString filePath( const QString &connString );

    /**
     * Runs \a sql (ours: no user input) on \a ds; false with \a error set
     * when GDAL reports a failure.
     */
    static bool run( GDALDatasetH ds, const QString &sql, QString *error = nullptr );

  private:
    bool runOwnStatement( const QString &sql, QString &error ) override;
    bool checkDeferredConstraints( QString &error ) override;
    bool beginTransaction( QString &error, int statementTimeout ) override;
    bool commitTransaction( QString &error ) override;
    bool rollbackTransaction( QString &error ) override;

    std::shared_ptr<OrvOgrSharedDataset> mDs;
};

#endif
