#ifndef ORVPOSTGRESCONN_H
#define ORVPOSTGRESCONN_H

#include <QMutex>
#include <QString>

#include <memory>
#include <mutex>

#include <libpq-fe.h>

#include "providers/postgres/orvpostgresparams.h"
#include "providers/postgres/orvpostgresresult.h"

/**
 * One libpq connection (PGconn), closed when the object goes. Statements
 * run through PQexecParams only: the SQL is one statement, values are
 * bound parameters, identifiers are quoted with quotedIdentifier().
 *
 * A connection is used by one thread at a time: every call takes the
 * connection's lock, and a caller that needs several statements in a row
 * (a transaction, a cursor) holds the lock around them with locker().
 */
class OrvPostgresConn
{
  public:
    ~OrvPostgresConn();
    OrvPostgresConn( const OrvPostgresConn & ) = delete;
    OrvPostgresConn &operator=( const OrvPostgresConn & ) = delete;

    /**
     * Connects with a libpq connection string. Returns null on failure
     * and the reason in \a error, with any password in it masked.
     */
    static std::shared_ptr<OrvPostgresConn> connect( const QString &connInfo, QString &error );

    //! Runs one statement; \a binaryResult asks for values in binary format.
    OrvPostgresResult exec( const QString &sql, const OrvPostgresParams &params = OrvPostgresParams(),
                            bool binaryResult = false );
    //! Runs one statement without parameters and tells whether it succeeded.
    bool execCommand( const QString &sql, QString *error = nullptr );

    /**
     * Starts a COPY ... FROM STDIN statement (ours, no parameters). Its
     * data follows through putCopyData() and ends with endCopy(); hold the
     * lock from here to endCopy().
     */
    bool beginCopy( const QString &sql, QString *error );
    //! Sends COPY data; false when the link failed.
    bool putCopyData( const QByteArray &data, QString *error );
    /**
     * Ends the COPY; false with the server's message when it refused the
     * data. A non-empty \a abortReason makes the server fail the COPY.
     */
    bool endCopy( QString *error, const QString &abortReason = QString() );

    //! True while the server link is usable.
    bool isOk() const;
    //! True when no transaction is open on the connection.
    bool isIdle() const;
    //! Cancels the statement the server runs for this connection.
    void cancel();
    //! The server version (150004 for 15.4).
    int serverVersion() const;

    //! The connection string it was opened with (with the password: never log it).
    QString connInfo() const { return mConnInfo; }
    //! The lock serialising statements; hold it across statements that belong together.
    QRecursiveMutex &mutex() { return mMutex; }
    /**
     * Takes mutex() until the result goes, giving up the embedding runtime's
     * lock while it waits (OrvThreadWait): the thread that holds it may be
     * waiting for the runtime's lock in turn.
     */
    std::unique_lock<QRecursiveMutex> hold();

    //! \a name as a quoted SQL identifier ("a""b"); empty when it holds a NUL.
    static QString quotedIdentifier( const QString &name );
    //! "schema"."table" (the table alone without a schema).
    static QString quotedTableName( const QString &schema, const QString &table );
    //! \a text with the value of every password=... field replaced by xxx.
    static QString maskPassword( const QString &text );

  private:
    explicit OrvPostgresConn( PGconn *conn, const QString &connInfo );
    PGconn *mConn = nullptr;
    QString mConnInfo;
    QRecursiveMutex mMutex;
};

typedef std::shared_ptr<OrvPostgresConn> OrvPostgresConnPtr;

#endif
