/*
 * Finds the shortest route between two points along the lines and polygon rings of a set of vector
 * layers. The first query after a change reads the layers, brings geometries into one CRS, splits
 * the lines where they meet and turns the pieces into a graph; later queries reuse it until a
 * setter or a layer signal drops it. A search joins its two points to that shared graph by
 * splitting edges, runs Dijkstra, copies out the coordinates and then takes the splits back. The
 * graph is therefore altered while a search runs, and nothing here locks it, so calls on one
 * tracer must not overlap.
 */
#include "editing/orvtracer.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "geometry/orvabstractgeometryv2.h"
#include "crs/orvcoordinatetransform.h"
#include "feature/orvfeature.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvgeos.h"
#include "geometry/orvpointv2.h"
#include "vector/orvvectorlayer.h"
#include "geometry/orvvertexid.h"

typedef QVector<OrvPoint> Line;

/**
 * The graph of the noded lines: nodes at the ends of the lines, an edge per
 * line. A search may join its two points to the graph by splitting edges;
 * reset() takes those changes back.
 */
class OrvTracerGraph
{
  public:
    struct Edge
    {
      int v1;
      int v2;
      // Holds both end points, so an edge has at least two coordinates.
      Line coords;  // from v1 to v2
      // Length of coords, hence not negative, which Dijkstra relies on.
      double weight;
    };

    // Node numbers index both nodes and adjacency, and edge numbers index both edges and inactive,
    // so each pair has to grow and shrink together.
    QVector<OrvPoint> nodes;
    QVector<QVector<int>> adjacency;  // edges at each node
    QVector<Edge> edges;
    // Split edges are flagged instead of removed, because removal would shift the edge numbers
    // stored in adjacency.
    QVector<bool> inactive;           // edges split by a search

    void build( const QList<Line> &lines )
    {
      // Ends become one node only when their coordinates are equal, with no tolerance. Lines that
      // merely come close stay unconnected.
      QHash<QPair<double, double>, int> nodeAt;
      auto nodeFor = [&]( const OrvPoint &p ) {
        const QPair<double, double> key( p.x(), p.y() );
        auto it = nodeAt.constFind( key );
        if ( it != nodeAt.constEnd() )
          return it.value();
        const int id = nodes.size();
        nodes << p;
        adjacency << QVector<int>();
        nodeAt.insert( key, id );
        return id;
      };
      for ( const Line &l : lines )
      {
        if ( l.size() < 2 )
          continue;
        addEdge( nodeFor( l.first() ), nodeFor( l.last() ), l );
      }
      // Everything numbered from these counts upwards is temporary, which is how reset() tells
      // what to drop.
      mBaseNodes = nodes.size();
      mBaseEdges = edges.size();
    }

    void addEdge( int v1, int v2, const Line &coords )
    {
      double w = 0;
      for ( int i = 1; i < coords.size(); ++i )
        w += coords[i - 1].distance( coords[i] );
      edges << Edge{ v1, v2, coords, w };
      inactive << false;
      adjacency[v1] << edges.size() - 1;
      // A closed ring starts and ends at one node, so it is listed there once.
      if ( v2 != v1 )
        adjacency[v2] << edges.size() - 1;
    }

