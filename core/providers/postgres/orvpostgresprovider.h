#ifndef ORVPOSTGRESPROVIDER_H
#define ORVPOSTGRESPROVIDER_H

#include <QMutex>
#include <QPointer>

#include <functional>

#include "providers/orvdatasourceuri.h"
#include "providers/postgres/orvpostgresconnpool.h"
#include "providers/postgres/orvpostgresshareddata.h"
#include "providers/orvvectordataprovider.h"

class OrvPostgresTransaction;

/**
 * The "postgres" provider: one table or view of a PostgreSQL/PostGIS
 * database. Filters, extents, counts and feature ids are computed by the
 * server; values travel as bound parameters and names as quoted
 * identifiers. Edits run in a transaction of their own (or in a savepoint
 * of the layer's transaction) and change nothing when they fail.
 *
 * The subset string is the user's SQL condition: it is checked to be one
 * self-contained condition (see OrvPostgresSubset) and tried before it is
 * taken, and reads run in read-only transactions.
 */
class OrvPostgresProvider : public OrvVectorDataProvider
{
    Q_OBJECT

  public:
    explicit OrvPostgresProvider( const QString &uri );
    ~OrvPostgresProvider() override;

    static QString providerKey() { return QStringLiteral( "postgres" ); }
    static QString providerDescription() { return QStringLiteral( "PostgreSQL/PostGIS data provider" ); }

    OrvAbstractFeatureSource *featureSource() const override;
    QString storageType() const override;
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request ) override;
    Orvo::WkbType geometryType() const override;
    OrvWKBTypes::Type wkbType() const override { return mWkbType; }
    long featureCount() const override;
    OrvFields fields() const override { return sharedData()->fields; }
    QString dataComment() const override { return mComment; }
    OrvCoordinateReferenceSystem crs() override { return mCrs; }
    OrvRectangle extent() override;
    void updateExtents() override;
    bool isValid() override { return mValid; }
    QString name() const override { return providerKey(); }
    QString description() const override { return providerDescription(); }
    QString dataSourceUri( bool expandAuthConfig = true ) const override;

    bool setSubsetString( const QString &subset, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() override { return true; }
    QString subsetString() override { return sharedData()->subset; }

    QVariant aggregate( OrvAggregateCalculator::Aggregate aggregate, int index, const OrvAggregateCalculator::AggregateParameters &parameters,
                        OrvExpressionContext *context, bool &ok ) override;
    QVariant minimumValue( int index ) override;
    QVariant maximumValue( int index ) override;
    void uniqueValues( int index, QList<QVariant> &uniqueValues, int limit = -1 ) override;

    bool addFeatures( OrvFeatureList &flist ) override;
    bool deleteFeatures( const OrvFeatureIds &ids ) override;
    bool addAttributes( const QList<OrvField> &attributes ) override;
    bool deleteAttributes( const OrvAttributeIds &attributes ) override;
    bool renameAttributes( const OrvFieldNameMap &renamedAttributes ) override;
    bool changeAttributeValues( const OrvChangedAttributesMap &attrMap ) override;
    bool changeGeometryValues( const OrvGeometryMap &geometryMap ) override;
    bool changeFeatures( const OrvChangedAttributesMap &attrMap, const OrvGeometryMap &geometryMap ) override;
    QVariant defaultValue( int fieldId, bool forceLazyEval = false ) override;
    bool createSpatialIndex() override;
    bool createAttributeIndex( int field ) override;
    int capabilities() const override { return mCapabilities; }
    OrvAttributeList pkAttributeIndexes() override;
    OrvTransaction *transaction() const override;
    void setTransaction( OrvTransaction *transaction ) override;
    //! A commit is one transaction of the database (in the layer's transaction, when it has one, each call as it comes).
    bool beginEditCommit( QString &error ) override;
    bool editCommitIsAtomic() const override { return bool( mCommitLease ); }
    bool endEditCommit( bool keep, QString &error ) override;
    void reloadData() override;

    //! The connection string with the password masked, for messages.
    QString maskedConnInfo() const;

  private:
    //! Reads the table's description; false with the reason pushed as an error.
    bool loadTable();
    bool loadFields( OrvPostgresConn *conn, Oid relation );
    //! Reads the columns again after a change of them.
    bool reloadFields();
    bool loadKey( OrvPostgresConn *conn, Oid relation, char relkind );
    void loadGeometryColumn( OrvPostgresConn *conn );
    /**
     * Reads the column's rows once for what it does not declare: the type
     * they settle on (into \a type, when given) and their one SRID (into
     * \a srid, when given); either is left alone where the rows give none.
     */
    void settleFromRows( OrvPostgresConn *conn, OrvWKBTypes::Type *type, int *srid ) const;
    //! The flat types of the rows a layer of \a kind on a column of every kind holds.
    static QList<OrvWKBTypes::Type> kindMembers( OrvWKBTypes::Type kind );
    //! The CRS of \a srid as the database's spatial_ref_sys records it.
    static OrvCoordinateReferenceSystem crsForSrid( OrvPostgresConn *conn, int srid );
    void loadCapabilities( OrvPostgresConn *conn, Oid relation, char relkind );
    void setupNativeTypes();
    void fail( const QString &message );

    /**
     * Runs \a work in a transaction (a savepoint of the layer's transaction
     * when it has one): committed when it returns true, rolled back
     * otherwise. The reason of a failure is pushed as an error.
     */
    bool runEdit( const QString &what, const std::function<bool( OrvPostgresConn *, QString & )> &work );
    //! Runs \a sql with \a params for \a what; false with \a error on failure.
    static bool run( OrvPostgresConn *conn, const QString &sql, const OrvPostgresParams &params, QString &error,
                     qint64 *affected = nullptr );
    //! False with \a error where a layer opened with a type on a column of every kind cannot hold \a geometry.
    bool acceptsKind( const OrvGeometry &geometry, QString &error ) const;
    //! SQL for a geometry parameter (WKB) in the table's SRID and column type.
    QString geometryValue( const OrvGeometry &geometry, OrvPostgresParams &params ) const;
    //! The column type for a new field; empty when it has none here.
    QString columnType( const OrvField &field ) const;
    void dataEdited();
    //! The least or greatest value of a field's rows; null with an error pushed when the server fails.
    QVariant extremeValue( int index, bool maximum );

    /**
     * What the provider's sources share. The record is replaced, never
     * changed, once other threads may read it (a new subset, new fields, a
     * transaction): every use takes the current one through sharedData().
     */
    OrvPostgresSharedDataPtr sharedData() const;
    void setSharedData( const OrvPostgresSharedDataPtr &shared );

    mutable QMutex mSharedMutex;
    OrvPostgresSharedDataPtr mSharedData;
    OrvDataSourceURI mUri;
    bool mValid = false;
    bool mUseEstimated = false;
    OrvWKBTypes::Type mWkbType = OrvWKBTypes::Unknown;
    OrvCoordinateReferenceSystem mCrs;
    QString mComment;
    int mCapabilities = 0;
    Oid mRelation = 0;
    QVector<bool> mHasDefault;
    QVector<QString> mDefaultExpr;

    mutable QMutex mCacheMutex;
    mutable long mFeatureCount = -1;
    mutable bool mExtentValid = false;
    mutable OrvRectangle mExtent;

    QPointer<OrvTransaction> mTransaction;
    //! The connection of a commit under way (beginEditCommit()), inside its transaction.
    OrvPostgresConnLease mCommitLease;
};

#endif
