#ifndef ORVOGRPROVIDER_H
#define ORVOGRPROVIDER_H

#include <QMutex>
#include <QPointer>

#include <memory>

#include "providers/ogr/orvogruri.h"
#include "providers/orvogrutils.h"
#include "providers/orvvectordataprovider.h"
#include "runtime/orvthreadwait.h"

class OrvOgrStagedDataset;
class OrvOgrTransaction;
struct OrvOgrSharedDataset;

/**
 * Vector data of every GDAL/OGR vector driver: one layer of a file or
 * folder (URI form in OrvOgrUri). The data set is opened for update when
 * the file may be written, else read-only, and the capabilities say which.
 * Subset strings go to OGR's attribute filter, rectangles to its spatial
 * filter; each edit call runs in one OGR transaction where the driver has
 * them, so a refused edit changes nothing.
 *
 * A GeoPackage layer can take part in a transaction of its file
 * (OrvOgrTransaction): it then reads and writes through the transaction's
 * data set, each edit call in a savepoint of it.
 */
class OrvOgrProvider : public OrvVectorDataProvider
{
    Q_OBJECT

  public:
    explicit OrvOgrProvider( const QString &uri = QString() );
    ~OrvOgrProvider() override;

    OrvAbstractFeatureSource *featureSource() const override;
    QString storageType() const override;
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request ) override;
    Orvo::WkbType geometryType() const override;
    OrvWKBTypes::Type wkbType() const override { return mWkbType; }
    long featureCount() const override;
    OrvFields fields() const override { return mFields; }
    QString dataComment() const override;
    QVariant aggregate( OrvAggregateCalculator::Aggregate aggregate, int index, const OrvAggregateCalculator::AggregateParameters &parameters,
                        OrvExpressionContext *context, bool &ok ) override;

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
    void setEncoding( const QString &e ) override;
    OrvTransaction *transaction() const override;
    void setTransaction( OrvTransaction *transaction ) override;
    /**
     * A commit runs in one transaction of the data set where the driver
     * has them; elsewhere its edits go to a copy of the layer's files that
     * replaces them when the commit is kept.
     */
    bool beginEditCommit( QString &error ) override;
    bool editCommitIsAtomic() const override { return mCommitMode != CommitMode::None; }
    bool endEditCommit( bool keep, QString &error ) override;

    OrvCoordinateReferenceSystem crs() override { return mCrs; }
    OrvRectangle extent() override;
    void updateExtents() override;
    bool isValid() override { return mValid; }

    bool setSubsetString( const QString &subset, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() override { return true; }
    QString subsetString() override { return mUri.subset; }

    QStringList subLayers() const override;
    uint subLayerCount() const override;

    QString name() const override;
    QString description() const override;
    void reloadData() override;

    static QString providerKey();
    static QString providerDescription();

    /**
     * Whether \a subset can stand as one WHERE clause: quotes and brackets
     * balanced, and no statement separator or comment outside quotes. Any
     * other text is refused before it reaches a driver that passes it to
     * its SQL engine.
     */
    static bool isSafeSubset( const QString &subset );

  protected:
    //! The sizes and times of the data set's files (and of its SQLite journals), which other programs' writes change.
    QByteArray outsideDataStamp() const override;

  private:
    friend class OrvOgrFeatureSource;

    /**
     * Opens the data set (shared with the file's other layers) and the
     * layer; \a fresh when the file must be read as it now is. False with
     * the error recorded.
     */
    bool open( bool fresh = false );
    /**
     * Opens the data set afresh after the provider's own commit was
     * rolled back. Where that fails while the provider has its layer (the
     * file locked by another connection), the layer stays as it was, which
     * is what the file holds, and the next commit opens the file afresh
     * first; false only when there is no layer to keep.
     */
    bool reopenAfterRollback();
    //! Sets \a subset as the layer's attribute filter; false (and no filter) with \a error set when refused.
    bool applySubset( const QString &subset, QString *error );
    //! Reads fields, geometry type and CRS from the layer.
    void loadLayerInfo();
    //! Lists the files whose changes outsideDataStamp() watches.
    void readDataFiles();
    //! The OGR layer of the data set this provider shows.
    OGRLayerH layer() const { return mLayer; }
    //! The data set edits go through: the transaction's, or the provider's own.
    GDALDatasetH dataset() const;
    //! The provider's own data set (shared with the file's other layers).
    GDALDatasetH ownDataset() const;
    //! The shared data set mLayer belongs to, whose mutex every use of mLayer holds.
    std::shared_ptr<OrvOgrSharedDataset> lockedDataset() const;
    //! False, with \a error set, while another provider commits through the shared data set.
    bool otherCommitRefused( QString *error ) const;
    //! Runs \a edit in a transaction where the driver has one; false (and rolled back) when \a edit fails.
    template <typename F> bool edit( const QString &what, F edit );
    //! edit() of the layer's fields: reads the fields anew, then unlocks and tells of the change.
    template <typename F> bool editFields( const QString &what, OrvThreadWait::Locker<QMutex> &locker, F edit );
    bool canEdit( int capability, const QString &what );
    /**
     * Writes \a attr_map with one UPDATE of the changed column per value,
     * where the driver and the columns' types allow; \a handled false when
     * the general path must do it.
     */
    bool updateValuesInPlace( const OrvChangedAttributesMap &attr_map, bool *handled );
    //! OGR field index of each provider field.
    QVector<int> ogrIndexes() const;
    //! An OGR feature of the layer from \a f's attributes and geometry; null with \a error set when a value does not fit.
    OGRFeatureH toOgrFeature( const OrvFeature &f, QString *error ) const;

    //! Lets the data set go, before GDAL is torn down; the provider is then invalid.
    void closeForExit();

    OrvOgrUri mUri;
    mutable QMutex mMutex;
    std::shared_ptr<OrvOgrSharedDataset> mDs;
    OGRLayerH mLayer = nullptr;
    QString mDriverName;
    //! The driver's open options of the data set: a shapefile's text encoding once one is set.
    QStringList mOpenOptions;
    bool mUpdate = false;
    bool mValid = false;
    //! The data set is to be opened afresh (reopenAfterRollback() kept the old one).
    bool mReopenPending = false;
    OrvFields mFields;
    OrvWKBTypes::Type mWkbType = OrvWKBTypes::Unknown;
    //! The kinds of the features of a layer that declares no single type, with their counts.
    QList<QPair<OrvWKBTypes::Type, qint64>> mGeometryKinds;
    OrvCoordinateReferenceSystem mCrs;
    OrvRectangle mExtent;
    bool mExtentValid = false;
    //! The data set's files, as GDAL lists them when the layer is opened, and the SQLite journals.
    QStringList mDataFiles;
    QPointer<OrvOgrTransaction> mTransaction;
    std::shared_ptr<OrvOgrSharedDataset> mTransactionDs;

    //! How the edits of a commit (beginEditCommit()) are being written.
    enum class CommitMode
    {
      None,        //!< no commit, or each edit call on its own
      Transaction, //!< in one transaction of mDs
      Copy,        //!< into mStaged, a copy of the layer's files
    };
    CommitMode mCommitMode = CommitMode::None;
    std::unique_ptr<OrvOgrStagedDataset> mStaged;
    //! The provider's own layer while mLayer is the copy's.
    OGRLayerH mOwnLayer = nullptr;
    //! The file the layer's copy is made of, and its companions (names in its folder); empty when it cannot be copied.
    QString stagedTarget( QStringList *files ) const;
};

#endif
