#ifndef ORVPOSTGRESIMPORTTARGET_H
#define ORVPOSTGRESIMPORTTARGET_H

#include <QVector>

#include <memory>

#include "providers/postgres/orvpostgresbinarycopy.h"
#include "providers/postgres/orvpostgresconn.h"
#include "providers/orvproviderimporttarget.h"

/**
 * A new PostgreSQL/PostGIS table filled in one transaction on a connection
 * of its own: the table is created (replacing an existing one only when
 * asked), features stream in through one binary COPY, and the primary key
 * is added before the commit. Names from the data source and the fields
 * are quoted identifiers; nothing else of the input reaches SQL text.
 *
 * The data source URI gives the table (with its schema), the geometry
 * column ("geom" when none) and the key column ("id" when none). Options:
 * "lowercaseFieldNames" (bool) makes the field names lower case.
 */
class OrvPostgresImportTarget : public OrvProviderImportTarget
{
  public:
    //! See OrvProviderCreateImportTargetFunction.
    static OrvPostgresImportTarget *create( const QString &uri, const OrvFields &fields, OrvWKBTypes::Type wkbType,
                                            const OrvCoordinateReferenceSystem &srs, bool overwrite,
                                            QMap<int, int> *oldToNewAttrIdxMap, int *errorCode, QString *errorMessage,
                                            const QMap<QString, QVariant> *options );
    //! Rolls back what is not committed.
    ~OrvPostgresImportTarget() override;

    bool addFeatures( const OrvFeatureList &features, QString &error ) override;
    bool createSpatialIndex( QString &error ) override;
    bool commit( QString &error ) override;

  private:
    OrvPostgresImportTarget() = default;
    /**
     * The SRID of \a srs in the database: the row of its authority and
     * code, else the row of its definition, else a row added for it; 0
     * with \a code and \a error when there is none.
     */
    static long sridOf( OrvPostgresConn *conn, const OrvCoordinateReferenceSystem &srs, int &code, QString &error );
    //! Ends a running COPY; false with the server's reason when it refused the data.
    bool endCopy( QString &error );
    bool failed( QString &error, const QString &reason );
    /**
     * Makes every decimal column of a real field that cannot hold its
     * value in \a attrs a column of doubles (the declared width and
     * precision of a source do not always hold its values); false with
     * \a error when the database refused it.
     */
    bool widenFor( const OrvAttributes &attrs, QString &error );

    struct Column
    {
      int sourceIndex;
      QString name;
      OrvPostgresBinaryCopy::Kind kind;
      //! For the decimal column of a real field: its precision and scale; else 0.
      int precision = 0;
      int scale = 0;
    };

    OrvPostgresConnPtr mConn;
    QString mQuotedTable;
    QString mKeyColumn;
    QString mGeometryColumn;
    QVector<Column> mColumns;
    QString mCopySql;
    std::unique_ptr<OrvPostgresBinaryCopy> mCopy;
    bool mFailed = false;
    bool mCommitted = false;
};

#endif
