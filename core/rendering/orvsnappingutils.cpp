/*
 * Finds the best snap for a map position among the features of one or more vector layers. The
 * public snapping calls reduce the settings to a list of layers with match types and a tolerance
 * in map units; snapToLayers() then fetches a point locator for each, has missing indexes built
 * and keeps the best match. Locators are cached by layer in three hashes, one for whole layers,
 * one for the visible extent and one for single queries. They are dropped when their layer is
 * destroyed or when the map's reprojection changes.
 */
#include "rendering/orvsnappingutils.h"

#include <QTextStream>
#include <cmath>

#include "layers/orvmaplayerregistry.h"
#include "layers/orvproject.h"
#include "vector/orvvectorlayer.h"

namespace
{
  //! How good a match is as a snap: vertices (and crossings) before edges before areas.
  int rank( const OrvPointLocator::Match &m )
  {
    // Lower is better. keepBetter() compares these numbers before it looks at distances.
    switch ( m.type() )
    {
      case OrvPointLocator::Vertex:
        return 0;
      case OrvPointLocator::Edge:
        return 1;
      case OrvPointLocator::Area:
        return 2;
      default:
        return 3;
    }
  }

  // Kind outweighs distance: a vertex 9 units away replaces an edge 1 unit away. Within one kind
  // the candidate must be strictly nearer, so of equal matches the one offered first stays.
  void keepBetter( OrvPointLocator::Match &best, const OrvPointLocator::Match &candidate )
  {
    if ( !candidate.isValid() )
      return;
    if ( !best.isValid() || rank( candidate ) < rank( best ) || ( rank( candidate ) == rank( best ) && candidate.distance() < best.distance() ) )
      best = candidate;
  }

  //! Where the segments a1-a2 and b1-b2 cross; false when they do not (parallel segments never do).
  bool segmentsCross( const OrvPoint &a1, const OrvPoint &a2, const OrvPoint &b1, const OrvPoint &b2, OrvPoint &at )
  {
    // Solves a1 + t * r = b1 + u * s with cross products. For (0,0)-(4,0) and (1,-1)-(1,3), r is
    // (4,0), s is (0,4) and denom is 16; t and u both come to 4 / 16 = 0.25, so the crossing is at
    // (1,0).
    const double rx = a2.x() - a1.x(), ry = a2.y() - a1.y();
    const double sx = b2.x() - b1.x(), sy = b2.y() - b1.y();
    const double denom = rx * sy - ry * sx;
    // A zero also covers segments of no length and those that overlap on one line; dividing by it
    // would give no usable t or u.
    if ( denom == 0 || !std::isfinite( denom ) )
      return false;
    const double qx = b1.x() - a1.x(), qy = b1.y() - a1.y();
    const double t = ( qx * sy - qy * sx ) / denom;
    const double u = ( qx * ry - qy * rx ) / denom;
    // The ends belong to the segments, so two segments that merely touch at an end point count as
    // crossing.
    if ( t < 0 || t > 1 || u < 0 || u > 1 )
      return false;
    at = OrvPoint( a1.x() + t * rx, a1.y() + t * ry );
    return true;
  }

  int typesFromName( const QString &name )
  {
    if ( name == QLatin1String( "vertex" ) )
      return OrvPointLocator::Vertex;
    if ( name == QLatin1String( "segment" ) )
      return OrvPointLocator::Edge;
    if ( name == QLatin1String( "vertex_and_segment" ) )
      return OrvPointLocator::Vertex | OrvPointLocator::Edge;
    // "off" and unknown names end here; layersToSnap() leaves out a layer whose types are 0.
    return 0;
  }

  QString typesName( int types )
  {
    // Vertex and edge together read "vertex+edge".
    QStringList names;
    if ( types & OrvPointLocator::Vertex )
      names << QStringLiteral( "vertex" );
    if ( types & OrvPointLocator::Edge )
      names << QStringLiteral( "edge" );
    if ( types & OrvPointLocator::Area )
      names << QStringLiteral( "area" );
    return names.isEmpty() ? QStringLiteral( "nothing" ) : names.join( QLatin1Char( '+' ) );
  }