    //! The node at \a pt, or a new node splitting the edge \a pt lies on; -1 when \a pt is off the graph.
    int join( const OrvPoint &pt )
    {
      const double tol2 = OrvTracer::TOLERANCE * OrvTracer::TOLERANCE;
      // Nodes are tried before edges, so a point within TOLERANCE of a junction reuses it and
      // makes no tiny edge. The second point of a search can likewise land on the node made for
      // the first. The lowest-numbered match is returned, not the nearest.
      for ( int i = 0; i < nodes.size(); ++i )
        if ( nodes[i].sqrDist( pt ) <= tol2 )
          return i;
      int bestEdge = -1, bestSeg = -1;
      double best = tol2;
      for ( int e = 0; e < edges.size(); ++e )
      {
        if ( inactive[e] )
          continue;
        const Line &c = edges[e].coords;
        for ( int i = 0; i + 1 < c.size(); ++i )
        {
          OrvPoint near;
          const double d2 = pt.sqrDistToSegment( c[i].x(), c[i].y(), c[i + 1].x(), c[i + 1].y(), near, 0 );
          // Starting from the squared tolerance, this accepts a point exactly at the limit. On a
          // tie the later segment wins, as when a point sits on a vertex shared by two segments.
          if ( d2 <= best )
          {
            best = d2;
            bestEdge = e;
            bestSeg = i;
          }
        }
      }
      if ( bestEdge < 0 )
        return -1;

      // A copy is needed: addEdge() below appends to edges, which may move the storage a reference
      // would point into.
      const Edge e = edges[bestEdge];
      inactive[bestEdge] = true;
      mSplitEdges << bestEdge;
      const int v = nodes.size();
      nodes << pt;
      adjacency << QVector<int>();
      // A point on an inner vertex of the edge takes that vertex's place:
      // neither half repeats it.
      Line first = e.coords.mid( 0, bestSeg + 1 );
      // For coords A, B, C, D and a point on B, the tie picks segment B-C. The first half A, B
      // loses B and becomes A, pt, while the second is pt, C, D. The size checks keep the edge's
      // own end points, so each half has at least two coordinates.
      if ( first.size() > 1 && first.last().sqrDist( pt ) <= tol2 )
        first.removeLast();
      first << pt;
      Line rest = e.coords.mid( bestSeg + 1 );
      if ( rest.size() > 1 && rest.first().sqrDist( pt ) <= tol2 )
        rest.removeFirst();
      Line second;
      second << pt;
      second << rest;
      // The old end nodes gain temporary edges in their adjacency lists, which reset() must find
      // again.
      mTouched << e.v1 << e.v2;
      addEdge( e.v1, v, first );
      addEdge( v, e.v2, second );
      return v;
    }

    //! Takes back the nodes and edges that join() made.
    void reset()
    {
      // Flags are restored before the arrays shrink, because the second join() may have split an
      // edge made by the first, whose number lies beyond the base count.
      for ( int e : qAsConst( mSplitEdges ) )
        inactive[e] = false;
      mSplitEdges.clear();
      for ( int v : qAsConst( mTouched ) )
      {
        // Temporary nodes need no cleaning, as their adjacency lists go with the resize below.
        if ( v >= mBaseNodes )
          continue;
        QVector<int> &adj = adjacency[v];
        adj.erase( std::remove_if( adj.begin(), adj.end(), [this]( int e ) { return e >= mBaseEdges; } ), adj.end() );
      }
      mTouched.clear();
      nodes.resize( mBaseNodes );
      adjacency.resize( mBaseNodes );
      edges.resize( mBaseEdges );
      inactive.resize( mBaseEdges );
    }

    //! Whether \a pt lies on a node or an edge.
    bool contains( const OrvPoint &pt ) const
    {
      // Applies the same tolerance test as join() but leaves the graph unchanged.
      const double tol2 = OrvTracer::TOLERANCE * OrvTracer::TOLERANCE;
      for ( const OrvPoint &n : nodes )
        if ( n.sqrDist( pt ) <= tol2 )
          return true;
      for ( int e = 0; e < edges.size(); ++e )
      {
        if ( inactive[e] )
          continue;
        const Line &c = edges[e].coords;
        for ( int i = 0; i + 1 < c.size(); ++i )
        {
          OrvPoint near;
          if ( pt.sqrDistToSegment( c[i].x(), c[i].y(), c[i + 1].x(), c[i + 1].y(), near, 0 ) <= tol2 )
            return true;
        }
      }
      return false;
    }

    //! The edges of the shortest path from \a from to \a to (Dijkstra); false when \a to cannot be reached.
    bool shortestPath( int from, int to, QList<int> &pathEdges ) const
    {
      const int n = nodes.size();
      std::vector<double> dist( n, std::numeric_limits<double>::infinity() );
      std::vector<int> viaEdge( n, -1 );
      std::vector<bool> done( n, false );
      typedef std::pair<double, int> Item;
      std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
      dist[from] = 0;
      queue.push( Item( 0, from ) );
      while ( !queue.empty() )
      {
        const Item top = queue.top();
        queue.pop();
        const int v = top.second;
        // A node is queued again whenever a shorter way to it turns up, so outdated entries
        // surface later and are skipped here.
        if ( done[v] )
          continue;
        done[v] = true;
        if ( v == to )
          break;
        for ( int e : adjacency[v] )
        {
          if ( inactive[e] )
            continue;
          const Edge &edge = edges[e];
          // The far end of the edge, which can be walked in either direction. For a closed ring
          // this is v itself, and the distance test below rejects it.
          const int w = edge.v1 == v ? edge.v2 : edge.v1;
          const double d = dist[v] + edge.weight;
          if ( d < dist[w] )
          {
            dist[w] = d;
            viaEdge[w] = e;
            queue.push( Item( d, w ) );
          }
        }
      }
      if ( !done[to] )
        return false;
      pathEdges.clear();
      // Walks back from the target over the edge each node was reached by; prepending leaves the
      // edges in travel order. When both ends are the same node the list stays empty and the call
      // still succeeds.
      for ( int v = to; v != from; )
      {
        const int e = viaEdge[v];
        pathEdges.prepend( e );
        v = edges[e].v1 == v ? edges[e].v2 : edges[e].v1;
      }
      return true;
    }

