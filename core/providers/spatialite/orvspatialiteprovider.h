#ifndef ORVSPATIALITEPROVIDER_H
#define ORVSPATIALITEPROVIDER_H

#include <atomic>
#include <memory>

#include <QMutex>
#include <QPointer>

#include "providers/orvvectordataprovider.h"

class OrvSpatialiteDatabaseFile;
class OrvSpatialiteSource;
class OrvSpatialiteTransaction;
class OrvSqliteDatabase;
class OrvSqliteTransaction;

/**
 * A table of a SQLite database with SpatiaLite geometries. The data
 * source is a data source URI:
 *
 *   dbname='/path/db.sqlite' table="places" (geom) sql=pop > 10
 *
 * with the geometry column optional (the table's only registered geometry
 * column is taken) and the SQL an optional filter expression. Feature ids
 * are the table's rowid (its INTEGER PRIMARY KEY where it has one); a view
 * needs its key column given (key='id').
 *
 * Edits run in SQLite transactions, all or nothing, with every value a
 * bound parameter and every identifier quoted. A database the user may
 * not write is opened read-only, and its capabilities say so.
 *
 * The layers of one database file read its catalogue and its rows through
 * the connections they share (OrvSpatialiteDatabaseFile); a layer writes
 * through a connection of its own, opened for its first edit.
 *
 * In a transaction of its database (OrvSpatialiteTransaction) the layer
 * reads and writes through the transaction's connection: it sees the
 * transaction's edits, and each of its edits is a savepoint in it.
 */
class OrvSpatialiteProvider : public OrvVectorDataProvider
{
    Q_OBJECT

  public:
    explicit OrvSpatialiteProvider( const QString &uri = QString() );
    ~OrvSpatialiteProvider() override;

    OrvAbstractFeatureSource *featureSource() const override;
    QString storageType() const override;
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request ) override;
    Orvo::WkbType geometryType() const override;
    OrvWKBTypes::Type wkbType() const override;
    long featureCount() const override;
    QVariant aggregate( OrvAggregateCalculator::Aggregate aggregate, int index, const OrvAggregateCalculator::AggregateParameters &parameters,
                        OrvExpressionContext *context, bool &ok ) override;
    OrvFields fields() const override;

    bool addFeatures( OrvFeatureList &flist ) override;
    bool deleteFeatures( const OrvFeatureIds &id ) override;
    bool addAttributes( const QList<OrvField> &attributes ) override;
    bool deleteAttributes( const OrvAttributeIds &attributes ) override;
    bool renameAttributes( const OrvFieldNameMap &renamedAttributes ) override;
    bool changeAttributeValues( const OrvChangedAttributesMap &attr_map ) override;
    bool changeGeometryValues( const OrvGeometryMap &geometry_map ) override;
    bool changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map ) override;
    bool createSpatialIndex() override;
    bool createAttributeIndex( int field ) override;
    int capabilities() const override;
    OrvAttributeList pkAttributeIndexes() override;
    OrvTransaction *transaction() const override;
    void setTransaction( OrvTransaction *transaction ) override;
    //! A commit is one savepoint around its edits (inside the layer's transaction, when it has one).
    bool beginEditCommit( QString &error ) override;
    bool editCommitIsAtomic() const override { return bool( mCommit ); }
    bool endEditCommit( bool keep, QString &error ) override;

    OrvCoordinateReferenceSystem crs() override;
    OrvRectangle extent() override;
    void updateExtents() override;
    bool isValid() override { return mValid; }

    bool setSubsetString( const QString &subset, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() override { return true; }
    QString subsetString() override;

    QString name() const override;
    QString description() const override;

    static QString providerKey();
    static QString providerDescription();

  protected:
    //! The data version of the provider's connection, which other connections' commits change.
    QByteArray outsideDataStamp() const override;

  private:
    bool open( const QString &uri );
    //! The connection edits go through: the transaction's, or the provider's own (see openWriter()).
    OrvSqliteDatabase &writer() const;
    //! Opens the provider's own connection for edits when it has none; false with \a error set when it cannot.
    bool openWriter( QString &error );
    /**
     * The connection to read the table's description through: the one
     * whose uncommitted changes the provider must see (its transaction's,
     * or its own while a commit of its own runs), else the one the file's
     * layers share. Used with the file's mutex held.
     */
    OrvSqliteDatabase &catalogueDb() const;
    //! Whether the file has the table or view \a name (case aside, unless \a exact), as catalogueDb() sees it.
    bool findTable( const QString &name, QString *actualName, bool *isView, bool exact = false ) const;
    //! Reads the columns of the table into the source; false when the table has none.
    bool readColumns( OrvSpatialiteSource &source, QString &error );
    bool readGeometryColumn( OrvSpatialiteSource &source, QString &error );
    //! Fails an edit on a database that cannot be written.
    bool checkWritable();
    bool fail( const QString &message );
    //! Describes the table again after a change of its columns.
    bool reloadColumns();
    //! Forgets the count, extent and minimum and maximum values after the table's rows changed.
    void dataWritten();
    bool doChangeAttributes( const OrvChangedAttributesMap &attr_map );
    bool doChangeGeometries( const OrvGeometryMap &geometry_map );
    //! The geometry as a SpatiaLite blob of the table's SRID; a null array for none.
    QByteArray geometryBlob( const OrvGeometry *geometry ) const;

    /**
     * The table's description as it is now. Other threads read the provider
     * while its thread replaces the description (a new subset, columns or
     * transaction): each reader takes its own reference under the lock, so
     * a description in use is never freed under it.
     */
    std::shared_ptr<OrvSpatialiteSource> currentSource() const;
    void setSource( std::shared_ptr<OrvSpatialiteSource> source );

    std::shared_ptr<OrvSpatialiteDatabaseFile> mFile;
    //! The provider's own connection for edits; null until its first edit.
    std::unique_ptr<OrvSqliteDatabase> mDb;
    mutable QMutex mSourceMutex;
    std::shared_ptr<OrvSpatialiteSource> mSource;
    bool mValid = false;
    bool mReadOnly = true;
    bool mIsView = false;
    //! Index of the primary key field, -1 when it is the rowid.
    int mPkField = -1;
    mutable std::atomic<long> mFeatureCount{ -1 };
    OrvRectangle mExtent;
    bool mExtentValid = false;
    QPointer<OrvSpatialiteTransaction> mTransaction;
    //! The savepoint of a commit under way.
    std::unique_ptr<OrvSqliteTransaction> mCommit;
};

#endif