  QString unitName( OrvTolerance::UnitType unit )
  {
    switch ( unit )
    {
      case OrvTolerance::LayerUnits:
        return QStringLiteral( "layer units" );
      case OrvTolerance::Pixels:
        return QStringLiteral( "pixels" );
      case OrvTolerance::ProjectUnits:
        return QStringLiteral( "map units" );
    }
    return QStringLiteral( "unit %1" ).arg( int( unit ) );
  }
}

OrvSnappingUtils::OrvSnappingUtils( QObject *parent )
  : QObject( parent )
{
}

OrvSnappingUtils::~OrvSnappingUtils()
{
  clearLocators();
}

void OrvSnappingUtils::clearLocators()
{
  // Pointers handed out earlier by locatorForLayer() are invalid after this, so callers must fetch
  // them again.
  for ( QHash<OrvVectorLayer *, OrvPointLocator *> *h : { &mLocators, &mExtentLocators, &mTemporaryLocators } )
  {
    qDeleteAll( *h );
    h->clear();
  }
}

void OrvSnappingUtils::watch( OrvVectorLayer *layer )
{
  // The list of watched layers allows one connection per layer, however often a locator is made
  // for it. The hashes and mLayers hold plain pointers and rely on this signal to be cleaned up.
  if ( !layer || mWatched.contains( layer ) )
    return;
  mWatched << layer;
  connect( layer, &QObject::destroyed, this, &OrvSnappingUtils::onLayerDestroyed );
}

void OrvSnappingUtils::onLayerDestroyed( QObject *object )
{
  // Only the address is used: the layer is half destroyed.
  OrvVectorLayer *layer = static_cast<OrvVectorLayer *>( object );
  // A later layer may be allocated at the same address; if the old entry stayed, watch() would
  // take it for connected already.
  mWatched.removeAll( layer );
  // take() gives null for a hash without this layer, and deleting null does nothing.
  for ( QHash<OrvVectorLayer *, OrvPointLocator *> *h : { &mLocators, &mExtentLocators, &mTemporaryLocators } )
    delete h->take( layer );
  bool changed = false;
  // Runs backwards so that a removal does not shift the entries still to be visited.
  for ( int i = mLayers.size() - 1; i >= 0; --i )
  {
    if ( mLayers.at( i ).layer == layer )
    {
      mLayers.removeAt( i );
      changed = true;
    }
  }
  if ( changed )
    emit configChanged();
}

OrvCoordinateReferenceSystem OrvSnappingUtils::locatorCrs() const
{
  // With reprojection off, locators get a default-constructed CRS. The choice is made when a
  // locator is created, which is why setMapSettings() has to drop them when it changes.
  return mMapSettings.hasCrsTransformEnabled() ? mMapSettings.destinationCrs() : OrvCoordinateReferenceSystem();
}

OrvPointLocator *OrvSnappingUtils::locatorForLayer( OrvVectorLayer *vl )
{
  if ( !vl )
    return nullptr;
  // This object keeps ownership of the locator. A new one covers the whole layer and is returned
  // without init() having been called; snapToLayers() leaves that to prepareIndexes().
  if ( OrvPointLocator *loc = mLocators.value( vl ) )
    return loc;
  const OrvCoordinateReferenceSystem crs = locatorCrs();
  OrvPointLocator *loc = new OrvPointLocator( vl, &crs, nullptr, this );
  mLocators.insert( vl, loc );
  watch( vl );
  return loc;
}

