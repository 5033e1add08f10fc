#include "providers/orvspatialindex.h"

#include <QMutex>
#include <QSharedData>
#include <cmath>
#include <memory>

#include <spatialindex/SpatialIndex.h>

#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "geometry/orvgeometry.h"
#include "types/orvpoint.h"
#include "types/orvrectangle.h"

using namespace SpatialIndex;

namespace
{
  const double kFillFactor = 0.7;
  const uint32_t kIndexCapacity = 100;
  const uint32_t kLeafCapacity = 100;

  Region regionOf( const OrvRectangle &r )
  {
    const double lo[2] = { r.xMinimum(), r.yMinimum() };
    const double hi[2] = { r.xMaximum(), r.yMaximum() };
    return Region( lo, hi, 2 );
  }

  // Boxes with a NaN or an infinite side are refused, in inserts, deletes
  // and queries alike: the tree's area and overlap sums become NaN, and it
  // crashed when features were deleted afterwards.
  bool usable( const OrvRectangle &r )
  {
    return std::isfinite( r.xMinimum() ) && std::isfinite( r.yMinimum() ) && std::isfinite( r.xMaximum() ) && std::isfinite( r.yMaximum() )
           && r.xMinimum() <= r.xMaximum() && r.yMinimum() <= r.yMaximum();
  }

  // The box under which a feature is indexed; false when it has none.
  bool featureBounds( const OrvFeature &f, OrvRectangle &bounds )
  {
    const OrvGeometry *g = f.constGeometry();
    if ( !g || g->isEmpty() )
      return false;
    bounds = g->boundingBox();
    return usable( bounds );
  }

  class IdCollector : public IVisitor
  {
    public:
      explicit IdCollector( QList<OrvFeatureId> &ids ) : mIds( ids ) {}
      void visitNode( const INode & ) override {}
      void visitData( const IData &d ) override { mIds.append( d.getIdentifier() ); }
      void visitData( std::vector<const IData *> &v ) override
      {
        for ( const IData *d : v )
          mIds.append( d->getIdentifier() );
      }

    private:
      QList<OrvFeatureId> &mIds;
  };

  // Feeds the bulk loader from a feature iterator, skipping features
  // without a usable box.
  class FeatureStream : public IDataStream
  {
    public:
      explicit FeatureStream( const OrvFeatureIterator &fi ) : mIt( fi ) { readNext(); }
      ~FeatureStream() override { delete mNext; }

      IData *getNext() override
      {
        RTree::Data *d = mNext;
        mNext = nullptr;
        readNext();
        return d;
      }
      bool hasNext() override { return mNext; }
      uint32_t size() override { throw Tools::NotSupportedException( "FeatureStream::size" ); }
      void rewind() override { throw Tools::NotSupportedException( "FeatureStream::rewind" ); }

    private:
      void readNext()
      {
        OrvFeature f;
        OrvRectangle bounds;
        while ( mIt.nextFeature( f ) )
        {
          if ( featureBounds( f, bounds ) )
          {
            Region r = regionOf( bounds );
            mNext = new RTree::Data( 0, nullptr, r, f.id() );
            return;
          }
        }
      }

      OrvFeatureIterator mIt;
      RTree::Data *mNext = nullptr;
  };
}

class OrvSpatialIndexData : public QSharedData
{
  public:
    OrvSpatialIndexData()
    {
      mStorage.reset( StorageManager::createNewMemoryStorageManager() );
      id_type indexId;
      mTree.reset( RTree::createNewRTree( *mStorage, kFillFactor, kIndexCapacity, kLeafCapacity, 2, RTree::RV_RSTAR, indexId ) );
    }

    explicit OrvSpatialIndexData( const OrvFeatureIterator &fi )
    {
      mStorage.reset( StorageManager::createNewMemoryStorageManager() );
      id_type indexId;
      FeatureStream stream( fi );
      if ( stream.hasNext() )
      {
        mTree.reset( RTree::createAndBulkLoadNewRTree( RTree::BLM_STR, stream, *mStorage, kFillFactor, kIndexCapacity,
                                                       kLeafCapacity, 2, RTree::RV_RSTAR, indexId ) );
      }
      else
      {
        mTree.reset( RTree::createNewRTree( *mStorage, kFillFactor, kIndexCapacity, kLeafCapacity, 2, RTree::RV_RSTAR, indexId ) );
      }
    }

    OrvSpatialIndexData( const OrvSpatialIndexData & ) = delete;
    OrvSpatialIndexData &operator=( const OrvSpatialIndexData & ) = delete;

    ~OrvSpatialIndexData()
    {
      // The tree writes to its storage when it goes: tree first.
      mTree.reset();
      mStorage.reset();
    }

    // Copies share the tree and may be used from several threads.
    QMutex mMutex;
    std::unique_ptr<IStorageManager> mStorage;
    std::unique_ptr<ISpatialIndex> mTree;
};

OrvSpatialIndex::OrvSpatialIndex()
  : d( new OrvSpatialIndexData )
{
}

OrvSpatialIndex::OrvSpatialIndex( const OrvFeatureIterator &fi )
  : d( new OrvSpatialIndexData( fi ) )
{
}

OrvSpatialIndex::OrvSpatialIndex( const OrvSpatialIndex &other ) = default;
OrvSpatialIndex &OrvSpatialIndex::operator=( const OrvSpatialIndex &other ) = default;
OrvSpatialIndex::~OrvSpatialIndex() = default;

bool OrvSpatialIndex::insertFeature( const OrvFeature &f )
{
  OrvRectangle bounds;
  if ( !featureBounds( f, bounds ) )
    return false;
  return insertFeature( f.id(), bounds );
}

bool OrvSpatialIndex::insertFeature( OrvFeatureId id, const OrvRectangle &bounds )
{
  if ( !usable( bounds ) )
    return false;
  const Region r = regionOf( bounds );
  QMutexLocker lock( &d->mMutex );
  try
  {
    d->mTree->insertData( 0, nullptr, r, id );
    return true;
  }
  catch ( Tools::Exception & )
  {
    return false;
  }
}

bool OrvSpatialIndex::deleteFeature( const OrvFeature &f )
{
  OrvRectangle bounds;
  if ( !featureBounds( f, bounds ) )
    return false;
  const Region r = regionOf( bounds );
  QMutexLocker lock( &d->mMutex );
  try
  {
    return d->mTree->deleteData( r, f.id() );
  }
  catch ( Tools::Exception & )
  {
    return false;
  }
}

QList<OrvFeatureId> OrvSpatialIndex::intersects( const OrvRectangle &rect ) const
{
  QList<OrvFeatureId> ids;
  OrvRectangle query( rect );
  query.normalize();
  if ( !usable( query ) )
    return ids;
  const Region r = regionOf( query );
  IdCollector visitor( ids );
  QMutexLocker lock( &d->mMutex );
  d->mTree->intersectsWithQuery( r, visitor );
  return ids;
}

QList<OrvFeatureId> OrvSpatialIndex::nearestNeighbor( const OrvPoint &point, int neighbors ) const
{
  QList<OrvFeatureId> ids;
  if ( neighbors <= 0 || !std::isfinite( point.x() ) || !std::isfinite( point.y() ) )
    return ids;
  const double coords[2] = { point.x(), point.y() };
  const Point p( coords, 2 );
  IdCollector visitor( ids );
  QMutexLocker lock( &d->mMutex );
  d->mTree->nearestNeighborQuery( static_cast<uint32_t>( neighbors ), p, visitor );
  return ids;
}

int OrvSpatialIndex::refs() const
{
  return d->ref.loadRelaxed();
}
