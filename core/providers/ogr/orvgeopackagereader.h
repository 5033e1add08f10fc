#ifndef ORVGEOPACKAGEREADER_H
#define ORVGEOPACKAGEREADER_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

#include "geometry/orvabstractgeometryv2.h"
#include "providers/ogr/orvogrbox.h"
#include "providers/ogr/orvogrdirectreader.h"

struct sqlite3;
struct sqlite3_stmt;

/**
 * Reads the features of a GeoPackage table straight from SQLite, on the
 * connection of the OGR data set that holds the file: it runs the very query
 * OGR's driver runs for the request (taken from the connection while the
 * driver reads its first feature, so the rows and their order are the
 * driver's whatever rules choose the query), parses the geometry blobs into
 * geometries here and takes values of the plain kinds as they are stored.
 * It answers only what it can answer exactly as the driver would: a geometry
 * or a value it cannot read that way is reported as such, and the caller
 * reads that feature through OGR.
 *
 * The query is found through the connection's statement trace
 * (sqlite3_trace_v2), set only while the driver reads that feature; nothing
 * else traces these connections (GDAL's drivers set no trace).
 */
class OrvGeoPackageReader : public OrvOgrDirectReader
{
  public:
    //! What a geometry or a value read into.
    enum Result
    {
      Done,       //!< read
      ThroughOgr, //!< not readable here exactly as OGR reads it
    };

    //! The envelope of a geometry, as OGR computes it.
    using Box = OrvOgrBox;

    OrvGeoPackageReader() = default;
    ~OrvGeoPackageReader() override;
    OrvGeoPackageReader( const OrvGeoPackageReader & ) = delete;
    OrvGeoPackageReader &operator=( const OrvGeoPackageReader & ) = delete;

    /**
     * Prepares on \a db the query the driver runs while \a read reads its
     * first feature: the query that gives rows of the columns \a columns
     * (the feature id, the geometry where it is read, the fields), without
     * parameters. False when no such query gave a row (nothing to read, or
     * a query of another form) or it cannot be prepared; the caller then
     * reads through OGR. \a geometry says whether the second column is the
     * geometry.
     */
    bool open( sqlite3 *db, const QStringList &columns, bool geometry, const std::function<void()> &read );
    /**
     * Prepares on \a db the query \a sql that open() learned before on the
     * same data set, for the same request: false when it cannot be
     * prepared or its columns are not \a columns.
     */
    bool open( sqlite3 *db, const QByteArray &sql, const QStringList &columns, bool geometry );
    //! The query prepared.
    QByteArray query() const { return mSql; }

    //! Why the query failed.
    QString error() const { return mError; }

    //! The feature id of the row.
    qint64 fid() const;
    /**
     * Reads the row's geometry into \a geometry (null for a null blob) and
     * its envelope into \a envelope, where not null.
     */
    Result geometry( std::unique_ptr<OrvAbstractGeometryV2> &geometry, Box *envelope ) const;
    //! Reads value \a column (a field's, counted from the first after the id and the geometry) as a value of \a type.
    Result value( int column, QVariant::Type type, QVariant &value ) const;

  protected:
    Step nextRow() override;
    void restart() override;

  private:
    sqlite3 *mDb = nullptr;
    sqlite3_stmt *mStatement = nullptr;
    bool mHasGeometry = false;
    int mFirstValue = 1;
    QByteArray mSql;
    QString mError;
};

#endif