OrvPointLocator *OrvSnappingUtils::locatorForQuery( OrvVectorLayer *layer, const OrvPoint &point, double tolerance )
{
  IndexingStrategy strategy = mStrategy;
  const OrvRectangle visible = mMapSettings.visibleExtent();
  // Hybrid is settled per layer and per query: up to HYBRID_MAX_FEATURES features the whole layer
  // is indexed, above that, or when the count is negative, just the visible extent.
  if ( strategy == IndexHybrid )
  {
    const long count = layer->featureCount();
    strategy = count >= 0 && count <= HYBRID_MAX_FEATURES ? IndexAlwaysFull : IndexExtent;
  }
  // Without a usable visible extent there is nothing to limit the index to.
  if ( strategy == IndexExtent && ( visible.isEmpty() || !std::isfinite( visible.width() ) ) )
    strategy = IndexAlwaysFull;

  const OrvCoordinateReferenceSystem crs = locatorCrs();
  switch ( strategy )
  {
    case IndexAlwaysFull:
    case IndexHybrid:
      return locatorForLayer( layer );
    case IndexExtent:
    {
      // The locator is kept between queries and given a new extent only when the view has moved,
      // so repeated snaps in a still view can reuse it.
      OrvPointLocator *loc = mExtentLocators.value( layer );
      if ( !loc )
      {
        loc = new OrvPointLocator( layer, &crs, &visible, this );
        mExtentLocators.insert( layer, loc );
        watch( layer );
      }
      else if ( !loc->extent() || !( *loc->extent() == visible ) )
      {
        loc->setExtent( &visible );
      }
      return loc;
    }
    case IndexNeverFull:
    {
      // The square that holds everything within tolerance of the point. For a point at (100, 50)
      // and a tolerance of 5 it spans 95 to 105 and 45 to 55. It moves with the point, so this
      // strategy makes a new locator for each query.
      const OrvRectangle around( point.x() - tolerance, point.y() - tolerance, point.x() + tolerance, point.y() + tolerance );
      delete mTemporaryLocators.take( layer );
      OrvPointLocator *loc = new OrvPointLocator( layer, &crs, &around, this );
      mTemporaryLocators.insert( layer, loc );
      watch( layer );
      loc->init();
      return loc;
    }
  }
  return locatorForLayer( layer );
}

QList<OrvSnappingUtils::LayerAndTypes> OrvSnappingUtils::layersToSnap() const
{
  QList<LayerAndTypes> out;
  // The single gate for all three modes: it drops layers that cannot be snapped to and converts
  // the tolerance to map units, so snapToLayers() can compare distances directly.
  auto add = [&]( OrvVectorLayer *layer, int types, double tolerance, OrvTolerance::UnitType unit ) {
    if ( !layer || !layer->isValid() || !layer->hasGeometryType() || types == 0 )
      return;
    const double mapTolerance = OrvTolerance::toleranceInProjectUnits( tolerance, layer, mMapSettings, unit );
    // Written as a negation so that NaN is dropped too; a tolerance of 0 passes.
    if ( !( mapTolerance >= 0 ) || !std::isfinite( mapTolerance ) )
      return;
    out << LayerAndTypes{ layer, types, mapTolerance };
  };
  switch ( mSnapToMapMode )
  {
    case SnapCurrentLayer:
      add( mCurrentLayer.data(), mDefaultType, mDefaultTolerance, mDefaultUnit );
      break;
    case SnapAllLayers:
    {
      // Other kinds of layer become null in the qobject_cast, and add() skips null.
      const QStringList ids = mMapSettings.layers();
      for ( const QString &id : ids )
        add( qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( id ) ), mDefaultType, mDefaultTolerance, mDefaultUnit );
      break;
    }
    case SnapAdvanced:
      for ( const LayerConfig &cfg : mLayers )
        add( cfg.layer, static_cast<int>( cfg.type ), cfg.tolerance, cfg.unit );
      break;
  }
  return out;
}

void OrvSnappingUtils::prepareIndexes( const QList<OrvPointLocator *> &locators )
{
  QList<OrvPointLocator *> toBuild;
  for ( OrvPointLocator *loc : locators )
  {
    // A layer configured twice can share one locator, which must be built and counted once.
    if ( !loc->hasIndex() && !toBuild.contains( loc ) )
      toBuild << loc;
  }
  if ( toBuild.isEmpty() )
    return;
  // For three missing indexes the hooks receive 3 at the start, then 1, 2 and 3 as each is done.
  prepareIndexStarting( toBuild.size() );
  for ( int i = 0; i < toBuild.size(); ++i )
  {
    toBuild.at( i )->init();
    prepareIndexProgress( i + 1 );
  }
}

