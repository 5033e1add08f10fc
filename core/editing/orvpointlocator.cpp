#include "editing/orvpointlocator.h"

#include <QHash>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include <spatialindex/SpatialIndex.h>

#include "geometry/orvabstractgeometryv2.h"
#include "crs/orvcoordinatetransform.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvpointv2.h"
#include "vector/orvvectorlayer.h"
#include "geometry/orvvertexid.h"

using namespace SpatialIndex;

namespace
{
  const double kFillFactor = 0.7;
  const uint32_t kIndexCapacity = 32;
  const uint32_t kLeafCapacity = 32;

  bool finiteBox( const OrvRectangle &r )
  {
    return std::isfinite( r.xMinimum() ) && std::isfinite( r.yMinimum() ) && std::isfinite( r.xMaximum() ) && std::isfinite( r.yMaximum() )
           && r.xMinimum() <= r.xMaximum() && r.yMinimum() <= r.yMaximum();
  }

  Region regionOf( const OrvRectangle &r )
  {
    const double lo[2] = { r.xMinimum(), r.yMinimum() };
    const double hi[2] = { r.xMaximum(), r.yMaximum() };
    return Region( lo, hi, 2 );
  }

  //! A run of vertices joined by edges: a line string, a ring or a lone point.
  struct Run
  {
    int begin;
    int end;
  };

  //! A feature's geometry as the locator keeps it.
  struct Cached
  {
    OrvGeometry geom;
    QVector<double> xy;  // x0, y0, x1, y1, ...: vertex n at 2n
    QVector<Run> runs;
    OrvRectangle box;
    bool polygonal = false;
    int edges = 0;
  };

  //! Squared distance from (px, py) to the segment a-b, and the nearest point of it.
  double sqrDistToSegment( double px, double py, double ax, double ay, double bx, double by, double &nx, double &ny )
  {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = 0;
    if ( len2 > 0 )
      t = std::min( 1.0, std::max( 0.0, ( ( px - ax ) * dx + ( py - ay ) * dy ) / len2 ) );
    nx = ax + t * dx;
    ny = ay + t * dy;
    const double ex = px - nx, ey = py - ny;
    return ex * ex + ey * ey;
  }

  //! Whether the segment a-b meets the rectangle (Liang-Barsky clipping).
  bool segmentMeetsRect( double ax, double ay, double bx, double by, const OrvRectangle &r )
  {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { ax - r.xMinimum(), r.xMaximum() - ax, ay - r.yMinimum(), r.yMaximum() - ay };
    for ( int i = 0; i < 4; ++i )
    {
      if ( p[i] == 0 )
      {
        if ( q[i] < 0 )
          return false;
        continue;
      }
      const double t = q[i] / p[i];
      if ( p[i] < 0 )
        t0 = std::max( t0, t );
      else
        t1 = std::min( t1, t );
      if ( t0 > t1 )
        return false;
    }
    return true;
  }

  class FidCollector : public IVisitor
  {
    public:
      explicit FidCollector( std::vector<OrvFeatureId> &ids ) : mIds( ids ) {}
      void visitNode( const INode & ) override {}
      void visitData( const IData &d ) override { mIds.push_back( d.getIdentifier() ); }
      void visitData( std::vector<const IData *> &v ) override
      {
        for ( const IData *d : v )
          mIds.push_back( d->getIdentifier() );
      }

    private:
      std::vector<OrvFeatureId> &mIds;
  };

  //! Feeds the bulk loader from a list of boxes.
  class BoxStream : public IDataStream
  {
    public:
      explicit BoxStream( const std::vector<std::pair<OrvFeatureId, OrvRectangle>> &boxes ) : mBoxes( boxes ) {}
      IData *getNext() override
      {
        if ( mPos >= mBoxes.size() )
          return nullptr;
        const auto &b = mBoxes[mPos++];
        Region r = regionOf( b.second );
        return new RTree::Data( 0, nullptr, r, b.first );
      }
      bool hasNext() override { return mPos < mBoxes.size(); }
      uint32_t size() override { return static_cast<uint32_t>( mBoxes.size() ); }
      void rewind() override { mPos = 0; }

    private:
      const std::vector<std::pair<OrvFeatureId, OrvRectangle>> &mBoxes;
      size_t mPos = 0;
  };

