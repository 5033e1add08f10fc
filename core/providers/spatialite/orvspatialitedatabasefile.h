#ifndef ORVSPATIALITEDATABASEFILE_H
#define ORVSPATIALITEDATABASEFILE_H

#include <memory>
#include <vector>

#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>

class OrvSqliteDatabase;

/**
 * What the SpatiaLite layers of one database file share: one connection
 * for reading the file's catalogue (and the data version other
 * connections' commits change), and a pool of read-only connections for
 * the layers' iterators and counts. SQLite reads the whole schema of a
 * file on a connection's first statement, and keeps a copy of it for each
 * connection: n layers of a file with a connection each would read it n
 * times and hold n copies.
 *
 * A file is shared per open mode (may the layers write it) and per file on
 * disk: a file replaced at its path (moved over, or deleted and made
 * again) gets new connections for the layers opened after. The entry goes
 * when the last layer lets it go.
 *
 * Writes do not go through it: a layer that edits opens its own connection
 * then (and a transaction has its own), so that one layer's open commit
 * never takes in another layer's writes. Each SQLite statement reads the
 * file as its last commit left it, so pooled connections need no check for
 * other connections' writes.
 */
class OrvSpatialiteDatabaseFile
{
  public:
    /**
     * The shared entry of the database file \a path opened for writing
     * (\a writable) or reading: the one the file's layers have, or a new
     * one; null with \a error set when the file cannot be opened.
     */
    static std::shared_ptr<OrvSpatialiteDatabaseFile> acquire( const QString &path, bool writable, QString *error );

    //! The entry that layers of \a path hold now, if any (either open mode).
    static std::shared_ptr<OrvSpatialiteDatabaseFile> existing( const QString &path );

    ~OrvSpatialiteDatabaseFile();

    /**
     * Held around every use of catalogue(): the connection is one for all
     * the file's layers, on whichever threads they are.
     */
    QRecursiveMutex &mutex() { return mMutex; }
    OrvSqliteDatabase &catalogue() { return *mCatalogue; }
    //! Whether the file was opened read-only (the user may not write it).
    bool isReadOnly() const;

    /**
     * The name and kind of the table or view \a name, matched without
     * regard to the case of ASCII letters as SQLite matches names (or,
     * with \a exact, only as written): false when there is none. Answered
     * from a list of the catalogue's tables and views read once and again
     * when the file's schema changed.
     */
    bool findTable( const QString &name, QString *actualName = nullptr, bool *isView = nullptr, bool exact = false );

    //! A read-only connection restricted to queries, from the pool or new; null with \a error set when it cannot be opened.
    std::shared_ptr<OrvSqliteDatabase> takeReader( QString *error = nullptr );
    //! Gives a connection of takeReader() back to the pool.
    void returnReader( std::shared_ptr<OrvSqliteDatabase> db );

    //! \a name with ASCII letters in lower case, as SQLite compares names.
    static QString foldedName( const QString &name );

  private:
    OrvSpatialiteDatabaseFile() = default;
    bool refreshTables();

    struct Table
    {
      QString name;
      bool view = false;
    };

    QString mPath;
    QRecursiveMutex mMutex;
    std::unique_ptr<OrvSqliteDatabase> mCatalogue;
    //! Tables and views by foldedName(), as of schema version mSchemaVersion.
    QHash<QString, Table> mTables;
    qint64 mSchemaVersion = -1;

    QMutex mPoolMutex;
    std::vector<std::shared_ptr<OrvSqliteDatabase>> mPool;
};

#endif