OrvPointLocator::Match OrvSnappingUtils::snapToLayers( const OrvPoint &pointMap, const QList<LayerAndTypes> &layers,
                                                      OrvPointLocator::MatchFilter *filter )
{
  // A position that is NaN or infinite has no distance to anything, so no locator is made for it.
  if ( layers.isEmpty() || !std::isfinite( pointMap.x() ) || !std::isfinite( pointMap.y() ) )
    return OrvPointLocator::Match();
  // Runs parallel to layers: the locator at index i serves the layer at index i, which the loop
  // below depends on.
  QList<OrvPointLocator *> locators;
  for ( const LayerAndTypes &l : layers )
    locators << locatorForQuery( l.layer, pointMap, l.tolerance );
  prepareIndexes( locators );

  OrvPointLocator::Match best;
  // Remembers the tolerance with the edge, because crossings are sought between edges of layers
  // whose tolerances may differ.
  struct FoundEdge
  {
    OrvPointLocator::Match match;
    double tolerance;
  };
  QList<FoundEdge> edges;
  for ( int i = 0; i < layers.size(); ++i )
  {
    const LayerAndTypes &l = layers.at( i );
    OrvPointLocator *loc = locators.at( i );
    if ( l.types & OrvPointLocator::Vertex )
      keepBetter( best, loc->nearestVertex( pointMap, l.tolerance, filter ) );
    if ( l.types & OrvPointLocator::Edge )
    {
      keepBetter( best, loc->nearestEdge( pointMap, l.tolerance, filter ) );
      if ( mSnapOnIntersection )
      {
        // The nearest edge alone is not enough for a crossing, so all edges found around the point
        // are collected, across layers.
        const OrvPointLocator::MatchList found = loc->edgesInRect( pointMap, l.tolerance, filter );
        for ( const OrvPointLocator::Match &m : found )
          edges << FoundEdge{ m, l.tolerance };
      }
    }
    if ( l.types & OrvPointLocator::Area )
    {
      // Areas rank last, so this match stands only if no vertex, edge or crossing is found.
      const OrvPointLocator::MatchList areas = loc->pointInPolygon( pointMap );
      if ( !areas.isEmpty() )
        keepBetter( best, areas.first() );
    }
  }

  // A crossing of two edges counts as a vertex (of no feature: its vertex index is -1).
  for ( int i = 0; i < edges.size(); ++i )
  {
    OrvPoint a1, a2;
    edges.at( i ).match.edgePoints( a1, a2 );
    // Starting at i + 1 tests each pair once and never an edge with itself: three edges give the
    // pairs 0-1, 0-2 and 1-2.
    for ( int j = i + 1; j < edges.size(); ++j )
    {
      OrvPoint b1, b2, at;
      edges.at( j ).match.edgePoints( b1, b2 );
      if ( !segmentsCross( a1, a2, b1, b2, at ) )
        continue;
      const double dist = at.distance( pointMap );
      // Two edges near the point may cross far from it. The larger tolerance decides: with 5 and
      // 12, a crossing 10 units away is kept.
      if ( dist > std::max( edges.at( i ).tolerance, edges.at( j ).tolerance ) )
        continue;
      // The match carries the layer and feature id of the first edge of the pair; the index of -1
      // marks a position that is not a stored vertex.
      const OrvPointLocator::Match &m = edges.at( i ).match;
      keepBetter( best, OrvPointLocator::Match( OrvPointLocator::Vertex, m.layer(), m.featureId(), dist, at, -1 ) );
    }
  }
  return best;
}

OrvPointLocator::Match OrvSnappingUtils::snapToMap( QPoint point, OrvPointLocator::MatchFilter *filter )
{
  return snapToMap( mMapSettings.mapToPixel().toMapCoordinates( point ), filter );
}

OrvPointLocator::Match OrvSnappingUtils::snapToMap( const OrvPoint &pointMap, OrvPointLocator::MatchFilter *filter )
{
  return snapToLayers( pointMap, layersToSnap(), filter );
}

OrvPointLocator::Match OrvSnappingUtils::snapToCurrentLayer( QPoint point, int type, OrvPointLocator::MatchFilter *filter )
{
  // Ignores the snap mode and the default types: the caller names the types, while tolerance and
  // unit come from the defaults.
  OrvVectorLayer *layer = mCurrentLayer.data();
  if ( !layer || !layer->isValid() || !layer->hasGeometryType() || type == 0 )
    return OrvPointLocator::Match();
  const double tolerance = OrvTolerance::toleranceInProjectUnits( mDefaultTolerance, layer, mMapSettings, mDefaultUnit );
  if ( !( tolerance >= 0 ) || !std::isfinite( tolerance ) )
    return OrvPointLocator::Match();
  const OrvPoint pointMap = mMapSettings.mapToPixel().toMapCoordinates( point );
  return snapToLayers( pointMap, QList<LayerAndTypes>() << LayerAndTypes{ layer, type, tolerance }, filter );
}

