#include "providers/orvspatialindex.h"

#include <QHash>
#include <QMutex>
#include <QSharedData>
#include <cmath>
#include <memory>
#include <vector>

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
      //! How many entries the stream gave.
      qint64 count() const { return mCount; }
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
            ++mCount;
            return;
          }
        }
      }

      OrvFeatureIterator mIt;
      RTree::Data *mNext = nullptr;
      qint64 mCount = 0;
  };

  /*
   * A copy of the tree's nodes in plain arrays, for window queries that ask
   * it many times between changes: the tree reads each node it visits from
   * its storage into new objects, which costs most of a query. The copy is
   * walked exactly as the tree walks itself (the same boxes, tests and
   * order), so it finds the same ids in the same order.
   */
  class TreeSnapshot
  {
    public:
      //! Copies \a tree's nodes, the root first.
      explicit TreeSnapshot( ISpatialIndex &tree )
      {
        Collector collector( *this );
        tree.queryStrategy( collector );
        // Child node ids become the nodes' places in the copy.
        for ( Node &n : mNodes )
        {
          if ( n.leaf )
            continue;
          for ( int c = n.first; c < n.first + n.count; ++c )
            mChildren[c].id = mPlaces.value( mChildren[c].id, -1 );
        }
        mPlaces = QHash<id_type, int>();
      }

      //! The ids of the entries whose box meets \a q (bounds included), as the tree's own range query gives them.
      void intersects( const double *lo, const double *hi, QList<OrvFeatureId> &ids ) const
      {
        if ( mNodes.empty() )
          return;
        std::vector<int> stack;
        const Node &root = mNodes.front();
        if ( root.count > 0 && meets( lo, hi, root.box ) )
          stack.push_back( 0 );
        while ( !stack.empty() )
        {
          const Node &n = mNodes[stack.back()];
          stack.pop_back();
          for ( int c = n.first; c < n.first + n.count; ++c )
          {
            const Child &child = mChildren[c];
            if ( !meets( lo, hi, child.box ) )
              continue;
            if ( n.leaf )
              ids.append( child.id );
            else if ( child.id >= 0 )
              stack.push_back( static_cast<int>( child.id ) );
          }
        }
      }

    private:
      struct Box
      {
        double lo[2], hi[2];
      };
      struct Child
      {
        Box box;
        id_type id;
      };
      struct Node
      {
        Box box;
        bool leaf;
        int first, count;
      };

      static bool meets( const double *lo, const double *hi, const Box &b )
      {
        for ( int i = 0; i < 2; ++i )
        {
          if ( lo[i] > b.hi[i] || hi[i] < b.lo[i] )
            return false;
        }
        return true;
      }

      static Box boxOf( const IShape *shape )
      {
        Region r;
        shape->getMBR( r );
        Box b;
        for ( int i = 0; i < 2; ++i )
        {
          b.lo[i] = r.m_pLow[i];
          b.hi[i] = r.m_pHigh[i];
        }
        return b;
      }

      class Collector : public IQueryStrategy
      {
        public:
          explicit Collector( TreeSnapshot &s ) : mSnapshot( s ) {}
          void getNextEntry( const IEntry &entry, id_type &next, bool &more ) override
          {
            const INode &node = dynamic_cast<const INode &>( entry );
            mSnapshot.add( node, mPending );
            more = mHead < mPending.size();
            if ( more )
              next = mPending[mHead++];
          }

        private:
          TreeSnapshot &mSnapshot;
          std::vector<id_type> mPending;
          size_t mHead = 0;
      };

      void add( const INode &node, std::vector<id_type> &pending )
      {
        Node n;
        IShape *shape = nullptr;
        node.getShape( &shape );
        n.box = boxOf( shape );
        delete shape;
        n.leaf = node.isLeaf();
        n.first = static_cast<int>( mChildren.size() );
        n.count = static_cast<int>( node.getChildrenCount() );
        mPlaces.insert( node.getIdentifier(), static_cast<int>( mNodes.size() ) );
        for ( int i = 0; i < n.count; ++i )
        {
          Child c;
          node.getChildShape( static_cast<uint32_t>( i ), &shape );
          c.box = boxOf( shape );
          delete shape;
          c.id = node.getChildIdentifier( static_cast<uint32_t>( i ) );
          mChildren.push_back( c );
          if ( !n.leaf )
            pending.push_back( c.id );
        }
        mNodes.push_back( n );
      }

      std::vector<Node> mNodes;
      std::vector<Child> mChildren;
      // The place of each node id in mNodes, while the copy is made.
      QHash<id_type, int> mPlaces;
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
        mEntries = stream.count();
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

    //! The tree changed: its copy for queries is dropped.
    void changed()
    {
      mSnapshot.reset();
      mQueries = 0;
    }

    //! The copy of the tree to query, made once enough queries came since the last change to pay for it; null before.
    const TreeSnapshot *snapshot()
    {
      // Making the copy costs about as much as a few dozen queries of the
      // tree per thousand entries: interleaved changes and queries keep
      // querying the tree itself.
      if ( !mSnapshot && ++mQueries >= 8 && mQueries * 32 >= mEntries )
        mSnapshot.reset( new TreeSnapshot( *mTree ) );
      return mSnapshot.get();
    }

    // Copies share the tree and may be used from several threads.
    QMutex mMutex;
    std::unique_ptr<IStorageManager> mStorage;
    std::unique_ptr<ISpatialIndex> mTree;
    std::unique_ptr<TreeSnapshot> mSnapshot;
    qint64 mQueries = 0;
    qint64 mEntries = 0;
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
    d->changed();
    d->mTree->insertData( 0, nullptr, r, id );
    ++d->mEntries;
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
    d->changed();
    const bool deleted = d->mTree->deleteData( r, f.id() );
    if ( deleted )
      --d->mEntries;
    return deleted;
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
  QMutexLocker lock( &d->mMutex );
  if ( const TreeSnapshot *snapshot = d->snapshot() )
  {
    const double lo[2] = { query.xMinimum(), query.yMinimum() };
    const double hi[2] = { query.xMaximum(), query.yMaximum() };
    snapshot->intersects( lo, hi, ids );
    return ids;
  }
  const Region r = regionOf( query );
  IdCollector visitor( ids );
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
