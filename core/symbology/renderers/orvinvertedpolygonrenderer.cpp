/*
 * Gathers polygons in screen coordinates while features arrive and paints only when the pass ends:
 * a frame around the paint area, less the polygons gathered for each fill symbol. startRender()
 * empties the groups, renderFeature() files a feature's polygons under the symbols chosen for it,
 * and stopRender() merges, subtracts and draws. The groups point to symbols without owning them,
 * so the embedded renderer is stopped only after the last mask is drawn. Copying, saving and
 * loading carry the embedded renderer along.
 */
#include "symbology/renderers/orvinvertedpolygonrenderer.h"

#include <algorithm>
#include <memory>

#include <QPainter>

#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvscreenpolygons.h"

OrvInvertedPolygonRenderer::OrvInvertedPolygonRenderer( OrvFeatureRendererV2 *embeddedRenderer )
  : OrvEmbeddingRenderer( QStringLiteral( "invertedPolygonRenderer" ), embeddedRenderer )
{
}

OrvInvertedPolygonRenderer::~OrvInvertedPolygonRenderer() = default;

OrvInvertedPolygonRenderer *OrvInvertedPolygonRenderer::clone() const
{
  // The constructor takes its argument over, so the copy needs an embedded renderer of its own.
  // Groups gathered by a render under way stay behind.
  OrvInvertedPolygonRenderer *r = new OrvInvertedPolygonRenderer( mEmbedded ? mEmbedded->clone() : nullptr );
  r->setPreprocessingEnabled( mPreprocessingEnabled );
  copyRendererData( r );
  return r;
}

void OrvInvertedPolygonRenderer::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  // Symbol pointers left by an earlier pass must not be found again by address.
  mGroups.clear();
  mGroupIndex.clear();
  mRendering = true;
  if ( mEmbedded )
    mEmbedded->startRender( context, fields );
}

bool OrvInvertedPolygonRenderer::renderFeature( OrvFeature &feature, OrvRenderContext &context, int, bool selected, bool )
{
  if ( !mEmbedded || !mRendering || !feature.constGeometry() )
    return false;
  // A geometry that gives no polygons opens no group, so it cannot turn the "no groups" case of
  // stopRender() off.
  const QList<OrvScreenPolygon> parts = OrvScreenPolygons::polygons( feature.constGeometry()->constGet(), context );
  if ( parts.isEmpty() )
    return false;
  // Asked through this renderer, so that a subclass may choose other symbols.
  const OrvSymbolV2List symbols = symbolsForFeature( feature, context );
  bool used = false;
  for ( OrvSymbolV2 *symbol : symbols )
  {
    // stopRender() casts the symbols of the groups to OrvFillSymbolV2 without a check; this test
    // is what makes that cast valid.
    if ( !symbol || symbol->type() != OrvSymbolV2::Fill )
      continue;
    // The hash finds a symbol's position in mGroups, while the list keeps the order of first use,
    // which is the drawing order. Features with symbols A, B, A give group 0 for A with two
    // features' polygons and group 1 for B.
    int index = mGroupIndex.value( symbol, -1 );
    if ( index < 0 )
    {
      index = mGroups.size();
      mGroupIndex.insert( symbol, index );
      Group group;
      group.feature = feature;
      mGroups.append( qMakePair( symbol, group ) );
    }
    Group &group = mGroups[index].second;
    // A group is drawn as one mask, so a single selected feature makes the whole mask draw as
    // selected.
    group.selected = group.selected || selected;
    for ( const OrvScreenPolygon &part : parts )
      group.polygons << OrvScreenPolygons::toGeometry( part );
    used = true;
  }
  // True means that at least one fill symbol took the polygons; nothing is painted yet.
  return used;
}

