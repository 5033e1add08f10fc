// The label engine's diagram layers: each feature's diagram is placed with
// the labels (no overlap with them unless the layer shows all diagrams)
// and drawn by the layer's diagram renderer where it was placed.

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "crs/orvcoordinatetransform.h"
#include "labeling/orvdiagramrendererv2.h"
#include "geometry/orvgeometry.h"
#include "labeling/orvpallabeling.h"
#include "labeling/orvpallabeling_p.h"
#include "rendering/orvrendercontext.h"
#include "vector/orvvectorlayer.h"

namespace
{

  // The centroid of a ring, or the middle of its bounds when it has no area.
  QPointF ringCentroid( const QPolygonF &ring )
  {
    // The shoelace sum: a ends up as twice the signed area, so dividing by 3a gives the centroid,
    // and the sign cancels for either ring direction. Starting j at the last vertex brings in the
    // closing edge, and a repeated end point adds zero. For the square (0,0) (1,0) (1,1) (0,1), a
    // is 2 and cx is 3, so x is 3 / 6 = 0.5.
    double a = 0, cx = 0, cy = 0;
    for ( int i = 0, j = ring.size() - 1; i < ring.size(); j = i++ )
    {
      const double cross = ring.at( j ).x() * ring.at( i ).y() - ring.at( i ).x() * ring.at( j ).y();
      a += cross;
      cx += ( ring.at( j ).x() + ring.at( i ).x() ) * cross;
      cy += ( ring.at( j ).y() + ring.at( i ).y() ) * cross;
    }
    return std::fabs( a ) > 1e-12 ? QPointF( cx / ( 3 * a ), cy / ( 3 * a ) ) : ring.boundingRect().center();
  }

}

// Builds a private copy of the layer's record and leaves the caller's attribute list and context
// in mPrepare while addDiagramLayer() runs, because that signature has no room for them. Returns 0
// when the layer is null or has no diagrams enabled, else what addDiagramLayer() returns.
int OrvPalLabeling::prepareDiagramLayer( OrvVectorLayer *layer, QStringList &attrNames, OrvRenderContext &ctx )
{
  if ( !layer || !layer->diagramsEnabled() )
    return 0;
  // The layer's record, with its renderer and the transform of this render,
  // goes through addDiagramLayer(), which an engine of its own may replace.
  OrvDiagramLayerSettings settings;
  if ( const OrvDiagramLayerSettings *s = layer->diagramLayerSettings() )
    settings = *s;
  settings.setRenderer( layer->diagramRenderer()->clone() );
  settings.setCoordinateTransform( ctx.coordinateTransform() ? ctx.coordinateTransform()->clone() : nullptr );
  settings.setMapToPixel( nullptr );
  // Points at the engine's own member, so the map transform that addDiagramData() may still assign
  // is seen through this record.
  settings.xform = &mMapToPixel;
  struct Scope
  {
    Scope( OrvPalLabeling *engine, PrepareScope *scope ) : engine( engine ) { engine->mPrepare = scope; }
    // mPrepare points at a local of prepareDiagramLayer(), so it has to be cleared on every way
    // out. The guard is declared after that local and is therefore destroyed before it.
    ~Scope() { engine->mPrepare = nullptr; }
    OrvPalLabeling *engine;
  };
  PrepareScope prepare { layer, &attrNames, &ctx };
  Scope scope( this, &prepare );
  return addDiagramLayer( layer, &settings );
}

