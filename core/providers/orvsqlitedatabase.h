#ifndef ORVSQLITEDATABASE_H
#define ORVSQLITEDATABASE_H

#include <QString>

#include <memory>

#include "runtime/orvo_core_export.h"

struct sqlite3;

/**
 * An open SQLite connection, closed when the object goes. With SpatiaLite
 * the connection gets SpatiaLite's SQL functions and virtual tables (the
 * library's own initialisation, without enabling extension loading).
 *
 * Statements that carry outside input are prepared with OrvSqliteStatement
 * and take that input as bound parameters; identifiers go through
 * quotedIdentifier().
 */
class ORVO_CORE_EXPORT OrvSqliteDatabase
{
  public:
    enum OpenMode
    {
      ReadOnly,
      ReadWrite,
      //! Read and write, creating the file when it does not exist.
      Create,
    };

    OrvSqliteDatabase();
    ~OrvSqliteDatabase();
    OrvSqliteDatabase( const OrvSqliteDatabase & ) = delete;
    OrvSqliteDatabase &operator=( const OrvSqliteDatabase & ) = delete;

    /**
     * Opens the database file \a path (":memory:" for a private database in
     * memory); false with \a error set when it cannot. A file opened
     * ReadWrite that the user may not write is opened read-only.
     */
    bool open( const QString &path, OpenMode mode, bool spatialite, QString *error = nullptr );
    void close();

    bool isOpen() const { return mDb; }
    sqlite3 *handle() const { return mDb; }
    bool hasSpatialite() const { return mSpatialiteCache; }
    //! Whether the main database cannot be written.
    bool isReadOnly() const;

    //! Runs statements that hold no outside input; false with \a error set on the first failure.
    bool exec( const QString &sql, QString *error = nullptr );
    //! The connection's last error message.
    QString errorMessage() const;

    /**
     * Refuses, from now on, what a query written by a user must not do on
     * this connection: ATTACH and DETACH, pragmas, and the functions that
     * read or write files or load code (load_extension, SpatiaLite's
     * import and export functions, BlobFromFile, BlobToFile...). A
     * statement that tries fails to prepare with "not authorized".
     */
    void restrictToQueries();

    /**
     * Lets this connection, which may write, run queries that carry a
     * user's SQL (a subset string): inside a UserQuery scope the connection
     * writes nothing (a write, also one a function makes, fails) and
     * refuses what restrictToQueries() refuses. Outside a scope it is not
     * restricted.
     */
    bool guardUserQueries( QString *error = nullptr );

    /**
     * Where a query that carries a user's SQL is prepared or stepped on a
     * connection guarded by guardUserQueries(); nothing on another
     * connection (or none). Other threads wait on the connection while
     * the scope lasts.
     */
    class ORVO_CORE_EXPORT UserQuery
    {
      public:
        explicit UserQuery( OrvSqliteDatabase *db );
        ~UserQuery();
        UserQuery( const UserQuery & ) = delete;
        UserQuery &operator=( const UserQuery & ) = delete;

      private:
        OrvSqliteDatabase *mDb = nullptr;
    };

    //! \a name as an SQL identifier: in double quotes, a quote doubled.
    static QString quotedIdentifier( const QString &name );

  private:
    struct Guard;

    sqlite3 *mDb = nullptr;
    void *mSpatialiteCache = nullptr;
    std::unique_ptr<Guard> mGuard;
};

#endif
