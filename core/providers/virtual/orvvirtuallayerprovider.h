#ifndef ORVVIRTUALLAYERPROVIDER_H
#define ORVVIRTUALLAYERPROVIDER_H

#include <atomic>
#include <memory>
#include <vector>

#include <QMutex>
#include <QPointer>

#include "providers/orvvectordataprovider.h"
#include "providers/virtual/orvvirtuallayertables.h"

struct OrvVirtualLayerDescription;
class OrvVirtualLayerFeatureSource;
class OrvVectorLayer;

/**
 * A read-only layer defined by an SQL query over other layers. The data
 * source is what OrvVirtualLayerDefinition::toString() writes:
 *
 *   ?layer=ogr:/path.gpkg|layername=x:alias:UTF-8&query=SELECT...
 *
 * Each source layer is opened with its provider, or is a vector layer of
 * the layer registry named by its id (read with its edits), and is read
 * by the query as a table named after its alias; without a query the
 * layer is the first source layer. The query runs on a private in-memory database and may
 * only read (see OrvVirtualLayerQuery). Field types come from the
 * definition's declared fields, from the source columns, or else from
 * the values of the first rows; feature ids from the uid column (which is
 * then not a field), or the row numbers.
 */
class OrvVirtualLayerProvider : public OrvVectorDataProvider
{
    Q_OBJECT

  public:
    explicit OrvVirtualLayerProvider( const QString &uri = QString() );
    ~OrvVirtualLayerProvider() override;

    OrvAbstractFeatureSource *featureSource() const override;
    QString storageType() const override;
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request ) override;
    Orvo::WkbType geometryType() const override;
    OrvWKBTypes::Type wkbType() const override;
    long featureCount() const override;
    OrvFields fields() const override;
    int capabilities() const override;
    QSet<QString> layerDependencies() const override;

    OrvCoordinateReferenceSystem crs() override { return mCrs; }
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

  private:
    bool open( const QString &uri );
    bool fail( const QString &message );
    //! The tables of the source layers, with feature sources taken now.
    QList<OrvVirtualLayerTable> tables() const;
    //! Works out fields, geometry and ids of the query; false with an error pushed when it cannot run.
    bool describe( const QString &query, const QString &uid, const QString &geometryField );

    struct Source
    {
      QString name;
      //! A source opened with its provider, owned here...
      std::unique_ptr<OrvVectorDataProvider> provider;
      //! ...or a layer of the registry.
      QPointer<OrvVectorLayer> layer;
      QString layerId;
    };
    std::vector<Source> mSources;
    /**
     * The provider's own source, which holds the description; taken under
     * the lock. A new one over the same description when a source layer's
     * data changed since it was made.
     */
    std::shared_ptr<OrvVirtualLayerFeatureSource> ownSource() const;
    //! The data generation of each source's provider now.
    QVector<quint64> sourceGenerations() const;
    std::shared_ptr<const OrvVirtualLayerDescription> currentDescription() const;
    //! Makes \a description (and a source over it) the provider's, under the lock; the count and extent are computed again.
    void publish( const std::shared_ptr<const OrvVirtualLayerDescription> &description );

    /**
     * Guards the own source (replaced by setSubsetString() while other
     * threads read through it), the count and the extent.
     */
    mutable QMutex mStateMutex;
    mutable std::shared_ptr<OrvVirtualLayerFeatureSource> mOwnSource;
    //! The sources' data generations when the own source was made.
    mutable QVector<quint64> mSourceGenerations;
    //! The edit buffer of a source layer changed since the own source was made.
    mutable std::atomic<bool> mLayersEdited { false };
    OrvCoordinateReferenceSystem mCrs;
    bool mValid = false;
    mutable long mFeatureCount = -1;
    OrvRectangle mExtent;
    mutable bool mExtentValid = false;
    OrvFields mDeclaredFields;
    OrvWKBTypes::Type mDeclaredType = OrvWKBTypes::Unknown;
    long mDeclaredSrid = 0;
};

#endif
