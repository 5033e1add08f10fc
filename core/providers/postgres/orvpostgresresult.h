#ifndef ORVPOSTGRESRESULT_H
#define ORVPOSTGRESRESULT_H

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

/**
 * Owns one libpq result (PGresult): cleared when the object goes. Moves,
 * never copies. A null result (the connection failed before the server
 * answered) reads as failed with the connection's message.
 */
class OrvPostgresResult
{
  public:
    OrvPostgresResult() = default;
    //! Takes \a res; \a fallbackError is the message used when \a res is null.
    OrvPostgresResult( PGresult *res, const QString &fallbackError = QString() );
    OrvPostgresResult( OrvPostgresResult &&other ) noexcept;
    OrvPostgresResult &operator=( OrvPostgresResult &&other ) noexcept;
    ~OrvPostgresResult();

    OrvPostgresResult( const OrvPostgresResult & ) = delete;
    OrvPostgresResult &operator=( const OrvPostgresResult & ) = delete;

    //! True when the statement ran (a command, or rows).
    bool ok() const;
    ExecStatusType status() const { return mRes ? PQresultStatus( mRes ) : PGRES_FATAL_ERROR; }
    //! The server's message (with its detail line), or why there is no result.
    QString error() const;
    //! The five-character SQLSTATE of a failure ("42P01"...), empty when none.
    QString sqlState() const;

    int rows() const { return mRes ? PQntuples( mRes ) : 0; }
    int columns() const { return mRes ? PQnfields( mRes ) : 0; }
    bool isNull( int row, int col ) const { return PQgetisnull( mRes, row, col ); }
    //! Raw bytes of a value (text or binary, as the result was asked for).
    const char *data( int row, int col ) const { return PQgetvalue( mRes, row, col ); }
    int length( int row, int col ) const { return PQgetlength( mRes, row, col ); }
    //! A text-format value as a string; a null string for SQL NULL.
    QString text( int row, int col ) const;
    QByteArray bytes( int row, int col ) const;
    Oid columnType( int col ) const { return PQftype( mRes, col ); }
    QString columnName( int col ) const;
    //! The number of rows a command changed (UPDATE, DELETE, INSERT).
    qint64 affectedRows() const;

    PGresult *handle() const { return mRes; }

  private:
    PGresult *mRes = nullptr;
    QString mFallbackError;
};

#endif
