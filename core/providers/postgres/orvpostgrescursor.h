#ifndef ORVPOSTGRESCURSOR_H
#define ORVPOSTGRESCURSOR_H

#include <QString>

#include "providers/postgres/orvpostgresconn.h"

/**
 * A server-side binary cursor (DECLARE ... BINARY NO SCROLL CURSOR) over
 * one query: rows come in blocks with fetch(), so a large table streams
 * instead of being loaded whole. The cursor lives inside a transaction
 * that the caller has open on the connection; it is closed when the object
 * goes (or with close()).
 */
class OrvPostgresCursor
{
  public:
    /**
     * Declares the cursor for \a query with \a params on \a conn; check
     * isOpen() and error() afterwards.
     */
    OrvPostgresCursor( OrvPostgresConn *conn, const QString &query, const OrvPostgresParams &params );
    ~OrvPostgresCursor();
    OrvPostgresCursor( const OrvPostgresCursor & ) = delete;
    OrvPostgresCursor &operator=( const OrvPostgresCursor & ) = delete;

    bool isOpen() const { return mOpen; }
    QString error() const { return mError; }
    //! The next block of at most \a rows rows, values in binary format.
    OrvPostgresResult fetch( int rows );
    //! Closes the cursor on the server.
    void close();

  private:
    OrvPostgresConn *mConn = nullptr;
    QString mName;
    bool mOpen = false;
    QString mError;
};

#endif