// Reached in two ways: from prepareDiagramLayer(), with the render's context waiting in mPrepare,
// or directly, when a context is made up from the engine's own map transform and scale and the
// collected field names are dropped.
int OrvPalLabeling::addDiagramLayer( OrvVectorLayer *layer, const OrvDiagramLayerSettings *s )
{
  if ( !layer || !s )
    return 0;
  // The engine keeps its own copy, renderer included: the layer's when the record has none.
  OrvDiagramLayerSettings settings( *s );
  if ( !settings.renderer && layer->diagramRenderer() )
    settings.setRenderer( layer->diagramRenderer()->clone() );
  settings.setMapToPixel( nullptr );
  settings.xform = &mMapToPixel;
  // The layer is compared as well, so a record added for another layer during a prepare does not
  // append its fields to this layer's list.
  if ( mPrepare && mPrepare->layer == layer )
    return addDiagramData( layer, settings, *mPrepare->attrNames, *mPrepare->ctx );
  QStringList attrNames;
  OrvRenderContext ctx;
  ctx.setMapToPixel( mMapToPixel );
  ctx.setRendererScale( mScale );
  return addDiagramData( layer, settings, attrNames, ctx );
}

// Stores the layer's diagram data under its id and returns 1, or returns 0 and stores nothing when
// there is no renderer or the renderer has no diagram. The names of the fields the diagram needs
// are added to attrNames without duplicates.
int OrvPalLabeling::addDiagramData( OrvVectorLayer *layer, OrvDiagramLayerSettings &settings, QStringList &attrNames, const OrvRenderContext &ctx )
{
  if ( !settings.renderer || !settings.renderer->diagram() )
    return 0;
  std::unique_ptr<DiagramData> d( new DiagramData );
  d->fields = layer->fields();
  settings.fields = d->fields;
  d->settings = settings;
  // The record's own transform, else the one of the layer's render.
  d->ct = d->settings.ct ? d->settings.ct : ctx.coordinateTransform();
  // An engine that was not given a map of its own takes the transform and scale of the render.
  // registerDiagramFeature() later measures with these members, so they must be set before
  // features arrive.
  if ( !mHaveMap )
  {
    mMapToPixel = ctx.mapToPixel();
    mScale = ctx.rendererScale();
  }
  const QSet<QString> referenced = d->settings.referencedFields( ctx.expressionContext(), d->fields );
  for ( const QString &name : referenced )
    if ( !attrNames.contains( name ) )
      attrNames.append( name );
  const QString id = layer->id();
  d->index = layerIndex( id );
  // A layer added again under the same id replaces its earlier data, and the features collected
  // there go with it. For a new id take() yields null, which delete ignores.
  delete mActiveDiagramLayers.take( id );
  mActiveDiagramLayers.insert( id, d.release() );
  return 1;
}

