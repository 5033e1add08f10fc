#ifndef ORVVIRTUALLAYERFEATUREITERATOR_H
#define ORVVIRTUALLAYERFEATUREITERATOR_H

#include <memory>

#include <QMutex>

#include "crs/orvcoordinatereferencesystem.h"
#include "providers/orvfeaturesource.h"
#include "feature/orvfields.h"
#include "providers/orvproviderfeaturefilter.h"
#include "providers/orvsqlitestatement.h"
#include "providers/virtual/orvvirtuallayerquery.h"

//! What a virtual layer provider learnt of its query, shared with its feature sources.
struct OrvVirtualLayerDescription
{
  //! The query, with the feature id as its first column "_orv_fid".
  QString baseSql;
  QString subset;
  OrvFields fields;
  //! Per field: its column in the base query.
  QVector<int> fieldColumns;
  int geometryColumn = -1;
  OrvWKBTypes::Type wkbType = OrvWKBTypes::NoGeometry;
  long srid = 0;

  //! The statement for one request: the base query filtered by ids and the subset.
  QString sql( const OrvFeatureRequest &request, QVariantList &values ) const;
};

/**
 * The features of a virtual layer, from a database of its own over
 * feature sources of its source layers taken when it was made, opened on
 * the first request.
 */
class OrvVirtualLayerFeatureSource : public OrvAbstractFeatureSource
{
  public:
    OrvVirtualLayerFeatureSource( std::shared_ptr<const OrvVirtualLayerDescription> description,
                                  const QList<OrvVirtualLayerTable> &tables );

    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) override;

    //! The open query database; null with \a error set when it cannot be opened.
    std::shared_ptr<OrvVirtualLayerQuery> query( QString *error = nullptr );
    std::shared_ptr<const OrvVirtualLayerDescription> description() const { return mDescription; }

  private:
    friend class OrvVirtualLayerFeatureIterator;
    std::shared_ptr<const OrvVirtualLayerDescription> mDescription;
    QList<OrvVirtualLayerTable> mTables;
    QMutex mMutex;
    std::shared_ptr<OrvVirtualLayerQuery> mQuery;
    bool mFailed = false;
    QString mError;
};

//! Streams the rows of the query as features.
class OrvVirtualLayerFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    /**
     * An iterator over the query of \a source, which it keeps: the source
     * may go first.
     */
    OrvVirtualLayerFeatureIterator( OrvVirtualLayerFeatureSource *source, const OrvFeatureRequest &request );
    ~OrvVirtualLayerFeatureIterator() override;

    bool rewind() override;
    bool close() override;

    //! Fills \a f from the current row of a statement over the base query.
    static void readRow( const OrvVirtualLayerDescription &d, const OrvSqliteStatement &st, bool geometry, OrvFeature &f );

  protected:
    bool fetchFeature( OrvFeature &f ) override;
    bool nextFeatureFilterExpression( OrvFeature &f ) override { return fetchFeature( f ); }
    bool nextFeatureFilterFids( OrvFeature &f ) override { return fetchFeature( f ); }

  private:
    std::shared_ptr<const OrvVirtualLayerDescription> mDescription;
    //! Declared before the statement, which is finalised before the database closes.
    std::shared_ptr<OrvVirtualLayerQuery> mQuery;
    OrvProviderFeatureFilter mFilter;
    OrvSqliteStatement mStatement;
    bool mFetchGeometry = true;
};

#endif
