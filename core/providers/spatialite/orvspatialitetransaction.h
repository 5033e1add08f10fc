#ifndef ORVSPATIALITETRANSACTION_H
#define ORVSPATIALITETRANSACTION_H

#include <memory>

#include <QElapsedTimer>

#include "providers/orvtransaction.h"

class OrvSqliteDatabase;

/**
 * A transaction of the "spatialite" provider: one connection of its own to
 * the database file, opened on begin() with the write lock taken, through
 * which the layers of the transaction read (seeing its edits) and write.
 * The connection enforces the database's foreign keys, deferred ones when
 * the transaction commits.
 *
 * The connection string is the database file's path, or a data source URI
 * naming it (dbname='...').
 */
class OrvSpatialiteTransaction : public OrvTransaction
{
    Q_OBJECT

  public:
    explicit OrvSpatialiteTransaction( const QString &connString );
    ~OrvSpatialiteTransaction() override;

    bool executeSql( const QString &sql, QString &error ) override;
    //! The transaction's connection; null before begin() and after its end.
    std::shared_ptr<OrvSqliteDatabase> database() const { return mDb; }
    //! Whether \a path is the transaction's database file.
    bool isOfDatabase( const QString &path ) const;
    //! The database file of a connection string (a path or a data source URI).
    static QString databasePath( const QString &connString );

  private:
    bool runOwnStatement( const QString &sql, QString &error ) override;
    bool checkDeferredConstraints( QString &error ) override;
    bool beginTransaction( QString &error, int statementTimeout ) override;
    bool commitTransaction( QString &error ) override;
    bool rollbackTransaction( QString &error ) override;
    //! Ends the transaction on the connection, which is then let go.
    void end();
    static int progress( void *transaction );

    std::shared_ptr<OrvSqliteDatabase> mDb;
    int mStatementTimeout = 0;
    QElapsedTimer mStatementTimer;
};

#endif