// Turns one feature into a placement candidate in output pixels. Both paths that reach
// mPlacer->addFeature() also append the feature to d->features; diagramIndex was taken from the
// size before that append, and drawDiagram() finds the feature by it. Adding to one without the
// other would shift later diagrams onto wrong features.
void OrvPalLabeling::registerDiagramFeature( const QString &layerID, OrvFeature &feat, OrvRenderContext &context )
{
  DiagramData *d = mActiveDiagramLayers.value( layerID, nullptr );
  if ( !d || !d->settings.renderer )
    return;
  OrvDiagramRendererV2 *renderer = d->settings.renderer;
  OrvDiagramSettings s;
  if ( !renderer->diagramSettings( feat, context, s ) || !s.enabled )
    return;
  if ( !s.isVisibleAtScale( mScale > 0 ? mScale : context.rendererScale() ) )
    return;
  const QSizeF size = renderer->sizeMapUnits( feat, context );
  const double mupp = mMapToPixel.mapUnitsPerPixel();
  if ( !size.isValid() || !( mupp > 0 ) )
    return;
  // Map units become pixels: 50 units wide at 2 units per pixel is 25 pixels. The negated
  // comparisons here and above also turn away NaN, which a plain "<= 0" would let through.
  const double w = size.width() / mupp, h = size.height() / mupp;
  if ( !( w > 0 ) || !( h > 0 ) || !std::isfinite( w ) || !std::isfinite( h ) || w > 1e5 || h > 1e5 )
    return;
  ensurePlacer( context );

  OrvLabelPlacerFeature f;
  f.layer = d->index;
  f.fid = feat.id();
  f.w = w;
  f.h = h;
  f.isDiagram = true;
  f.diagramIndex = d->features.size();
  f.flags = d->settings.placementFlags;
  f.distPx = std::isfinite( d->settings.dist ) ? d->settings.dist * context.scaleFactor() : 0;
  f.priority = std::clamp( d->settings.priority, 0, 10 );
  f.zIndex = std::isfinite( d->settings.zIndex ) ? d->settings.zIndex : 0;
  f.showAll = d->settings.showAll || isShowingAllLabels();
  f.obstacle = d->settings.obstacle;

  // A point obstacle reads the first vertex of the first ring, so callers must pass rings whose
  // first ring is not empty.
  auto addObstacle = [&]( OrvLabelPlacerFeature::Kind kind, const QVector<QPolygonF> &rings ) {
    if ( kind == OrvLabelPlacerFeature::PointKind )
      mPlacer->addObstaclePoint( d->index, f.fid, rings.first().first(), std::max( 1.0, context.scaleFactor() ), 1.0 );
    else
      mPlacer->addObstacle( d->index, f.fid, rings, true, kind == OrvLabelPlacerFeature::PolygonKind, 1.0 );
  };

  // A fixed position from the layer's position columns: the diagram centred on it.
  const OrvAttributes attrs = feat.attributes();
  const int xc = d->settings.xPosColumn, yc = d->settings.yPosColumn;
  // Both columns must exist and hold a value. If either is missing, null or not a finite number,
  // control falls through to automatic placement below.
  if ( xc >= 0 && yc >= 0 && xc < attrs.size() && yc < attrs.size() && !attrs.at( xc ).isNull() && !attrs.at( yc ).isNull() )
  {
    bool okx = false, oky = false;
    double x = attrs.at( xc ).toDouble( &okx ), y = attrs.at( yc ).toDouble( &oky );
    if ( okx && oky && std::isfinite( x ) && std::isfinite( y ) )
    {
      // The columns are read as map coordinates: the map-to-pixel step is applied, but not the
      // layer's transform d->ct that the geometry goes through.
      mMapToPixel.transformInPlace( x, y );
      if ( std::isfinite( x ) && std::isfinite( y ) )
      {
        f.kind = OrvLabelPlacerFeature::PointKind;
        f.fixedPosition = true;
        f.hali = 1;
        f.vali = 1;
        f.anchor = QPointF( x, y );
        mPlacer->addFeature( f );
        d->features.append( feat );
        // The feature itself still keeps labels off when the diagram is an obstacle.
        OrvLabelPlacerFeature::Kind kind = OrvLabelPlacerFeature::PointKind;
        QVector<QVector<QPolygonF>> parts;
        if ( f.obstacle && featureToPixels( feat, d->ct, mMapToPixel, kind, parts ) )
        {
          for ( const QVector<QPolygonF> &rings : qAsConst( parts ) )
          {
            if ( !rings.isEmpty() && !rings.first().isEmpty() )
              addObstacle( kind, rings );
          }
        }
        return;
      }
    }
  }

  OrvLabelPlacerFeature::Kind kind = OrvLabelPlacerFeature::PointKind;
  QVector<QVector<QPolygonF>> parts;
  if ( !featureToPixels( feat, d->ct, mMapToPixel, kind, parts ) )
    return;
  // One diagram per feature: on the first point, the longest line, the largest polygon.
  int best = -1;
  // Unusable parts score -1 and so never beat this start value, while a point scores 0 and does.
  // The comparison is strict, so the earliest of equals stays: lengths 3, 8, 8 select index 1. A
  // polygon ring needs four points, a closed triangle.
  double bestSize = -1;
  for ( int i = 0; i < parts.size(); ++i )
  {
    const QPolygonF first = parts.at( i ).value( 0 );
    if ( first.isEmpty() )
      continue;
    double partSize = 0;
    if ( kind == OrvLabelPlacerFeature::LineKind )
      partSize = first.size() >= 2 ? OrvPalLabelingPrivate::polylineLength( first ) : -1;
    else if ( kind == OrvLabelPlacerFeature::PolygonKind )
      partSize = first.size() >= 4 ? OrvPalLabelingPrivate::ringArea( first ) : -1;
    if ( partSize > bestSize )
    {
      bestSize = partSize;
      best = i;
      if ( kind == OrvLabelPlacerFeature::PointKind )
        break;
    }
  }
  if ( best < 0 || bestSize < 0 )
    return;
  const QVector<QPolygonF> &rings = parts.at( best );
  f.kind = kind;

  // Diagrams are boxes: no curved placement; a mode that does not fit the geometry falls back.
  const OrvDiagramLayerSettings::Placement placement = d->settings.validPlacement();
  switch ( kind )
  {
    case OrvLabelPlacerFeature::PointKind:
      f.placement = placement == OrvDiagramLayerSettings::OverPoint ? 1 : 0;
      f.anchor = rings.first().first();
      break;
    case OrvLabelPlacerFeature::LineKind:
      // On a line, every mode except Horizontal ends up as 2, along the line.
      f.placement = placement == OrvDiagramLayerSettings::Horizontal ? 4 : 2;
      f.parts = rings;
      // The middle vertex by count, not by length: of five vertices, the one at index 2.
      f.anchor = rings.first().at( rings.first().size() / 2 );
      break;
    case OrvLabelPlacerFeature::PolygonKind:
      switch ( placement )
      {
        case OrvDiagramLayerSettings::AroundPoint:
          f.placement = 0;
          break;
        case OrvDiagramLayerSettings::OverPoint:
          f.placement = 1;
          break;
        case OrvDiagramLayerSettings::Line:
        case OrvDiagramLayerSettings::Curved:
          f.placement = 2;
          break;
        case OrvDiagramLayerSettings::Free:
          f.placement = 5;
          break;
        default:
          f.placement = 4;
          break;
      }
      f.parts = rings;
      f.anchor = ringCentroid( rings.first() );
      break;
  }
  mPlacer->addFeature( f );
  d->features.append( feat );

  // Here the obstacle is the one part chosen above; the fixed position branch registers each part
  // of the geometry.
  if ( f.obstacle )
    addObstacle( kind, rings );
}