  bool nearer( const OrvPointLocator::Match &a, const OrvPointLocator::Match &b )
  {
    if ( a.distance() != b.distance() )
      return a.distance() < b.distance();
    if ( a.featureId() != b.featureId() )
      return a.featureId() < b.featureId();
    return a.vertexIndex() < b.vertexIndex();
  }
}

namespace
{
  /**
   * A vertex or edge found within the tolerance, with all a match of it
   * needs: its distance, feature, vertex (an edge's first), the point found
   * and, for an edge, its two ends.
   */
  struct Candidate
  {
    Candidate() = default;
    Candidate( const Cached &c, OrvFeatureId f, int i, double d2, double px, double py )
      : distance( std::sqrt( d2 ) ), fid( f ), vertex( i ), x( px ), y( py )
    {
      if ( 2 * i + 3 < c.xy.size() )
        std::copy( c.xy.constData() + 2 * i, c.xy.constData() + 2 * i + 4, ends );
    }
    double distance = 0;
    OrvFeatureId fid = 0;
    int vertex = 0;
    double x = 0, y = 0;
    double ends[4] = { 0, 0, 0, 0 };
  };

  //! The order of matches: nearer first, then the lower feature id, then the lower vertex.
  bool before( const Candidate &a, const Candidate &b )
  {
    if ( a.distance != b.distance )
      return a.distance < b.distance;
    if ( a.fid != b.fid )
      return a.fid < b.fid;
    return a.vertex < b.vertex;
  }

  OrvPointLocator::Match candidateMatch( OrvPointLocator::Type kind, OrvVectorLayer *layer, const Candidate &c )
  {
    if ( kind != OrvPointLocator::Edge )
      return OrvPointLocator::Match( kind, layer, c.fid, c.distance, OrvPoint( c.x, c.y ), c.vertex );
    const OrvPoint ends[2] = { OrvPoint( c.ends[0], c.ends[1] ), OrvPoint( c.ends[2], c.ends[3] ) };
    return OrvPointLocator::Match( kind, layer, c.fid, c.distance, OrvPoint( c.x, c.y ), c.vertex, ends );
  }
}

namespace
{
  //! Squared distance from (px, py) to the box \a r (0 inside it).
  double sqrDistToBox( double px, double py, const Region &r )
  {
    const double dx = std::max( { r.m_pLow[0] - px, 0.0, px - r.m_pHigh[0] } );
    const double dy = std::max( { r.m_pLow[1] - py, 0.0, py - r.m_pHigh[1] } );
    return dx * dx + dy * dy;
  }

  /**
   * Walks the tree best first: nodes and features come off one queue in
   * the order of their boxes' distance from the point, so the features
   * reach the visitor nearest box first, and the walk ends as soon as the
   * visitor has what it needs (it answers false) or nothing nearer than
   * the limit is left.
   */
  template<typename Visit>
  class NearestFirst : public IQueryStrategy
  {
    public:
      NearestFirst( double px, double py, double limit2, Visit &visit )
        : mX( px ), mY( py ), mLimit2( limit2 ), mVisit( visit ) {}

      void getNextEntry( const IEntry &entry, id_type &next, bool &fetch ) override
      {
        const INode &node = static_cast<const INode &>( entry );
        const bool leaf = node.isLeaf();
        for ( uint32_t i = 0; i < node.getChildrenCount(); ++i )
        {
          IShape *shape = nullptr;
          node.getChildShape( i, &shape );
          Region box;
          shape->getMBR( box );
          delete shape;
          const double d2 = sqrDistToBox( mX, mY, box );
          if ( d2 <= mLimit2 )
            mQueue.push( Entry{ d2, node.getChildIdentifier( i ), leaf } );
        }
        fetch = false;
        while ( !mQueue.empty() )
        {
          const Entry e = mQueue.top();
          mQueue.pop();
          if ( !e.feature )
          {
            next = e.id;
            fetch = true;
            return;
          }
          if ( !mVisit( e.id, e.d2 ) )
            return;
        }
      }

    private:
      struct Entry
      {
        double d2;
        id_type id;
        bool feature;
        // Nearest first; among equal distances features before nodes, lower ids first.
        bool operator<( const Entry &o ) const
        {
          if ( d2 != o.d2 )
            return d2 > o.d2;
          if ( feature != o.feature )
            return !feature;
          return id > o.id;
        }
      };
      double mX, mY, mLimit2;
      Visit &mVisit;
      std::priority_queue<Entry> mQueue;
  };
}

