#ifndef ORVSPATIALITEFEATUREITERATOR_H
#define ORVSPATIALITEFEATUREITERATOR_H

#include <memory>

#include "providers/orvfeaturesource.h"
#include "providers/orvproviderfeaturefilter.h"
#include "providers/orvsqlitestatement.h"

class OrvSpatialiteSource;
class OrvSqliteDatabase;

//! The features of a SpatiaLite table as the provider described it when the source was made.
class OrvSpatialiteFeatureSource : public OrvAbstractFeatureSource
{
  public:
    explicit OrvSpatialiteFeatureSource( std::shared_ptr<OrvSpatialiteSource> source );
    OrvFeatureIterator getFeatures( const OrvFeatureRequest &request = OrvFeatureRequest() ) override;

  private:
    friend class OrvSpatialiteFeatureIterator;
    std::shared_ptr<OrvSpatialiteSource> mSource;
};

/**
 * Streams the rows of one SELECT over a read connection of the pool. Id
 * and rectangle filters go into the statement (the rectangle through the
 * table's R*Tree where it has one); the expression filter, exact
 * intersection and ordering are applied to the features read.
 */
class OrvSpatialiteFeatureIterator : public OrvAbstractFeatureIterator
{
  public:
    OrvSpatialiteFeatureIterator( std::shared_ptr<OrvSpatialiteSource> source, const OrvFeatureRequest &request,
                                  OrvSpatialiteFeatureSource *owner );
    ~OrvSpatialiteFeatureIterator() override;

    bool rewind() override;
    bool close() override;

  protected:
    bool fetchFeature( OrvFeature &f ) override;
    bool nextFeatureFilterExpression( OrvFeature &f ) override { return fetchFeature( f ); }
    bool nextFeatureFilterFids( OrvFeature &f ) override { return fetchFeature( f ); }

  private:
    bool prepare();

    std::shared_ptr<OrvSpatialiteSource> mSource;
    OrvProviderFeatureFilter mFilter;
    std::shared_ptr<OrvSqliteDatabase> mDb;
    OrvSqliteStatement mStatement;
    //! Per selected column after the id: its field index.
    QVector<int> mColumnFields;
    bool mFetchGeometry = false;
    //! The id filter could not go into the statement (too many ids).
    bool mFilterIdsHere = false;
};

#endif
