#ifndef ORVMEMORYPROVIDER_H
#define ORVMEMORYPROVIDER_H

#include <memory>

#include <QMutex>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfields.h"
#include "providers/memory/orvmemoryrecord.h"
#include "providers/orvvectordataprovider.h"

class OrvSpatialIndex;

/**
 * The lock of a memory provider's data and its spatial index, shared with
 * its feature sources. The mutex guards the provider's records, fields,
 * subset, extent and count as well as the index: a source copies the
 * records under it, and every change is made under it.
 */
struct OrvMemoryIndexState
{
  QMutex mutex;
  //! Counts the provider's changes: a source made before a change does not use the index, and a count or extent computed across one is not kept.
  quint64 generation = 0;
  std::unique_ptr<OrvSpatialIndex> index;
};

/**
 * Features kept in memory. The data source is
 *   <geometry type>?crs=<crs>&field=<name>:<type>[(<len>[,<prec>])]&index=yes
 * with the geometry type "None" for a table without geometries, else a
 * point, line or polygon type, single or multi, with Z, M or ZM; field
 * types integer, long, double, string, date, time, datetime and boolean.
 * Editable in every way; "index=yes" (or createSpatialIndex()) keeps a
 * spatial index that rectangle requests use.
 */
class OrvMemoryProvider : public OrvVectorDataProvider
{
    Q_OBJECT

  public:
    explicit OrvMemoryProvider( const QString &uri = QString() );
    ~OrvMemoryProvider() override;

    OrvAbstractFeatureSource *featureSource() const override;
    QString storageType() const override;
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request ) override;
    Orvo::WkbType geometryType() const override;
    OrvWKBTypes::Type wkbType() const override { return mWkbType; }
    long featureCount() const override;
    OrvFields fields() const override;
    //! The URI of the provider as it is now (its fields as they are after edits).
    QString dataSourceUri( bool expandAuthConfig = true ) const override;

    bool addFeatures( OrvFeatureList &flist ) override;
    bool deleteFeatures( const OrvFeatureIds &id ) override;
    bool addAttributes( const QList<OrvField> &attributes ) override;
    bool deleteAttributes( const OrvAttributeIds &attributes ) override;
    bool renameAttributes( const OrvFieldNameMap &renamedAttributes ) override;
    bool changeAttributeValues( const OrvChangedAttributesMap &attr_map ) override;
    bool changeGeometryValues( const OrvGeometryMap &geometry_map ) override;
    bool changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map ) override;
    bool createSpatialIndex() override;
    int capabilities() const override;
    //! A commit keeps the records and fields it began with, and puts them back when it is not kept.
    bool beginEditCommit( QString &error ) override;
    bool editCommitIsAtomic() const override { return true; }
    bool endEditCommit( bool keep, QString &error ) override;

    OrvCoordinateReferenceSystem crs() override { return mCrs; }
    OrvRectangle extent() override;
    void updateExtents() override;
    bool isValid() override { return mValid; }

    bool setSubsetString( const QString &subset, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() override { return true; }
    QString subsetString() override { return mSubsetString; }

    QString name() const override;
    QString description() const override;

    static QString providerKey();
    static QString providerDescription();

  private:
    friend class OrvMemoryFeatureSource;

    //! Reads the field definition "name:type(len,prec)"; false when it is not one.
    static bool parseField( const QString &text, OrvField &field );
    //! The field's definition in the URI form.
    static QString fieldDefinition( const OrvField &field );
    //! Whether \a geometry may be stored: none, or of the provider's geometry type.
    bool acceptsGeometry( const OrvGeometry *geometry ) const;
    //! Records a change, with the lock held (the extent and count are recomputed, old sources stop using the index).
    void changedLocked();
    /**
     * Runs \a work (which returns an error message, empty when it succeeded)
     * with the lock held: the change is recorded when it succeeds, the error
     * pushed when it fails.
     */
    template <typename Work>
    bool edit( Work work );
    //! Computes the extent of the features (kept when no change came meanwhile).
    OrvRectangle computeExtent();
    //! A spatial index of the geometries of \a records.
    static std::unique_ptr<OrvSpatialIndex> indexOf( const OrvMemoryRecords &records );

    OrvFields mFields;
    OrvWKBTypes::Type mWkbType = OrvWKBTypes::NoGeometry;
    OrvCoordinateReferenceSystem mCrs;
    OrvMemoryRecords mRecords;
    OrvFeatureId mNextFeatureId = 1;
    OrvRectangle mExtent;
    bool mExtentValid = false;
    QString mSubsetString;
    mutable long mSubsetCount = -1;
    bool mValid = true;
    std::shared_ptr<OrvMemoryIndexState> mIndex;

    //! What a commit began with (shared copies: the records are copied when first changed).
    struct CommitStart
    {
      OrvFields fields;
      OrvMemoryRecords records;
      OrvFeatureId nextFeatureId;
    };
    std::unique_ptr<CommitStart> mCommitStart;
};

#endif