namespace
{
  //! Hands \a visit( d2, i, x, y ) each vertex of \a c within sqrt( \a tol2 ) of (px, py): its squared distance, number and place.
  template<typename Visit>
  void vertexCandidates( const Cached &c, double px, double py, double tol2, Visit &&visit )
  {
    const double *xy = c.xy.constData();
    const int n = c.xy.size() / 2;
    for ( int i = 0; i < n; ++i )
    {
      const double dx = xy[2 * i] - px, dy = xy[2 * i + 1] - py;
      const double d2 = dx * dx + dy * dy;
      if ( d2 <= tol2 )
        visit( d2, i, xy[2 * i], xy[2 * i + 1] );
    }
  }

  //! Hands \a visit( d2, i, x, y ) each edge of \a c within sqrt( \a tol2 ) of (px, py): its squared distance, first vertex and nearest point.
  template<typename Visit>
  void edgeCandidates( const Cached &c, double px, double py, double tol2, Visit &&visit )
  {
    const double *xy = c.xy.constData();
    for ( const Run &run : c.runs )
    {
      for ( int i = run.begin; i + 1 < run.end; ++i )
      {
        double nx, ny;
        const double d2 = sqrDistToSegment( px, py, xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3], nx, ny );
        if ( d2 <= tol2 )
          visit( d2, i, nx, ny );
      }
    }
  }
}

//! The R-tree and the geometries it indexes.
class OrvPointLocatorIndex
{
  public:
    OrvPointLocatorIndex()
    {
      mStorage.reset( StorageManager::createNewMemoryStorageManager() );
    }

    ~OrvPointLocatorIndex()
    {
      // The tree writes to its storage when it goes: tree first.
      mTree.reset();
      mStorage.reset();
    }

    void load( const std::vector<std::pair<OrvFeatureId, OrvRectangle>> &boxes )
    {
      id_type indexId;
      if ( boxes.empty() )
      {
        mTree.reset( RTree::createNewRTree( *mStorage, kFillFactor, kIndexCapacity, kLeafCapacity, 2, RTree::RV_RSTAR, indexId ) );
        return;
      }
      BoxStream stream( boxes );
      mTree.reset( RTree::createAndBulkLoadNewRTree( RTree::BLM_STR, stream, *mStorage, kFillFactor, kIndexCapacity, kLeafCapacity, 2,
                                                     RTree::RV_RSTAR, indexId ) );
    }

    void insert( OrvFeatureId fid, Cached &&c )
    {
      mTree->insertData( 0, nullptr, regionOf( c.box ), fid );
      keep( fid, std::move( c ) );
    }

    //! Keeps the geometry of a feature the tree holds or is about to be loaded with.
    void keep( OrvFeatureId fid, Cached &&c )
    {
      mEdges += c.edges;
      mGeoms.insert( fid, std::move( c ) );
    }

    void remove( OrvFeatureId fid )
    {
      auto it = mGeoms.find( fid );
      if ( it == mGeoms.end() )
        return;
      mTree->deleteData( regionOf( it->box ), fid );
      mEdges -= it->edges;
      mGeoms.erase( it );
    }

    //! Whether any geometry has an edge (a layer of points has none to look for).
    bool hasEdges() const { return mEdges > 0; }

    //! The features whose boxes meet \a r.
    void candidates( const OrvRectangle &r, std::vector<OrvFeatureId> &ids ) const
    {
      ids.clear();
      if ( !finiteBox( r ) )
        return;
      FidCollector visitor( ids );
      mTree->intersectsWithQuery( regionOf( r ), visitor );
    }

    /**
     * Hands \a visit( fid, boxDistance2 ) the features whose boxes lie
     * within sqrt( \a limit2 ) of (px, py), nearest box first, until it
     * answers false.
     */
    template<typename Visit>
    void nearestFirst( double px, double py, double limit2, Visit visit ) const
    {
      NearestFirst<Visit> walk( px, py, limit2, visit );
      mTree->queryStrategy( walk );
    }

    QHash<OrvFeatureId, Cached> mGeoms;

  private:
    qint64 mEdges = 0;
    std::unique_ptr<IStorageManager> mStorage;
    std::unique_ptr<ISpatialIndex> mTree;
};

