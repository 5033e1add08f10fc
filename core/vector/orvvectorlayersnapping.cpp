// Snapping of points to the features of a vector layer.

#include <algorithm>
#include <cmath>

#include "vector/orvvectorlayer.h"

namespace
{
  enum SnapTo
  {
    ToVertex = 0,
    ToSegment = 1,
    ToVertexAndSegment = 2,
  };

  // Adds at most two results for one feature, keyed by true distance so that the map's first key
  // is the nearest hit. Distances are compared squared and the limit is inclusive: with tolerance
  // 5, a vertex offset by (3, 4) has d2 25 and is kept under key 5.
  void snapToGeometry( OrvVectorLayer *layer, const OrvPoint &point, OrvFeatureId fid, const OrvGeometry &geom, double tolerance,
                       QMultiMap<double, OrvSnappingResult> &results, int snapTo )
  {
    const double tol2 = tolerance * tolerance;
    bool haveVertex = false;
    OrvPoint vertex;
    if ( snapTo == ToVertex || snapTo == ToVertexAndSegment )
    {
      int at = -1, before = -1, after = -1;
      double d2 = -1;
      vertex = geom.closestVertex( point, at, before, after, d2 );
      // The index stays -1 when the geometry yields no vertex, so it is tested before the
      // distance, which would be -1 and pass as within tolerance.
      if ( at >= 0 && d2 <= tol2 )
      {
        OrvSnappingResult r;
        r.snappedVertex = vertex;
        r.snappedVertexNr = at;
        r.beforeVertexNr = before;
        if ( before >= 0 )
          r.beforeVertex = geom.vertexAt( before );
        r.afterVertexNr = after;
        if ( after >= 0 )
          r.afterVertex = geom.vertexAt( after );
        r.snappedAtGeometry = fid;
        r.layer = layer;
        results.insert( std::sqrt( d2 ), r );
        haveVertex = true;
      }
    }
    if ( snapTo == ToSegment || snapTo == ToVertexAndSegment )
    {
      OrvPoint onSegment;
      int after = -1;
      // Here after is the vertex that ends the nearest segment; it must be above 0, since after -
      // 1 is read as the segment's start.
      const double d2 = geom.closestSegmentWithContext( point, onSegment, after, nullptr, 0 );
      // A segment position at the vertex already found adds nothing.
      if ( after > 0 && d2 >= 0 && d2 <= tol2 && !( haveVertex && onSegment == vertex ) )
      {
        OrvSnappingResult r;
        r.snappedVertex = onSegment;
        // A number of -1 marks a position between vertices; insertSegmentVerticesForSnap() picks
        // its results by this mark.
        r.snappedVertexNr = -1;
        r.beforeVertexNr = after - 1;
        r.beforeVertex = geom.vertexAt( after - 1 );
        r.afterVertexNr = after;
        r.afterVertex = geom.vertexAt( after );
        r.snappedAtGeometry = fid;
        r.layer = layer;
        results.insert( std::sqrt( d2 ), r );
      }
    }
  }
}

// Returns 0 when the search ran, even if it found nothing, 1 when the layer is invalid or has no
// geometry, and 2 for bad arguments. Hits are added to snappingResults without clearing it, so one
// map can gather several calls.
int OrvVectorLayer::snapWithContext( const OrvPoint &startPoint, double snappingTolerance, QMultiMap<double, OrvSnappingResult> &snappingResults,
                                     int snap_to )
{
  if ( !isValid() || !hasGeometryType() )
    return 1;
  // Written as a negated comparison so that a NaN tolerance is refused along with negative ones;
  // zero is allowed and asks for an exact hit.
  if ( !( snappingTolerance >= 0 ) || !std::isfinite( snappingTolerance ) || !std::isfinite( startPoint.x() ) || !std::isfinite( startPoint.y() ) )
    return 2;
  if ( snap_to != ToVertex && snap_to != ToSegment && snap_to != ToVertexAndSegment )
    return 2;
  // The square only preselects features. With tolerance 10, a vertex offset by (9, 9) lies inside
  // it, but its squared distance of 162 exceeds 100 and snapToGeometry() drops it.
  const OrvRectangle rect( startPoint.x() - snappingTolerance, startPoint.y() - snappingTolerance, startPoint.x() + snappingTolerance,
                           startPoint.y() + snappingTolerance );
  OrvFeatureIterator it = getFeatures( OrvFeatureRequest().setFilterRect( rect ).setSubsetOfAttributes( OrvAttributeList() ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const OrvGeometry *g = f.constGeometry();
    if ( g && !g->isEmpty() )
      snapToGeometry( this, startPoint, f.id(), *g, snappingTolerance, snappingResults, snap_to );
  }
  return 0;
}

// Snaps to vertices only; on false the point keeps its value.
bool OrvVectorLayer::snapPoint( OrvPoint &point, double tolerance )
{
  QMultiMap<double, OrvSnappingResult> results;
  if ( snapWithContext( point, tolerance, results, ToVertex ) != 0 || results.isEmpty() )
    return false;
  // The nearest one; of several at one distance, the first found.
  const QList<OrvSnappingResult> nearest = results.values( results.firstKey() );
  // QMultiMap lists the values of one key from the latest inserted to the earliest, so the last
  // one is the first found.
  point = nearest.last().snappedVertex;
  return true;
}

// Turns segment hits into real vertices. Returns 1 when any insertion failed, though the remaining
// ones are still tried, and 0 otherwise, also when there was nothing to insert.
int OrvVectorLayer::insertSegmentVerticesForSnap( const QList<OrvSnappingResult> &snapResults )
{
  QList<OrvSnappingResult> inserts;
  for ( const OrvSnappingResult &r : snapResults )
  {
    // Vertex hits need no new vertex; a result that names no layer is taken as belonging to this
    // one.
    if ( r.snappedVertexNr == -1 && ( !r.layer || r.layer == this ) )
      inserts << r;
  }
  // Later segments of a feature first, so that an insertion does not move
  // the vertex numbers of the segments still to come; on one segment the
  // position farthest from its start first, so that each nearer one goes
  // in before it.
  std::stable_sort( inserts.begin(), inserts.end(), []( const OrvSnappingResult &a, const OrvSnappingResult &b ) {
    if ( a.snappedAtGeometry != b.snappedAtGeometry )
      return a.snappedAtGeometry < b.snappedAtGeometry;
    if ( a.afterVertexNr != b.afterVertexNr )
      return a.afterVertexNr > b.afterVertexNr;
    // For hits 2 and 8 units along the segment ending at vertex 3, the one at 8 goes in at 3
    // first, then the one at 2 also at 3, which leaves them in order along the line.
    return a.beforeVertex.sqrDist( a.snappedVertex ) > b.beforeVertex.sqrDist( b.snappedVertex );
  } );
  int result = 0;
  for ( int i = 0; i < inserts.size(); ++i )
  {
    const OrvSnappingResult &r = inserts.at( i );
    // Equal positions on one segment tie in the sort and end up side by side, so looking at the
    // previous entry is enough to avoid a doubled vertex.
    if ( i > 0 && inserts.at( i - 1 ).snappedAtGeometry == r.snappedAtGeometry && inserts.at( i - 1 ).afterVertexNr == r.afterVertexNr
         && inserts.at( i - 1 ).snappedVertex == r.snappedVertex )
      continue;
    if ( !insertVertex( r.snappedVertex.x(), r.snappedVertex.y(), r.snappedAtGeometry, r.afterVertexNr ) )
      result = 1;
  }
  return result;
}
