/*
 * Searches each configured layer around a map position, brings the hits back to map coordinates
 * and sorts them by distance. The tolerance and the search belong to the layer's coordinates,
 * while exclusion, distance and the snap mode work on map coordinates, so hits of layers in
 * different systems can be compared.
 */
#include "rendering/orvsnapper.h"

#include <QMultiMap>
#include <algorithm>
#include <cmath>

#include "rendering/orvmaprenderer.h"
#include "vector/orvvectorlayer.h"

namespace
{
  //! How near two map positions must be to be the same.
  const double kSamePosition = 1e-8;

  bool samePosition( const OrvPoint &a, const OrvPoint &b )
  {
    // The axes are compared separately, so the positions that count as the same form a small
    // square, not a circle.
    return std::fabs( a.x() - b.x() ) <= kSamePosition && std::fabs( a.y() - b.y() ) <= kSamePosition;
  }
}

OrvSnapper::OrvSnapper( OrvMapRenderer *mapRender )
  : mRenderer( mapRender )
{
  if ( mapRender )
    mMapSettings = mapRender->mapSettings();
}

OrvSnapper::OrvSnapper( const OrvMapSettings &mapSettings )
  : mMapSettings( mapSettings )
{
}

OrvMapSettings OrvSnapper::settings()
{
  // The QPointer turns null when the renderer is destroyed; the copy taken at the last call is
  // then what remains.
  if ( mRenderer )
    mMapSettings = mRenderer->mapSettings();
  return mMapSettings;
}

int OrvSnapper::snapPoint( QPoint startPoint, QList<OrvSnappingResult> &snappingResult, const QList<OrvPoint> &excludePoints )
{
  return snapMapPoint( settings().mapToPixel().toMapCoordinates( startPoint ), snappingResult, excludePoints );
}

int OrvSnapper::snapMapPoint( const OrvPoint &mapCoordPoint, QList<OrvSnappingResult> &snappingResult, const QList<OrvPoint> &excludePoints )
{
  snappingResult.clear();
  const OrvMapSettings ms = settings();
  // A layer that fails sets this to 1 but does not end the search, so results and an error code
  // can come back together.
  int rc = 0;
  QMultiMap<double, OrvSnappingResult> found;
  for ( const SnapLayer &snapLayer : qAsConst( mSnapLayers ) )
  {
    OrvVectorLayer *layer = snapLayer.mLayer;
    if ( !layer )
    {
      rc = 1;
      continue;
    }
    QMultiMap<double, OrvSnappingResult> layerResults;
    try
    {
      const double tolerance = OrvTolerance::toleranceInMapUnits( snapLayer.mTolerance, layer, ms, snapLayer.mUnitType );
      const OrvPoint layerPoint = ms.mapToLayerCoordinates( layer, mapCoordPoint );
      if ( layer->snapWithContext( layerPoint, tolerance, layerResults, snapLayer.mSnapTo ) != 0 )
        rc = 1;
      for ( auto it = layerResults.constBegin(); it != layerResults.constEnd(); ++it )
      {
        OrvSnappingResult r = it.value();
        r.snappedVertex = ms.layerToMapCoordinates( layer, r.snappedVertex );
        // A negative number means there is no neighbour on that side, so there is no position to
        // transform.
        if ( r.beforeVertexNr >= 0 )
          r.beforeVertex = ms.layerToMapCoordinates( layer, r.beforeVertex );
        if ( r.afterVertexNr >= 0 )
          r.afterVertex = ms.layerToMapCoordinates( layer, r.afterVertex );
        bool excluded = false;
        for ( const OrvPoint &p : excludePoints )
          excluded = excluded || samePosition( p, r.snappedVertex );
        if ( !excluded )
          found.insert( r.snappedVertex.distance( mapCoordPoint ), r );
      }
    }
    catch ( ... )
    {
      // The position cannot be taken to the layer's CRS: nothing of it is near.
      rc = 1;
    }
  }
  // The cases below call ordered.first(), which needs at least one result.
  if ( found.isEmpty() )
    return rc;

  // Nearest first; of results at one distance, in the order they were found.
  const QList<double> distances = found.uniqueKeys();
  QList<OrvSnappingResult> ordered;
  for ( double d : distances )
  {
    // QMultiMap gives the values of one key with the latest insertion first; reversing them
    // restores the order of the layers.
    QList<OrvSnappingResult> atDistance = found.values( d );
    std::reverse( atDistance.begin(), atDistance.end() );
    ordered << atDistance;
  }
  switch ( mSnapMode )
  {
    case SnapWithOneResult:
      snappingResult << ordered.first();
      break;
    case SnapWithResultsForSamePosition:
      for ( const OrvSnappingResult &r : qAsConst( ordered ) )
        if ( samePosition( r.snappedVertex, ordered.first().snappedVertex ) )
          snappingResult << r;
      break;
    case SnapWithResultsWithinTolerances:
      snappingResult = ordered;
      break;
  }
  return rc;
}