namespace
{
  //! Flattens the vertices of \a geom into \a c, in vertex number order.
  void flatten( Cached &c )
  {
    const OrvAbstractGeometryV2 *g = c.geom.constGet();
    if ( !g )
      return;
    OrvVertexId id;
    OrvPointV2 p;
    int lastPart = -1, lastRing = -1;
    int n = 0;
    while ( g->nextVertex( id, p ) )
    {
      if ( id.part != lastPart || id.ring != lastRing || c.runs.isEmpty() )
      {
        if ( !c.runs.isEmpty() )
          c.runs.last().end = n;
        c.runs.append( Run{ n, n } );
        lastPart = id.part;
        lastRing = id.ring;
      }
      c.xy << p.x() << p.y();
      ++n;
    }
    if ( !c.runs.isEmpty() )
      c.runs.last().end = n;
    for ( const Run &run : qAsConst( c.runs ) )
      c.edges += std::max( 0, run.end - run.begin - 1 );
  }
}

OrvPointLocator::Match::Match( Type t, OrvVectorLayer *vl, OrvFeatureId fid, double dist, const OrvPoint &pt, int vertexIndex,
                               const OrvPoint *edgePoints )
  : mType( t )
  , mDist( dist )
  , mPoint( pt )
  , mLayer( vl )
  , mFid( fid )
  , mVertexIndex( vertexIndex )
{
  if ( edgePoints )
  {
    mEdgePoints[0] = edgePoints[0];
    mEdgePoints[1] = edgePoints[1];
  }
}

OrvPointLocator::OrvPointLocator( OrvVectorLayer *layer, const OrvCoordinateReferenceSystem *destCRS, const OrvRectangle *extent,
                                  QObject *parent )
  : QObject( parent )
  , mLayer( layer )
{
  if ( destCRS && destCRS->isValid() )
    mDestCRS = *destCRS;
  if ( extent )
    mExtent.reset( new OrvRectangle( *extent ) );
  if ( layer )
  {
    connect( layer, &OrvVectorLayer::featureAdded, this, &OrvPointLocator::onFeatureAdded );
    connect( layer, &OrvVectorLayer::featureDeleted, this, &OrvPointLocator::onFeatureDeleted );
    connect( layer, &OrvVectorLayer::geometryChanged, this, &OrvPointLocator::onGeometryChanged );
    connect( layer, &OrvMapLayer::dataChanged, this, &OrvPointLocator::onLayerReset );
    connect( layer, &OrvMapLayer::layerCrsChanged, this, &OrvPointLocator::onLayerReset );
    connect( layer, &OrvVectorLayer::editingStopped, this, &OrvPointLocator::onLayerReset );
    connect( layer, &QObject::destroyed, this, &OrvPointLocator::onLayerReset );
  }
}

OrvPointLocator::~OrvPointLocator()
{
  QMutexLocker lock( &mMutex );
  destroyIndexLocked();
}

const OrvCoordinateReferenceSystem *OrvPointLocator::destCRS() const
{
  return mDestCRS.isValid() ? &mDestCRS : nullptr;
}

void OrvPointLocator::setExtent( const OrvRectangle *extent )
{
  QMutexLocker lock( &mMutex );
  mExtent.reset( extent ? new OrvRectangle( *extent ) : nullptr );
  destroyIndexLocked();
}

bool OrvPointLocator::init( int maxFeaturesToIndex )
{
  QMutexLocker lock( &mMutex );
  if ( mIndex )
    return true;
  return rebuildIndexLocked( maxFeaturesToIndex );
}

bool OrvPointLocator::hasIndex() const
{
  QMutexLocker lock( &mMutex );
  return static_cast<bool>( mIndex );
}

bool OrvPointLocator::rebuildIndex( int maxFeaturesToIndex )
{
  QMutexLocker lock( &mMutex );
  return rebuildIndexLocked( maxFeaturesToIndex );
}

void OrvPointLocator::destroyIndex()
{
  QMutexLocker lock( &mMutex );
  destroyIndexLocked();
}

void OrvPointLocator::destroyIndexLocked()
{
  mIndex.reset();
}

int OrvPointLocator::cachedGeometryCount() const
{
  QMutexLocker lock( &mMutex );
  return mIndex ? mIndex->mGeoms.size() : 0;
}

bool OrvPointLocator::ensureIndex()
{
  if ( mIndex )
    return true;
  return rebuildIndexLocked( -1 );
}

