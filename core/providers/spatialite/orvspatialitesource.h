#ifndef ORVSPATIALITESOURCE_H
#define ORVSPATIALITESOURCE_H

#include <memory>

#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfields.h"
#include "geometry/orvwkbtypes.h"

class OrvSpatialiteDatabaseFile;
class OrvSqliteDatabase;

/**
 * The description of one SpatiaLite table as a provider read it, shared
 * with its feature sources. Their iterators read through connections of
 * the pool that the layers of the database file share (one per iterator
 * at a time, from any thread).
 *
 * Read connections are opened read-only and refuse ATTACH, pragmas and the
 * functions that touch files, so that no subset string can change the
 * database or reach outside it.
 */
class OrvSpatialiteSource
{
  public:
    QString path;
    QString table;
    QString geometryColumn;
    //! The quoted column (or rowid) that gives feature ids.
    QString fidColumn = QStringLiteral( "rowid" );
    OrvFields fields;
    //! Per field: its quoted column.
    QStringList quotedColumns;
    //! Per field: the column's type as declared (empty where none is).
    QStringList declaredTypes;
    OrvWKBTypes::Type wkbType = OrvWKBTypes::NoGeometry;
    int srid = 0;
    OrvCoordinateReferenceSystem crs;
    //! The quoted R*Tree of the geometry column; empty when there is none.
    QString spatialIndexTable;
    //! The user's filter (an SQL expression), empty for none.
    QString subset;

    QString quotedTable() const;
    //! "WHERE (subset)" or an empty string; the subset stands on lines of its own.
    QString subsetClause( const QString &keyword = QStringLiteral( "WHERE" ) ) const;

    //! What the layers of the database file share; set while the provider is valid.
    std::shared_ptr<OrvSpatialiteDatabaseFile> file;

    /**
     * The connection of the transaction the layer is in, or null. Reads go
     * through it (seeing the transaction's edits), inside UserQuery scopes.
     */
    std::shared_ptr<OrvSqliteDatabase> transactionDb;

    /**
     * The transaction's connection when there is one, else a read
     * connection from the pool or a new one; null with \a error set when
     * it cannot be opened.
     */
    std::shared_ptr<OrvSqliteDatabase> takeConnection( QString *error = nullptr );
    //! Gives a connection back to the pool.
    void returnConnection( std::shared_ptr<OrvSqliteDatabase> db );

    //! A copy of the description.
    std::shared_ptr<OrvSpatialiteSource> clone() const;

    OrvSpatialiteSource() = default;
    ~OrvSpatialiteSource();
};

#endif
