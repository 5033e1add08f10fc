#ifndef ORVSQLITESTATEMENT_H
#define ORVSQLITESTATEMENT_H

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

struct sqlite3;
struct sqlite3_stmt;

/**
 * One prepared SQLite statement, finalised when the object goes. Values
 * reach it only as bound parameters (1-based, as SQLite counts them).
 */
class ORVO_CORE_EXPORT OrvSqliteStatement
{
  public:
    OrvSqliteStatement() = default;
    //! Prepares \a sql on \a db; isValid() tells whether it could.
    OrvSqliteStatement( sqlite3 *db, const QString &sql );
    ~OrvSqliteStatement();
    OrvSqliteStatement( const OrvSqliteStatement & ) = delete;
    OrvSqliteStatement &operator=( const OrvSqliteStatement & ) = delete;
    OrvSqliteStatement( OrvSqliteStatement &&other ) noexcept;
    OrvSqliteStatement &operator=( OrvSqliteStatement &&other ) noexcept;

    /**
     * Prepares one statement; false with error() set when \a sql does not
     * compile or holds more than one statement.
     */
    bool prepare( sqlite3 *db, const QString &sql );
    bool isValid() const { return mStmt; }
    sqlite3_stmt *handle() const { return mStmt; }
    QString error() const { return mError; }

    //! Binds \a value (a null or invalid variant binds NULL; bytes bind a blob).
    bool bind( int index, const QVariant &value );
    bool bindBlob( int index, const QByteArray &blob );
    bool bindNull( int index );

    //! The next row: SQLITE_ROW, SQLITE_DONE or an error code (with error() set).
    int step();
    //! Runs the statement to its end and resets it; false with error() set on failure.
    bool exec();
    //! Makes the statement ready to run again (bindings are kept).
    void reset();

    int columnCount() const;
    QString columnName( int column ) const;
    //! SQLite's storage class of the column in the current row (SQLITE_INTEGER...).
    int columnType( int column ) const;
    //! The column's value in the current row, by its storage class; NULL gives an invalid variant.
    QVariant columnValue( int column ) const;
    qint64 columnInt64( int column ) const;
    double columnDouble( int column ) const;
    QString columnText( int column ) const;
    QByteArray columnBlob( int column ) const;
    bool columnIsNull( int column ) const;

  private:
    void finalize();

    sqlite3 *mDb = nullptr;
    sqlite3_stmt *mStmt = nullptr;
    QString mError;
};

#endif