bool OrvPointLocator::prepareGeometry( const OrvGeometry &source, OrvGeometry &out ) const
{
  if ( source.isEmpty() )
    return false;
  out = source;
  if ( mTransform )
  {
    try
    {
      if ( out.transform( *mTransform ) != 0 )
        return false;
    }
    catch ( ... )
    {
      // A geometry outside the area of the destination CRS cannot be found.
      return false;
    }
  }
  return !out.isEmpty();
}

bool OrvPointLocator::rebuildIndexLocked( int maxFeaturesToIndex )
{
  destroyIndexLocked();
  OrvVectorLayer *layer = mLayer.data();
  if ( !layer || !layer->isValid() || !layer->hasGeometryType() )
    return false;

  mTransform.reset();
  const OrvCoordinateReferenceSystem layerCrs = layer->crs();
  if ( mDestCRS.isValid() && layerCrs.isValid() && !( layerCrs == mDestCRS ) )
    mTransform.reset( new OrvCoordinateTransform( layerCrs, mDestCRS ) );

  OrvFeatureRequest request;
  request.setSubsetOfAttributes( OrvAttributeList() );
  if ( mExtent )
  {
    OrvRectangle layerRect = *mExtent;
    if ( mTransform )
    {
      try
      {
        layerRect = mTransform->transformBoundingBox( *mExtent, OrvCoordinateTransform::ReverseTransform );
      }
      catch ( ... )
      {
        // Reading everything and keeping what meets the extent is slower but right.
        layerRect = OrvRectangle();
      }
    }
    if ( !layerRect.isNull() )
      request.setFilterRect( layerRect );
  }

  std::unique_ptr<OrvPointLocatorIndex> index( new OrvPointLocatorIndex );
  std::vector<std::pair<OrvFeatureId, OrvRectangle>> boxes;
  OrvFeatureIterator it = layer->getFeatures( request );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const OrvGeometry *g = f.constGeometry();
    if ( !g )
      continue;
    Cached c;
    if ( !prepareGeometry( *g, c.geom ) )
      continue;
    c.box = c.geom.boundingBox();
    if ( !finiteBox( c.box ) )
      continue;
    if ( mExtent && !c.box.intersects( *mExtent ) )
      continue;
    if ( maxFeaturesToIndex >= 0 && static_cast<int>( boxes.size() ) >= maxFeaturesToIndex )
      return false;
    c.polygonal = c.geom.type() == Orvo::Polygon;
    flatten( c );
    boxes.emplace_back( f.id(), c.box );
    index->keep( f.id(), std::move( c ) );
  }
  // An index of part of the layer would miss what it lacks for the whole (the message log has the error).
  if ( !it.readError().isEmpty() )
    return false;
  index->load( boxes );
  mIndex = std::move( index );
  return true;
}

void OrvPointLocator::updateFeature( OrvFeatureId fid, const OrvGeometry *geom )
{
  QMutexLocker lock( &mMutex );
  if ( !mIndex )
    return;
  mIndex->remove( fid );
  if ( !geom )
    return;
  Cached c;
  if ( !prepareGeometry( *geom, c.geom ) )
    return;
  c.box = c.geom.boundingBox();
  if ( !finiteBox( c.box ) || ( mExtent && !c.box.intersects( *mExtent ) ) )
    return;
  c.polygonal = c.geom.type() == Orvo::Polygon;
  flatten( c );
  mIndex->insert( fid, std::move( c ) );
}

void OrvPointLocator::onFeatureAdded( OrvFeatureId fid )
{
  {
    QMutexLocker lock( &mMutex );
    if ( !mIndex )
      return;
  }
  OrvVectorLayer *layer = mLayer.data();
  if ( !layer )
    return;
  OrvFeatureRequest request( fid );
  request.setSubsetOfAttributes( OrvAttributeList() );
  OrvFeature f;
  if ( layer->getFeatures( request ).nextFeature( f ) )
    updateFeature( fid, f.constGeometry() );
}

void OrvPointLocator::onFeatureDeleted( OrvFeatureId fid )
{
  QMutexLocker lock( &mMutex );
  if ( mIndex )
    mIndex->remove( fid );
}

void OrvPointLocator::onGeometryChanged( OrvFeatureId fid, const OrvGeometry &geom )
{
  updateFeature( fid, &geom );
}