  private:
    int mBaseNodes = 0;
    int mBaseEdges = 0;
    QList<int> mSplitEdges;
    QList<int> mTouched;
};

namespace
{
  //! The lines of a geometry: its line strings, or the rings of its polygons.
  void appendLines( const OrvGeometry &geom, QList<Line> &lines )
  {
    const OrvAbstractGeometryV2 *g = geom.constGet();
    if ( !g )
      return;
    OrvVertexId id;
    OrvPointV2 p;
    int lastPart = -1, lastRing = -1;
    Line current;
    while ( g->nextVertex( id, p ) )
    {
      // A new part or ring starts a new line; otherwise a false segment would link the end of one
      // ring to the start of the next.
      if ( id.part != lastPart || id.ring != lastRing )
      {
        if ( current.size() > 1 )
          lines << current;
        current.clear();
        lastPart = id.part;
        lastRing = id.ring;
      }
      const OrvPoint pt( p.x(), p.y() );
      // Repeated points are dropped, so a line whose points all coincide shrinks to one point and
      // is not added.
      if ( current.isEmpty() || !( current.last() == pt ) )
        current << pt;
    }
    if ( current.size() > 1 )
      lines << current;
  }

  //! The lines split wherever they cross or touch, through GEOS; false when GEOS cannot node them.
  bool nodeLines( const QList<Line> &lines, QList<Line> &noded )
  {
    GEOSContextHandle_t h = OrvGeos::context();
    std::vector<GEOSGeometry *> parts;
    parts.reserve( lines.size() );
    bool ok = true;
    for ( const Line &l : lines )
    {
      GEOSCoordSequence *seq = GEOSCoordSeq_create_r( h, l.size(), 2 );
      if ( !seq )
      {
        ok = false;
        break;
      }
      for ( int i = 0; i < l.size(); ++i )
      {
        GEOSCoordSeq_setX_r( h, seq, i, l[i].x() );
        GEOSCoordSeq_setY_r( h, seq, i, l[i].y() );
      }
      GEOSGeometry *ls = GEOSGeom_createLineString_r( h, seq );
      if ( !ls )
      {
        ok = false;
        break;
      }
      // Until the collection below is made, these geometries belong to this function and must be
      // destroyed on an early exit.
      parts.push_back( ls );
    }
    if ( !ok )
    {
      for ( GEOSGeometry *g : parts )
        GEOSGeom_destroy_r( h, g );
      return false;
    }
    OrvGeos::GeomPtr all( GEOSGeom_createCollection_r( h, GEOS_MULTILINESTRING, parts.data(), static_cast<unsigned int>( parts.size() ) ) );
    if ( !all )
    {
      for ( GEOSGeometry *g : parts )
        GEOSGeom_destroy_r( h, g );
      return false;
    }
    // The union of a set of lines splits them at each crossing and merges overlapping stretches.
    // Lines (0,0)-(10,0) and (5,-5)-(5,5) become four lines meeting at (5,0), and a border shared
    // by two polygons becomes one edge.
    OrvGeos::GeomPtr result( GEOSUnaryUnion_r( h, all.get() ) );
    if ( !result )
      return false;
    const int n = GEOSGetNumGeometries_r( h, result.get() );
    for ( int i = 0; i < n; ++i )
    {
      // Still owned by result, so its coordinates are copied out and it is not destroyed here.
      const GEOSGeometry *part = GEOSGetGeometryN_r( h, result.get(), i );
      if ( GEOSGeomTypeId_r( h, part ) != GEOS_LINESTRING )
        continue;
      const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r( h, part );
      unsigned int size = 0;
      if ( !seq || !GEOSCoordSeq_getSize_r( h, seq, &size ) )
        continue;
      Line l;
      l.reserve( size );
      for ( unsigned int j = 0; j < size; ++j )
      {
        double x = 0, y = 0;
        GEOSCoordSeq_getX_r( h, seq, j, &x );
        GEOSCoordSeq_getY_r( h, seq, j, &y );
        l << OrvPoint( x, y );
      }
      if ( l.size() > 1 )
        noded << l;
    }
    return true;
  }
}

