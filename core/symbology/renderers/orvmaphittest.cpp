/*
 * Finds out which symbols and legend keys are in use by running features through a renderer
 * without drawing them. run() prepares a context and a renderer copy for each usable vector layer,
 * and runHitTestLayer() narrows the feature request, tests the features and fills two sets of
 * strings. symbolVisible() and legendKeyVisible() only look these sets up, so they answer false
 * until run() has been called and reflect the state at its last call.
 */
#include "symbology/renderers/orvmaphittest.h"

#include <memory>

#include "crs/orvcoordinatetransform.h"
#include "providers/orvfeatureiterator.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayerregistry.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "vector/orvvectorlayer.h"

OrvMapHitTest::OrvMapHitTest( const OrvMapSettings &settings, const OrvGeometry &polygon, const LayerFilterExpression &layerFilterExpression )
  : mSettings( settings )
  , mLayerFilterExpression( layerFilterExpression )
{
  // Only an area limits the test: anything else is the visible extent.
  if ( !polygon.isEmpty() && polygon.type() == Orvo::Polygon )
    mPolygon = polygon;
}

OrvMapHitTest::OrvMapHitTest( const OrvMapSettings &settings, const LayerFilterExpression &layerFilterExpression )
  : mSettings( settings )
  , mLayerFilterExpression( layerFilterExpression )
  , mOnlyExpressions( true )
{
}

void OrvMapHitTest::run()
{
  mHitTest.clear();
  mHitTestRuleKey.clear();

  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  for ( const QString &layerId : mSettings.layers() )
  {
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( registry->mapLayer( layerId ) );
    // Layers skipped here get no entry at all, while a layer out of scale or extent gets empty
    // sets; both answer false in the lookups.
    if ( !vl || !vl->isValid() || !vl->rendererV2() )
      continue;

    SymbolV2Set usedSymbols;
    SymbolV2Set usedRuleKeys;
    if ( mOnlyExpressions || !vl->hasScaleBasedVisibility() || vl->isInScaleRange( mSettings.scale() ) )
    {
      // The same context a render of the map gives the layer.
      OrvRenderContext context = OrvRenderContext::fromMapSettings( mSettings );
      context.setCoordinateTransform( mSettings.layerTransform( vl ) );
      bool inExtent = true;
      if ( !mOnlyExpressions )
      {
        // The bounding box of a polygon is only a first, coarse limit; runHitTestLayer() tests the
        // features against the polygon itself.
        const OrvRectangle mapArea = mPolygon.isEmpty() ? mSettings.visibleExtent() : mPolygon.boundingBox();
        try
        {
          context.setExtent( mSettings.outputExtentToLayerExtent( vl, mapArea ) );
        }
        catch ( const std::exception & )
        {
          // The area lies where the layer's CRS cannot reach: nothing of it is visible.
          inExtent = false;
        }
      }
      // A copy of the renderer, so that the layer's own may change or draw meanwhile.
      std::unique_ptr<OrvFeatureRendererV2> renderer( vl->rendererV2()->clone() );
      if ( inExtent && renderer )
        runHitTestLayer( vl, renderer.get(), usedSymbols, usedRuleKeys, context );
    }
    mHitTest.insert( vl, usedSymbols );
    mHitTestRuleKey.insert( vl, usedRuleKeys );
  }
}

bool OrvMapHitTest::symbolVisible( OrvSymbolV2 *symbol, OrvVectorLayer *layer ) const
{
  if ( !symbol || !layer )
    return false;
  const auto it = mHitTest.constFind( layer );
  if ( it == mHitTest.constEnd() )
    return false;
  // Two symbols with equal properties cannot be told apart here: if one is used, both count as
  // visible.
  return it->contains( OrvSymbolLayerV2Utils::symbolProperties( symbol ) );
}

bool OrvMapHitTest::legendKeyVisible( const QString &ruleKey, OrvVectorLayer *layer ) const
{
  if ( !layer )
    return false;
  const auto it = mHitTestRuleKey.constFind( layer );
  if ( it == mHitTestRuleKey.constEnd() )
    return false;
  return it->contains( ruleKey );
}