void OrvPointLocator::onLayerReset()
{
  destroyIndex();
}

OrvPointLocator::MatchList OrvPointLocator::filtered( MatchList candidates, MatchFilter *filter, int maxResults )
{
  std::stable_sort( candidates.begin(), candidates.end(), nearer );
  if ( !filter )
  {
    if ( maxResults > 0 && candidates.size() > maxResults )
      candidates.erase( candidates.begin() + maxResults, candidates.end() );
    return candidates;
  }
  MatchList accepted;
  for ( const Match &m : qAsConst( candidates ) )
  {
    if ( filter->acceptMatch( m ) )
    {
      accepted << m;
      if ( maxResults > 0 && accepted.size() >= maxResults )
        break;
    }
  }
  return accepted;
}

bool OrvPointLocator::searchable( const OrvPoint &point, double tolerance, Type kind )
{
  if ( !( tolerance >= 0 ) || !std::isfinite( point.x() ) || !std::isfinite( point.y() ) || !ensureIndex() )
    return false;
  const OrvRectangle rect( point.x() - tolerance, point.y() - tolerance, point.x() + tolerance, point.y() + tolerance );
  return finiteBox( rect ) && ( kind != Edge || mIndex->hasEdges() );
}

OrvPointLocator::Match OrvPointLocator::nearestVertex( const OrvPoint &point, double tolerance, MatchFilter *filter )
{
  return filter ? nearestAccepted( point, tolerance, filter, Vertex ) : nearest( point, tolerance, Vertex );
}

OrvPointLocator::Match OrvPointLocator::nearestEdge( const OrvPoint &point, double tolerance, MatchFilter *filter )
{
  return filter ? nearestAccepted( point, tolerance, filter, Edge ) : nearest( point, tolerance, Edge );
}

OrvPointLocator::Match OrvPointLocator::nearest( const OrvPoint &point, double tolerance, Type kind )
{
  QMutexLocker lock( &mMutex );
  if ( !searchable( point, tolerance, kind ) )
    return Match();
  const double tol2 = tolerance * tolerance;
  const double px = point.x(), py = point.y();
  double best = std::numeric_limits<double>::infinity();
  Candidate bestCandidate;
  bool any = false;
  // A feature whose box is farther than the best candidate so far holds no
  // nearer one: the walk stops there.
  mIndex->nearestFirst( px, py, tol2, [&]( OrvFeatureId fid, double box2 ) {
    if ( box2 > best )
      return false;
    const auto found = mIndex->mGeoms.constFind( fid );
    if ( found == mIndex->mGeoms.constEnd() )
      return true;
    const auto offer = [&]( double d2, int i, double x, double y ) {
      if ( d2 > best )
        return;
      const Candidate c( *found, fid, i, d2, x, y );
      if ( !any || before( c, bestCandidate ) )
      {
        best = d2;
        bestCandidate = c;
        any = true;
      }
    };
    if ( kind == Edge )
      edgeCandidates( *found, px, py, tol2, offer );
    else
      vertexCandidates( *found, px, py, tol2, offer );
    return true;
  } );
  return any ? candidateMatch( kind, mLayer.data(), bestCandidate ) : Match();
}

