#ifndef ORVAUTHDATABASE_H
#define ORVAUTHDATABASE_H

#include <memory>

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

/**
 * The authentication database file: one SQLite handle (serialized mode) and
 * its statements, each freed by its owner. Values are bound, never pasted
 * into SQL.
 */
class OrvAuthDatabase
{
  public:
    class Statement
    {
      public:
        explicit Statement( sqlite3_stmt *stmt = nullptr );
        ~Statement();
        Statement( Statement &&other ) noexcept;
        Statement( const Statement & ) = delete;
        Statement &operator=( const Statement & ) = delete;

        bool isValid() const { return mStmt; }
        //! Next row: true while there is one.
        bool next();
        //! Runs to the end; true when no error came up.
        bool exec();
        QString text( int column ) const;
        qint64 integer( int column ) const;
        bool isNull( int column ) const;

      private:
        sqlite3_stmt *mStmt = nullptr;
        bool mFailed = false;
    };

    /**
     * Opens path; a missing file is first created readable by the user
     * only. isOpen() tells, error() why not.
     */
    explicit OrvAuthDatabase( const QString &path );
    ~OrvAuthDatabase();

    bool isOpen() const { return mDb; }
    QString error() const { return mError; }

    //! A statement with values bound to its ? in order (QString, int, qint64, bool, null).
    Statement prepare( const QString &sql, const QVariantList &values = QVariantList() );
    //! Runs one statement to its end.
    bool exec( const QString &sql, const QVariantList &values = QVariantList() );
    //! The single value of a query, or an invalid variant.
    QVariant value( const QString &sql, const QVariantList &values = QVariantList() );

    /**
     * Copies the whole database into a new file at path (SQLite's online
     * backup), private from the start. False when it fails, when the file
     * made is removed, or when anything is at path already, which
     * alreadyThere then tells.
     */
    bool backupTo( const QString &path, bool *alreadyThere = nullptr );

    /**
     * Creates an empty file at path, readable and writable by the user only
     * from the start (never through a link found there). False when
     * anything is at path already; alreadyThere then says so.
     */
    static bool createPrivateFile( const QString &path, bool *alreadyThere = nullptr );

  private:
    sqlite3 *mDb = nullptr;
    QString mError;
};

/**
 * A transaction of the database: rolled back when it goes out of scope
 * without commit().
 */
class OrvAuthTransaction
{
  public:
    explicit OrvAuthTransaction( OrvAuthDatabase &db );
    ~OrvAuthTransaction();
    bool isActive() const { return mActive; }
    bool commit();

  private:
    OrvAuthDatabase &mDb;
    bool mActive = false;
};

#endif