void OrvMapHitTest::runHitTestLayer( OrvVectorLayer *vl, OrvFeatureRendererV2 *r, SymbolV2Set &usedSymbols, SymbolV2Set &usedSymbolsRuleKey,
                                     OrvRenderContext &context )
{
  const OrvFields fields = vl->fields();
  const bool moreSymbolsPerFeature = r->capabilities() & OrvFeatureRendererV2::MoreSymbolsPerFeature;
  r->startRender( context, fields );

  OrvFeatureRequest request;
  if ( !mOnlyExpressions )
  {
    OrvRectangle extent = context.extent();
    // Lets a renderer reach past the area, as the heat map does by its radius, so that features
    // outside which still affect it are fetched.
    r->modifyRequestExtent( extent, context );
    // A context without an extent looks at every feature.
    if ( !extent.isNull() )
      request.setFilterRect( extent );
  }
  // The renderer's own filter and the layer's filter expression both apply.
  const OrvExpression rendererFilter = r->requestFilter( fields );
  // No root node and no parser error means that the renderer has no filter. One that failed to
  // parse is still passed on, not mistaken for the absence of a filter.
  const bool byRenderer = rendererFilter.rootNode() || rendererFilter.hasParserError();
  if ( byRenderer )
    request.combineFilterExpression( rendererFilter );
  const QString layerFilter = mLayerFilterExpression.value( vl->id() );
  const bool byLayer = !layerFilter.trimmed().isEmpty();
  if ( byLayer )
    request.combineFilterExpression( OrvExpression( layerFilter ) );
  if ( byRenderer || byLayer )
  {
    // The filters need the layer's fields to resolve column names; they are set on a copy, leaving
    // the context's own untouched.
    OrvExpressionContext expressionContext = context.expressionContext();
    expressionContext.setFields( fields );
    request.setExpressionContext( expressionContext );
  }

  // Symbols compare by what they store, not by address: the legend holds copies.
  QHash<OrvSymbolV2 *, QString> propertiesOf;
  auto record = [&]( OrvSymbolV2 *s ) {
    if ( !s )
      return;
    // Properties are worked out once per symbol: a thousand features sharing one symbol cost one
    // call and then lookups. The addresses serve as keys only within this pass.
    auto it = propertiesOf.constFind( s );
    if ( it == propertiesOf.constEnd() )
      it = propertiesOf.insert( s, OrvSymbolLayerV2Utils::symbolProperties( s ) );
    usedSymbols.insert( *it );
  };

  const OrvCoordinateTransform *ct = context.coordinateTransform();
  OrvFeatureIterator fit = vl->getFeatures( request );
  OrvFeature f;
  while ( fit.nextFeature( f ) )
  {
    const OrvGeometry *g = f.constGeometry();
    // What the renderer would skip: features without a geometry.
    if ( !g || g->isEmpty() )
      continue;
    if ( !mPolygon.isEmpty() )
    {
      // The polygon is in map coordinates and the feature in the layer's, so a copy is transformed
      // and the renderer still gets the original geometry. A feature that cannot be transformed
      // counts as not hit.
      OrvGeometry inMap( *g );
      try
      {
        if ( ct && inMap.transform( *ct ) != 0 )
          continue;
      }
      catch ( const std::exception & )
      {
        continue;
      }
      // With an L-shaped polygon, a feature in the empty corner passes the bounding box but is
      // dropped here.
      if ( !mPolygon.intersects( &inMap ) )
        continue;
    }
    // Set before the renderer is asked anything, since its expressions are evaluated against the
    // feature in the context.
    context.expressionContext().setFeature( f );
    if ( !r->willRenderFeature( f, context ) )
      continue;
    for ( const QString &key : r->legendKeysForFeature( f, context ) )
      usedSymbolsRuleKey.insert( key );
    // A renderer that can draw a feature with several symbols is asked for all of them; the
    // single-symbol call would report just one.
    if ( moreSymbolsPerFeature )
    {
      for ( OrvSymbolV2 *s : r->originalSymbolsForFeature( f, context ) )
        record( s );
    }
    else
      record( r->originalSymbolForFeature( f, context ) );
  }
  r->stopRender( context );
}