void OrvInvertedPolygonRenderer::stopRender( OrvRenderContext &context )
{
  mRendering = false;
  if ( !mEmbedded )
    return;
  QPainter *painter = context.painter();
  const QRectF area = context.paintArea();
  // A stopped render skips the painting but still reaches the clearing and the embedded
  // stopRender() below.
  if ( painter && !area.isEmpty() && !context.renderingStopped() )
  {
    // The area drawn on and a margin, so that outlines of the outer edge stay out of sight.
    const double margin = 10 + 0.05 * std::max( area.width(), area.height() );
    // For an area of 800 by 600 pixels the margin is 10 + 0.05 * 800 = 50, so the box measures 900
    // by 700.
    const QRectF box = area.adjusted( -margin, -margin, margin, margin );
    OrvScreenPolygon frame;
    frame.exterior = QPolygonF( box );
    const OrvGeometry frameGeometry = OrvScreenPolygons::toGeometry( frame );

    if ( mGroups.isEmpty() )
    {
      // Nothing inside the extent: all of it lies outside the polygons.
      const OrvSymbolV2List symbols = mEmbedded->symbols( context );
      if ( symbols.size() == 1 && symbols.first() && symbols.first()->type() == OrvSymbolV2::Fill )
        static_cast<OrvFillSymbolV2 *>( symbols.first() )->renderPolygon( frame.exterior, nullptr, nullptr, context );
    }
    for ( auto &entry : mGroups )
    {
      if ( context.renderingStopped() )
        break;
      Group &group = entry.second;
      // Repairs change this copy; the fallback below still needs the polygons as gathered.
      QList<OrvGeometry> polygons = group.polygons;
      // Repaired one by one (a self-crossing ring still cuts its hole): always
      // with preprocessing, otherwise only when the plain merge fails.
      auto repair = [&polygons]
      {
        for ( OrvGeometry &g : polygons )
        {
          // A buffer of distance 0 rebuilds the rings without growing them. If it gives nothing,
          // the polygon stays as it was rather than vanish from the merge.
          std::unique_ptr<OrvGeometry> fixed( g.buffer( 0, 8 ) );
          if ( fixed && !fixed->isEmpty() )
            g = *fixed;
        }
      };
      if ( mPreprocessingEnabled )
        repair();
      OrvGeometry merged = OrvGeometry::unaryUnion( polygons );
      if ( merged.isEmpty() && !mPreprocessingEnabled )
      {
        repair();
        merged = OrvGeometry::unaryUnion( polygons );
      }
      // Stays null when the merge is empty or difference() returns null, and that alone selects
      // the fallback.
      std::unique_ptr<OrvGeometry> mask;
      if ( !merged.isEmpty() )
        mask.reset( frameGeometry.difference( &merged ) );
      OrvFillSymbolV2 *symbol = static_cast<OrvFillSymbolV2 *>( entry.first );
      context.expressionContext().setFeature( group.feature );
      if ( mask )
      {
        // The difference can fall into several parts: a ring-shaped polygon leaves the area around
        // it and the one inside it, each drawn by its own call.
        for ( OrvScreenPolygon &part : OrvScreenPolygons::fromGeometry( *mask ) )
          symbol->renderPolygon( part.exterior, &part.holes, &group.feature, context, -1, group.selected );
      }
      else
      {
        // The overlay failed (broken polygons): every ring cut out as it is.
        QList<QPolygonF> holes;
        for ( const OrvGeometry &g : qAsConst( group.polygons ) )
          for ( const OrvScreenPolygon &part : OrvScreenPolygons::fromGeometry( g ) )
            holes << part.exterior;
        symbol->renderPolygon( frame.exterior, &holes, &group.feature, context, -1, group.selected );
      }
    }
  }
  mGroups.clear();
  mGroupIndex.clear();
  mEmbedded->stopRender( context );
}

QString OrvInvertedPolygonRenderer::dump() const
{
  return mEmbedded ? QStringLiteral( "INVERTED [%1]" ).arg( mEmbedded->dump() ) : QStringLiteral( "INVERTED: NULL" );
}

OrvFeatureRendererV2 *OrvInvertedPolygonRenderer::create( QDomElement &element )
{
  OrvFeatureRendererV2 *sub = nullptr;
  QDomElement embedded = element.firstChildElement( QStringLiteral( "renderer-v2" ) );
  if ( !embedded.isNull() )
  {
    sub = OrvFeatureRendererV2::load( embedded );
    // An embedded renderer that cannot be read is an error, not a renderer without one.
    if ( !sub )
      return nullptr;
  }
  OrvInvertedPolygonRenderer *r = new OrvInvertedPolygonRenderer( sub );
  // Only the number 1 turns preprocessing on; a missing attribute or text that is no number reads
  // as 0.
  r->setPreprocessingEnabled( element.attribute( QStringLiteral( "preprocessing" ), QStringLiteral( "0" ) ).toInt() == 1 );
  return r;
}

QDomElement OrvInvertedPolygonRenderer::save( QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, element );
  element.setAttribute( QStringLiteral( "preprocessing" ), mPreprocessingEnabled ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  if ( mEmbedded )
    element.appendChild( mEmbedded->save( doc ) );
  return element;
}

OrvInvertedPolygonRenderer *OrvInvertedPolygonRenderer::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( !renderer )
    return nullptr;
  const QString type = renderer->type();
  // The type string is the one this class passes to its base constructor, which is what the
  // static_cast relies on.
  if ( type == QLatin1String( "invertedPolygonRenderer" ) )
    return static_cast<const OrvInvertedPolygonRenderer *>( renderer )->clone();
  if ( type == QLatin1String( "singleSymbol" ) || type == QLatin1String( "categorizedSymbol" )
       || type == QLatin1String( "graduatedSymbol" ) || type == QLatin1String( "RuleRenderer" ) )
  {
    OrvFeatureRendererV2 *copy = renderer->clone();
    // A failed copy gives null instead of a renderer that embeds nothing.
    return copy ? new OrvInvertedPolygonRenderer( copy ) : nullptr;
  }
  return nullptr;
}
