#ifndef ORVVIRTUALLAYERQUERY_H
#define ORVVIRTUALLAYERQUERY_H

#include <memory>

#include <QList>
#include <QStringList>

#include "providers/orvsqlitedatabase.h"
#include "providers/virtual/orvvirtuallayertables.h"

/**
 * A private in-memory SQLite database (with SpatiaLite's functions) in
 * which a virtual layer's query runs: the layers it reads are its
 * virtual tables, and nothing else is reachable. Once the tables are made
 * the connection refuses ATTACH, pragmas and the functions that touch
 * files or load code, and only read-only statements are run on it, so a
 * query can reach nothing but the tables and what it computes itself.
 */
class OrvVirtualLayerQuery
{
  public:
    OrvVirtualLayerQuery() = default;
    OrvVirtualLayerQuery( const OrvVirtualLayerQuery & ) = delete;
    OrvVirtualLayerQuery &operator=( const OrvVirtualLayerQuery & ) = delete;

    //! Opens the database with a table per layer; false with \a error set when it cannot.
    bool open( const QList<OrvVirtualLayerTable> &tables, QString *error );

    sqlite3 *handle() const { return mDb.handle(); }

    /**
     * Whether \a sql is one statement that only reads; \a error says why not.
     * Statements are prepared with OrvSqliteStatement, which refuses more
     * than one.
     */
    static bool isQuery( sqlite3 *db, const QString &sql, QString *error );

  private:
    QList<OrvVirtualLayerTable> mTables;
    OrvSqliteDatabase mDb;
};

#endif