void OrvSnappingUtils::setMapSettings( const OrvMapSettings &settings )
{
  // Must be worked out before the assignment below overwrites the old settings.
  const bool crsChanged = settings.hasCrsTransformEnabled() != mMapSettings.hasCrsTransformEnabled()
                          || !( settings.destinationCrs() == mMapSettings.destinationCrs() );
  mMapSettings = settings;
  // A change of extent alone keeps the locators; locatorForQuery() adjusts the extent at the next
  // query.
  if ( crsChanged )
    clearLocators();
}

void OrvSnappingUtils::setCurrentLayer( OrvVectorLayer *layer )
{
  if ( mCurrentLayer.data() == layer )
    return;
  // As in the other setters, the new value is stored before the signal, so a connected slot reads
  // the new state, and an unchanged value emits nothing.
  mCurrentLayer = layer;
  emit configChanged();
}

void OrvSnappingUtils::setSnapToMapMode( SnapToMapMode mode )
{
  if ( mSnapToMapMode == mode )
    return;
  mSnapToMapMode = mode;
  emit configChanged();
}

void OrvSnappingUtils::setDefaultSettings( int type, double tolerance, OrvTolerance::UnitType unit )
{
  if ( mDefaultType == type && mDefaultTolerance == tolerance && mDefaultUnit == unit )
    return;
  mDefaultType = type;
  mDefaultTolerance = tolerance;
  mDefaultUnit = unit;
  emit configChanged();
}

void OrvSnappingUtils::defaultSettings( int &type, double &tolerance, OrvTolerance::UnitType &unit )
{
  type = mDefaultType;
  tolerance = mDefaultTolerance;
  unit = mDefaultUnit;
}

void OrvSnappingUtils::setLayers( const QList<LayerConfig> &layers )
{
  if ( mLayers == layers )
    return;
  mLayers = layers;
  // The configuration holds plain layer pointers; watching them lets onLayerDestroyed() take out
  // the entries of a layer that goes away.
  for ( const LayerConfig &cfg : layers )
    watch( cfg.layer );
  emit configChanged();
}

void OrvSnappingUtils::setSnapOnIntersections( bool enabled )
{
  if ( mSnapOnIntersection == enabled )
    return;
  mSnapOnIntersection = enabled;
  emit configChanged();
}

void OrvSnappingUtils::readConfigFromProject()
{
  OrvProject *project = OrvProject::instance();
  const QString scope = QStringLiteral( "Digitizing" );

  // A missing or unknown mode ends up as the current layer mode.
  const QString mode = project->readEntry( scope, QStringLiteral( "/Snapping/Mode" ), QStringLiteral( "current_layer" ) );
  if ( mode == QLatin1String( "all_layers" ) )
    mSnapToMapMode = SnapAllLayers;
  else if ( mode == QLatin1String( "advanced" ) )
    mSnapToMapMode = SnapAdvanced;
  else
    mSnapToMapMode = SnapCurrentLayer;

  // A project without this entry gets type 0, so the two modes that use the defaults snap to
  // nothing.
  mDefaultType = typesFromName( project->readEntry( scope, QStringLiteral( "/Snapping/Type" ), QStringLiteral( "off" ) ) );
  const double tolerance = project->readDoubleEntry( scope, QStringLiteral( "/Snapping/Tolerance" ), 10 );
  // A negative or non-finite tolerance is replaced by 10, the same value as for a missing entry.
  mDefaultTolerance = std::isfinite( tolerance ) && tolerance >= 0 ? tolerance : 10;
  const int unit = project->readNumEntry( scope, QStringLiteral( "/Snapping/Unit" ), OrvTolerance::Pixels );
  // The stored number is checked against the range of the enumeration before the cast; anything
  // outside it becomes pixels.
  mDefaultUnit = unit >= OrvTolerance::LayerUnits && unit <= OrvTolerance::ProjectUnits ? static_cast<OrvTolerance::UnitType>( unit ) : OrvTolerance::Pixels;
  mSnapOnIntersection = project->readBoolEntry( scope, QStringLiteral( "/Snapping/Intersections" ), false );

  mLayers.clear();
  const QMap<QString, OrvMapLayer *> layers = OrvMapLayerRegistry::instance()->mapLayers();
  for ( auto it = layers.constBegin(); it != layers.constEnd(); ++it )
  {
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( it.value() );
    if ( !vl )
      continue;
    bool enabled = false, avoid = false;
    int type = 0, units = 0;
    double layerTolerance = 0;
    // Layers without snap settings of their own, or with snapping turned off, get no entry in the
    // advanced list.
    if ( !project->snapSettingsForLayer( it.key(), enabled, type, units, layerTolerance, avoid ) || !enabled )
      continue;
    // The project keeps the types of the older snapper: vertex, segment, both.
    OrvPointLocator::Types types;
    // Type 0 gives vertices, 1 edges and 2 both. Any other number leaves the types empty, and
    // layersToSnap() then passes the layer over.
    if ( type == 0 || type == 2 )
      types |= OrvPointLocator::Vertex;
    if ( type == 1 || type == 2 )
      types |= OrvPointLocator::Edge;
    // The fallback here is layer units, unlike the pixels of the default settings.
    const OrvTolerance::UnitType u = units >= OrvTolerance::LayerUnits && units <= OrvTolerance::ProjectUnits ? static_cast<OrvTolerance::UnitType>( units ) : OrvTolerance::LayerUnits;
    mLayers << LayerConfig( vl, types, layerTolerance, u );
    watch( vl );
  }
  // Sent once, after all members are set, and also when the project holds the same settings as
  // before.
  emit configChanged();
}

