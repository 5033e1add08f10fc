#ifndef ORVOGRFEATUREITERATOR_H
#define ORVOGRFEATUREITERATOR_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturesource.h"
#include "feature/orvfields.h"
#include "providers/orvogrutils.h"
#include "providers/ogr/orvgeopackagereader.h"
#include "providers/ogr/orvshapefilereader.h"

class OrvOgrProvider;
struct OrvOgrSharedDataset;

/**
 * What an iterator needs to read the provider's layer as it is now: each
 * iterator opens the data set itself, so iterators of one source run side by
 * side and on other threads. In a transaction, iterators read through the
 * transaction's data set instead (each one its own query, so that they run
 * side by side too), and see its edits.
 */
class OrvOgrFeatureSource : public OrvAbstractFeatureSource
{
  public:
    explicit OrvOgrFeatureSource( const OrvOgrProvider *p );

    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) override;

  private:
    friend class OrvOgrFeatureIterator;

    QString mPath;
    QString mDriverName;
    QString mLayerName;
    int mLayerIndex = 0;
    QString mSubset;
    OrvFields mFields;
    QVector<int> mOgrIndexes;
    //! The driver's open options the provider's data set was opened with.
    QStringList mOpenOptions;
    //! Geometry types kept (flat single and multi form); none: every feature.
    QList<OGRwkbGeometryType> mGeometryTypes;
    //! The data set of the transaction the layer is in, or null.
    std::shared_ptr<OrvOgrSharedDataset> mTransactionDs;
};

//! Reads one request from an OGR layer: filters go to OGR where it has them.
class OrvOgrFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    OrvOgrFeatureIterator( OrvOgrFeatureSource *source, bool ownSource, const OrvFeatureRequest &request );
    ~OrvOgrFeatureIterator() override;

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &feature ) override;
    bool nextFeatureFilterFids( OrvFeature &f ) override;

  private:
    //! Fills \a out from \a f when it passes the geometry type filter.
    bool readFeature( OGRFeatureH f, OrvFeature &out );
    //! Opens the query of the request on the transaction's data set; false when it cannot.
    bool openInTransaction( const QString &condition );
    bool fetch( OrvFeature &feature );

    //! Opens the data set and its layer: at once, or when the shapefile reader first needs OGR.
    bool openLayer();
    //! Why the layer could not be opened, with the first failure \a trap caught.
    QString openError( const OrvOgrErrorTrap &trap ) const;
    //! The read error GDAL left after a read that gave no feature; empty when it gave none at the end.
    QString failure() const;
    //! For a read of feature \a id that gave none with no failure: the error when the row is there but unreadable.
    QString missingFeatureError( OrvFeatureId id ) const;
    //! Reads plain shapefiles straight from their files when the request allows it; false otherwise.
    bool openShapefile();
    bool fetchFromShapefile( OrvFeature &feature );
    /**
     * Reads GeoPackage tables straight from SQLite when the request allows
     * it: after the layer is set up for the request, before its reading
     * starts. False otherwise.
     */
    bool openGeoPackage();
    bool fetchFromGeoPackage( OrvFeature &feature );
    //! The reader that reads the layer straight from its files, or null.
    OrvOgrDirectReader *directReader() const;
    //! The rectangle of the request as OGR makes it of a rectangular spatial filter.
    void makeRectGeometry();
    /**
     * Reads feature \a id through OGR, for what a direct reader leaves to
     * it; false when the feature is gone or the rectangle filter drops it.
     * A read that fails ends the direct read with the error.
     */
    bool readThroughOgr( OrvFeatureId id, OrvFeature &feature );
    //! Whether \a geometry passes the rectangle filter, tested as the OGR driver tests it.
    bool passesRect( const OrvAbstractGeometryV2 *geometry, const OrvOgrBox &envelope ) const;
    bool passesRect( OGRGeometryH geometry ) const;

    OrvOgrFeatureSource *mSource;
    bool mOwnSource;
    OrvOgrDatasetH mDs;
    OGRLayerH mLayer = nullptr;
    //! In a transaction: its data set, the query's result set (mLayer) and the table.
    std::shared_ptr<OrvOgrSharedDataset> mTransactionDs;
    OGRLayerH mTable = nullptr;
    /**
     * The field of the query's result set that holds the feature id, -1 when
     * the result set's own feature ids are the table's (the SQLite driver's
     * result sets number their rows instead).
     */
    int mFidField = -1;
    //! The feature id of \a f, a feature of the query's result set.
    OrvFeatureId resultFid( OGRFeatureH f ) const;
    bool mFetchGeometry = true;
    QVector<int> mSubset;
    bool mUseSubset = false;
    //! For id requests: the ids left to read, in order.
    QList<OrvFeatureId> mIds;
    int mIdPos = 0;
    bool mByIds = false;

    //! Set while the layer is read straight from its shapefile.
    std::unique_ptr<OrvShapefileReader> mShapefile;
    //! Set while the layer is read straight from its GeoPackage table.
    std::unique_ptr<OrvGeoPackageReader> mGeoPackage;
    //! For each field, its value column in the GeoPackage reader's rows (-1: not read).
    QVector<int> mGeoPackageColumns;
    bool mLayerTried = false;
    bool mFilterRect = false;
    OrvOgrGeometryH mRectGeometry;
    //! The text encoding OGR decodes the shapefile's values from: known once OGR is open.
    bool mDecodeUtf8 = false;
    bool mDecodeLatin1 = false;
};

#endif