// Finds the feature through the placer's entry: its layer index leads to the layer id and the
// diagram data, and diagramIndex to the stored feature. Data that is gone or an index out of range
// draws nothing.
void OrvPalLabeling::drawDiagram( OrvRenderContext &context, const OrvPlacedLabel &placed )
{
  const OrvLabelPlacerFeature &f = mPlacer->features().at( placed.feature );
  DiagramData *d = mActiveDiagramLayers.value( mLayerIds.value( f.layer ), nullptr );
  QPainter *painter = context.painter();
  if ( !d || !d->settings.renderer || !painter || f.diagramIndex < 0 || f.diagramIndex >= d->features.size() )
    return;
  if ( mDrawLabelRectOnly )
  {
    painter->save();
    painter->setPen( QPen( Qt::black, 1 ) );
    painter->setBrush( Qt::NoBrush );
    painter->drawPolygon( placed.outline );
    painter->restore();
    return;
  }
  // The diagram's lower left corner in its own frame, turned with the placement.
  painter->save();
  painter->translate( placed.pos.center );
  painter->rotate( placed.pos.angle * 180.0 / M_PI );
  // After the translation the origin is the diagram's centre and y points down, so the lower left
  // corner of a 40 by 20 diagram is (-20, 10).
  d->settings.renderer->renderDiagram( d->features.at( f.diagramIndex ), context, QPointF( -f.w / 2, f.h / 2 ) );
  painter->restore();
}