OrvTracer::OrvTracer() = default;

OrvTracer::~OrvTracer() = default;

QList<OrvVectorLayer *> OrvTracer::layers() const
{
  QList<OrvVectorLayer *> out;
  for ( const QPointer<OrvVectorLayer> &l : mLayers )
    if ( l )
      out << l.data();
  return out;
}

void OrvTracer::setLayers( const QList<OrvVectorLayer *> &layers )
{
  // Old connections go first, so a layer that is no longer traced cannot drop the graph, and one
  // that stays is not connected twice.
  for ( const QPointer<OrvVectorLayer> &l : qAsConst( mLayers ) )
    if ( l )
      disconnect( l.data(), nullptr, this, nullptr );
  mLayers.clear();
  for ( OrvVectorLayer *l : layers )
  {
    if ( !l )
      continue;
    mLayers << QPointer<OrvVectorLayer>( l );
    connect( l, &OrvVectorLayer::featureAdded, this, &OrvTracer::onLayerChanged );
    connect( l, &OrvVectorLayer::featureDeleted, this, &OrvTracer::onLayerChanged );
    connect( l, &OrvVectorLayer::geometryChanged, this, &OrvTracer::onLayerChanged );
    connect( l, &OrvVectorLayer::editingStopped, this, &OrvTracer::onLayerChanged );
    connect( l, &OrvMapLayer::dataChanged, this, &OrvTracer::onLayerChanged );
    connect( l, &OrvMapLayer::layerCrsChanged, this, &OrvTracer::onLayerChanged );
    connect( l, &QObject::destroyed, this, &OrvTracer::onLayerDestroyed );
  }
  invalidateGraph();
}

void OrvTracer::setCrsTransformEnabled( bool enabled )
{
  if ( mCrsTransformEnabled == enabled )
    return;
  mCrsTransformEnabled = enabled;
  invalidateGraph();
}

void OrvTracer::setDestinationCrs( const OrvCoordinateReferenceSystem &crs )
{
  mCRS = crs;
  invalidateGraph();
}

void OrvTracer::setExtent( const OrvRectangle &extent )
{
  if ( mExtent == extent )
    return;
  mExtent = extent;
  invalidateGraph();
}

void OrvTracer::configure()
{
}

void OrvTracer::invalidateGraph()
{
  mGraph.reset();
}

void OrvTracer::onLayerChanged()
{
  invalidateGraph();
}

void OrvTracer::onLayerDestroyed( QObject *layer )
{
  // QPointers are already cleared when QObject emits destroyed, so null entries are removed as
  // well as a pointer match.
  mLayers.erase( std::remove_if( mLayers.begin(), mLayers.end(),
                                 [layer]( const QPointer<OrvVectorLayer> &l ) { return !l || l.data() == layer; } ),
                 mLayers.end() );
  invalidateGraph();
}

bool OrvTracer::init()
{
  // A failed build leaves mGraph null, so the next call reads the layers again.
  if ( mGraph )
    return true;
  configure();
  return buildGraph();
}