QString OrvSnappingUtils::dump()
{
  QString text;
  QTextStream out( &text );
  out << "Snapping utilities\n";
  // Both arrays are indexed by the enumeration values, so their order has to follow the
  // enumerators, and a new enumerator needs a name here.
  static const char *modes[] = { "current layer", "all layers", "advanced" };
  static const char *strategies[] = { "always full", "never full", "hybrid", "extent" };
  out << "mode: " << modes[mSnapToMapMode] << "\n";
  out << "indexing: " << strategies[mStrategy] << "\n";
  out << "intersections: " << ( mSnapOnIntersection ? "yes" : "no" ) << "\n";
  out << "map units per pixel: " << mMapSettings.mapUnitsPerPixel() << "\n";
  if ( mSnapToMapMode == SnapAdvanced )
  {
    for ( const LayerConfig &cfg : qAsConst( mLayers ) )
    {
      out << "layer " << ( cfg.layer ? cfg.layer->name() : QStringLiteral( "(none)" ) ) << ": " << typesName( static_cast<int>( cfg.type ) ) << ", tolerance "
          << cfg.tolerance << " " << unitName( cfg.unit ) << "\n";
    }
  }
  else
  {
    out << "default: " << typesName( mDefaultType ) << ", tolerance " << mDefaultTolerance << " " << unitName( mDefaultUnit ) << "\n";
    if ( mSnapToMapMode == SnapCurrentLayer )
      out << "current layer: " << ( mCurrentLayer ? mCurrentLayer->name() : QStringLiteral( "(none)" ) ) << "\n";
  }
  // Lists what a snap would really use: a layer dropped by layersToSnap() can appear in the
  // configuration above but not here.
  const QList<LayerAndTypes> layers = layersToSnap();
  for ( const LayerAndTypes &l : layers )
  {
    out << "snapping to " << l.layer->name() << " within " << l.tolerance << " map units";
    // Looks the locator up without creating one, so a dump leaves the cache as it is. Locators for
    // an extent or a single query are not reported.
    if ( OrvPointLocator *loc = mLocators.value( l.layer ) )
      out << "; index " << ( loc->hasIndex() ? QStringLiteral( "of %1 geometries" ).arg( loc->cachedGeometryCount() ) : QStringLiteral( "not built" ) );
    out << "\n";
  }
  return text;
}

// Does nothing here; prepareIndexes() calls it with the number of indexes to build, and not at all
// when none is missing.
void OrvSnappingUtils::prepareIndexStarting( int )
{
}

// Called after each index is built, with the number done so far.
void OrvSnappingUtils::prepareIndexProgress( int )
{
}