OrvPointLocator::Match OrvPointLocator::nearestAccepted( const OrvPoint &point, double tolerance, MatchFilter *filter, Type kind )
{
  // The filter is asked outside the lock (it may query the locator or edit
  // the layer), so the walk goes in rounds: each takes the candidates past
  // those offered already, nearest first, until it holds a batch of them
  // that no feature left unvisited can come before; the filter is offered
  // those in order, and the next round (a batch four times larger) starts
  // after the last one refused. A query thus costs the candidates up to the
  // first one accepted, not all those within the tolerance.
  const double px = point.x(), py = point.y();
  const double tol2 = tolerance * tolerance;
  bool resumed = false;
  Candidate last;
  size_t batch = 4;
  for ( ;; )
  {
    std::vector<Candidate> pool;
    bool complete = true;
    double bound = std::numeric_limits<double>::infinity();
    QPointer<OrvVectorLayer> layer;
    {
      QMutexLocker lock( &mMutex );
      if ( !searchable( point, tolerance, kind ) )
        return Match();
      layer = mLayer;
      std::priority_queue<double> nearest;  // the batch's nearest distances, the farthest on top
      mIndex->nearestFirst( px, py, tol2, [&]( OrvFeatureId fid, double box2 ) {
        if ( nearest.size() >= batch && std::sqrt( box2 ) > nearest.top() )
        {
          complete = false;
          bound = std::sqrt( box2 );
          return false;
        }
        const auto found = mIndex->mGeoms.constFind( fid );
        if ( found == mIndex->mGeoms.constEnd() )
          return true;
        auto take = [&]( double d2, int i, double x, double y ) {
          const Candidate c( *found, fid, i, d2, x, y );
          if ( resumed && !before( last, c ) )
            return;
          pool.push_back( c );
          nearest.push( c.distance );
          if ( nearest.size() > batch )
            nearest.pop();
        };
        if ( kind == Edge )
          edgeCandidates( *found, px, py, tol2, take );
        else
          vertexCandidates( *found, px, py, tol2, take );
        return true;
      } );
    }
    // Those nearer than the first box left unvisited are all there are.
    const auto settled = std::partition( pool.begin(), pool.end(), [bound]( const Candidate & c ) { return c.distance < bound; } );
    std::sort( pool.begin(), settled, before );
    for ( auto c = pool.begin(); c != settled; ++c )
    {
      const Match m = candidateMatch( kind, layer.data(), *c );
      if ( filter->acceptMatch( m ) )
        return m;
    }
    if ( complete || settled == pool.begin() )
      return Match();
    last = *( settled - 1 );
    resumed = true;
    batch *= 4;
  }
}

OrvPointLocator::MatchList OrvPointLocator::edgesInRect( const OrvRectangle &rect, MatchFilter *filter )
{
  OrvRectangle area( rect );
  area.normalize();
  return edgesInArea( area, area.center(), filter );
}

OrvPointLocator::MatchList OrvPointLocator::edgesInRect( const OrvPoint &point, double tolerance, MatchFilter *filter )
{
  if ( !( tolerance >= 0 ) )
    return MatchList();
  const OrvRectangle area( point.x() - tolerance, point.y() - tolerance, point.x() + tolerance, point.y() + tolerance );
  return edgesInArea( area, point, filter );
}

OrvPointLocator::MatchList OrvPointLocator::edgesInArea( const OrvRectangle &area, const OrvPoint &from, MatchFilter *filter )
{
  MatchList candidates;
  {
    QMutexLocker lock( &mMutex );
    if ( !finiteBox( area ) || !ensureIndex() )
      return MatchList();
    std::vector<OrvFeatureId> ids;
    mIndex->candidates( area, ids );
    for ( OrvFeatureId fid : ids )
    {
      const Cached &c = mIndex->mGeoms[fid];
      const double *xy = c.xy.constData();
      for ( const Run &run : c.runs )
      {
        for ( int i = run.begin; i + 1 < run.end; ++i )
        {
          if ( !segmentMeetsRect( xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3], area ) )
            continue;
          double nx, ny;
          const double d2 = sqrDistToSegment( from.x(), from.y(), xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3], nx, ny );
          const OrvPoint ends[2] = { OrvPoint( xy[2 * i], xy[2 * i + 1] ), OrvPoint( xy[2 * i + 2], xy[2 * i + 3] ) };
          candidates << Match( Edge, mLayer.data(), fid, std::sqrt( d2 ), OrvPoint( nx, ny ), i, ends );
        }
      }
    }
  }
  return filtered( candidates, filter, -1 );
}

OrvPointLocator::MatchList OrvPointLocator::pointInPolygon( const OrvPoint &point )
{
  MatchList found;
  QMutexLocker lock( &mMutex );
  if ( !std::isfinite( point.x() ) || !std::isfinite( point.y() ) || !ensureIndex() )
    return found;
  std::vector<OrvFeatureId> ids;
  mIndex->candidates( OrvRectangle( point.x(), point.y(), point.x(), point.y() ), ids );
  std::sort( ids.begin(), ids.end() );
  // A point on a polygon's boundary (an edge, a corner, a hole's ring) is in it.
  const OrvGeometry pointGeometry = OrvGeometry::fromPoint( point );
  for ( OrvFeatureId fid : ids )
  {
    const Cached &c = mIndex->mGeoms[fid];
    if ( c.polygonal && c.geom.intersects( &pointGeometry ) )
      found << Match( Area, mLayer.data(), fid, 0, point );
  }
  return found;
}