bool OrvTracer::buildGraph()
{
  mHasTopologyProblem = false;
  QList<Line> lines;
  int featureCount = 0;
  const bool transform = mCrsTransformEnabled && mCRS.isValid();
  for ( const QPointer<OrvVectorLayer> &lp : qAsConst( mLayers ) )
  {
    OrvVectorLayer *layer = lp.data();
    if ( !layer || !layer->isValid() || !layer->hasGeometryType() )
      continue;
    const Orvo::GeometryType type = layer->geometryType();
    if ( type != Orvo::Line && type != Orvo::Polygon )
      continue;
    std::unique_ptr<OrvCoordinateTransform> ct;
    if ( transform && layer->crs().isValid() && !( layer->crs() == mCRS ) )
      ct.reset( new OrvCoordinateTransform( layer->crs(), mCRS ) );

    OrvFeatureRequest request;
    request.setSubsetOfAttributes( OrvAttributeList() );
    if ( !mExtent.isEmpty() )
    {
      OrvRectangle rect = mExtent;
      if ( ct )
      {
        try
        {
          rect = ct->transformBoundingBox( mExtent, OrvCoordinateTransform::ReverseTransform );
        }
        catch ( ... )
        {
          // If the extent cannot be expressed in the layer's CRS, no filter is set. All features
          // are then read, and the bounding box test after the transform does the limiting.
          rect = OrvRectangle();
        }
      }
      if ( !rect.isNull() )
        request.setFilterRect( rect );
    }

    OrvFeatureIterator it = layer->getFeatures( request );
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      const OrvGeometry *source = f.constGeometry();
      if ( !source || source->isEmpty() )
        continue;
      OrvGeometry g( *source );
      if ( ct )
      {
        try
        {
          if ( g.transform( *ct ) != 0 )
            continue;
        }
        catch ( ... )
        {
          // A feature that cannot be transformed is left out of the graph, and the build goes on.
          continue;
        }
      }
      if ( !mExtent.isEmpty() && !g.boundingBox().intersects( mExtent ) )
        continue;
      // Counts features over all layers together, after the extent test. With a limit of 100 the
      // 101st ends the build; a limit of zero or less means none.
      if ( mMaxFeatureCount > 0 && ++featureCount > mMaxFeatureCount )
        return false;
      // appendLines() only takes vertices, which the graph joins by straight segments, so curves
      // have to be broken up first.
      if ( g.requiresConversionToStraightSegments() )
        g.convertToStraightSegment();
      appendLines( g, lines );
    }
    // A graph of part of a layer would trace paths the whole does not have (the message log has the error).
    if ( !it.readError().isEmpty() )
      return false;
  }

  QList<Line> noded;
  if ( !nodeLines( lines, noded ) )
  {
    // Without noding, lines meet only where they share an end point.
    mHasTopologyProblem = true;
    noded = lines;
  }
  std::unique_ptr<OrvTracerGraph> graph( new OrvTracerGraph );
  graph->build( noded );
  // Stored only once complete, so earlier returns never leave a partial graph behind.
  mGraph = std::move( graph );
  return true;
}

QVector<OrvPoint> OrvTracer::findShortestPath( const OrvPoint &p1, const OrvPoint &p2, PathError *error )
{
  PathError err = ErrNone;
  QVector<OrvPoint> path;
  if ( !init() )
  {
    err = ErrTooManyFeatures;
  }
  else
  {
    OrvTracerGraph &g = *mGraph;
    const int v1 = g.join( p1 );
    // This may split a piece made by the first join; v1 stays valid because nodes are only
    // appended. Without a first point the second is not tried.
    const int v2 = v1 < 0 ? -1 : g.join( p2 );
    QList<int> pathEdges;
    if ( v1 < 0 )
      err = ErrPoint1;
    else if ( v2 < 0 )
      err = ErrPoint2;
    else if ( !g.shortestPath( v1, v2, pathEdges ) )
      err = ErrNoPath;
    else
    {
      // Starts at the node, which may differ from p1 by up to TOLERANCE. If both points join at
      // one node, this is the whole path.
      path << g.nodes[v1];
      int at = v1;
      for ( int e : qAsConst( pathEdges ) )
      {
        const OrvTracerGraph::Edge &edge = g.edges[e];
        Line c = edge.coords;
        // Edges are stored from v1 to v2, so one walked the other way is turned round. At node 5,
        // an edge from 3 to 5 is reversed, its points up to node 3 are added, and the walk
        // continues from 3.
        if ( edge.v1 != at )
          std::reverse( c.begin(), c.end() );
        // Index 0 is skipped because that point is already the last one in the path.
        for ( int i = 1; i < c.size(); ++i )
          path << c[i];
        at = edge.v1 == at ? edge.v2 : edge.v1;
      }
    }
    // Runs whether or not a path was found, since even a failed search may have split an edge. It
    // must follow the copying above, which reads temporary nodes and edges.
    g.reset();
  }
  if ( error )
    *error = err;
  return path;
}

bool OrvTracer::isPointSnapped( const OrvPoint &pt )
{
  if ( !init() )
    return false;
  return mGraph->contains( pt );
}
