/*
 * Paints polygon features as blocks, one feature at a time. startRender() starts the fill symbol
 * and prepares the height expression. renderFeature() evaluates that height, moves a copy of the
 * rings by it, converts both sets to painter coordinates and paints shadow, walls and roof in that
 * order. The shadow and walls go straight to the context's painter, while the roof is left to
 * mSymbol. stopRender() drops the expression, and the remaining methods copy the settings,
 * exchange them with XML or report the single symbol.
 */
#include "symbology/renderers/orv25drenderer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvcurvepolygonv2.h"
#include "geometry/orvcurvev2.h"
#include "geometry/orvgeometrycollectionv2.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvscreenpolygons.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

namespace
{
  OrvFillSymbolV2 *roofSymbol( const QColor &color )
  {
    OrvStringMap props;
    props.insert( QStringLiteral( "color" ), OrvSymbolLayerV2Utils::encodeColor( color ) );
    props.insert( QStringLiteral( "outline_style" ), QStringLiteral( "no" ) );
    return OrvFillSymbolV2::createSimple( props );
  }

  // The rings of every polygon of g, in the layer's coordinates: exterior first.
  void collectRings( const OrvAbstractGeometryV2 *g, QList<QList<QPolygonF>> &polygons, int depth = 0 )
  {
    // Bounds the recursion: whatever is nested deeper than 200 levels is left out.
    if ( !g || depth > 200 )
      return;
    if ( const OrvGeometryCollectionV2 *c = dynamic_cast<const OrvGeometryCollectionV2 *>( g ) )
    {
      for ( int i = 0; i < c->numGeometries(); ++i )
        collectRings( c->geometryN( i ), polygons, depth + 1 );
      return;
    }
    const OrvCurvePolygonV2 *poly = dynamic_cast<const OrvCurvePolygonV2 *>( g );
    if ( !poly || !poly->exteriorRing() )
      return;
    QList<QPolygonF> rings;
    rings << poly->exteriorRing()->asQPolygonF();
    for ( int i = 0; i < poly->numInteriorRings(); ++i )
      if ( const OrvCurveV2 *ring = poly->interiorRing( i ) )
        rings << ring->asQPolygonF();
    polygons << rings;
  }

  // One side face in painter coordinates, kept with its sort depth and colour so that the walls of
  // all rings can be ordered together before the first is painted.
  struct Wall
  {
    QPolygonF quad;
    double depth;
    QColor color;
  };
}

// The symbol starts with the same colour as mRoofColor has in the header. The two values are
// written separately and have to change together.
Orv25DRenderer::Orv25DRenderer()
  : OrvFeatureRendererV2( QStringLiteral( "25dRenderer" ) )
  , mSymbol( roofSymbol( QColor( 0xb1, 0xa9, 0x7c ) ) )
{
}

// Defined here, where OrvExpression is complete: the header only declares it, and the unique_ptr
// member needs the full type to delete it.
Orv25DRenderer::~Orv25DRenderer() = default;

void Orv25DRenderer::setRoofColor( const QColor &roofColor )
{
  mRoofColor = roofColor;
  if ( mSymbol )
    mSymbol->setColor( roofColor );
}

void Orv25DRenderer::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  mFields = fields;
  if ( mSymbol )
    mSymbol->startRender( context, &fields );
  // The variable's text is treated just like mHeight, so it may be a number, a field name or an
  // expression. It is read once per render, while the angle variable is looked up again for each
  // feature.
  QString height = mHeight;
  if ( context.expressionContext().hasVariable( QStringLiteral( "orvo_25d_height" ) ) )
    height = context.expressionContext().variable( QStringLiteral( "orvo_25d_height" ) ).toString();
  mHeightExpression.reset( OrvSymbolLayerV2Utils::fieldOrExpressionToExpression( height ) );
  if ( mHeightExpression )
    mHeightExpression->prepare( &context.expressionContext() );
}

void Orv25DRenderer::stopRender( OrvRenderContext &context )
{
  if ( mSymbol )
    mSymbol->stopRender( context );
  // Without this expression renderFeature() takes the height as 0, so drawing again needs a new
  // startRender().
  mHeightExpression.reset();
}

bool Orv25DRenderer::renderFeature( OrvFeature &feature, OrvRenderContext &context, int, bool selected, bool )
{
  QPainter *painter = context.painter();
  const OrvGeometry *geometry = feature.constGeometry();
  if ( !painter || !geometry || !geometry->constGet() || !mSymbol )
    return false;
  QList<QList<QPolygonF>> polygons;
  collectRings( geometry->constGet(), polygons );
  if ( polygons.isEmpty() )
    return false;

  OrvExpressionContext &ec = context.expressionContext();
  // Set before evaluating, as the height may refer to the feature's fields. The context keeps this
  // feature after the call.
  ec.setFeature( feature );
  ec.setFields( mFields );
  double height = 0.0;
  if ( mHeightExpression )
  {
    const QVariant v = mHeightExpression->evaluate( &ec );
    bool ok = false;
    // A value that is no finite number becomes 0, which puts the roof right on the footprint.
    height = v.toDouble( &ok );
    if ( !ok || !std::isfinite( height ) )
      height = 0.0;
  }
  double angle = mAngle;
  if ( ec.hasVariable( QStringLiteral( "orvo_25d_angle" ) ) )
  {
    bool ok = false;
    const double a = ec.variable( QStringLiteral( "orvo_25d_angle" ) ).toDouble( &ok );
    if ( ok && std::isfinite( a ) )
      angle = a;
  }
  const double rad = angle * M_PI / 180.0;
  // With the default height 10 and angle 70 the shift is about (3.42, 9.40) map units; an angle of
  // 90 would give (0, 10).
  const QPointF shift( std::cos( rad ) * height, std::sin( rad ) * height );

  // Every polygon in painter coordinates: footprint and roof.
  QList<QList<QPolygonF>> footprints, roofs;
  for ( const QList<QPolygonF> &rings : qAsConst( polygons ) )
  {
    QList<QPolygonF> foot, roof;
    for ( const QPolygonF &ring : rings )
    {
      const QPolygonF f = OrvScreenPolygons::toScreen( ring, context );
      const QPolygonF r = OrvScreenPolygons::toScreen( ring.translated( shift ), context );
      // Walls join footprint point i to roof point i, so a ring whose two versions differ in point
      // count is left out of both lists. This keeps the indexes of the lists in step.
      if ( f.size() < 3 || r.size() != f.size() )
        continue;
      foot << f;
      roof << r;
    }
    if ( !foot.isEmpty() )
    {
      footprints << foot;
      roofs << roof;
    }
  }
  if ( footprints.isEmpty() )
    return false;

  painter->save();
  if ( mShadowEnabled && mShadowSpread > 0 )
  {
    // A band of the spread around the footprint, under everything else.
    QPainterPath path;
    // Odd-even filling leaves the inside of a hole open, apart from the band along its edge.
    path.setFillRule( Qt::OddEvenFill );
    for ( const QList<QPolygonF> &foot : qAsConst( footprints ) )
      for ( const QPolygonF &ring : foot )
        path.addPolygon( ring );
    const double spread = OrvSymbolLayerV2Utils::convertToPainterUnits( context, mShadowSpread, OrvSymbolV2::MM );
    // The pen is centred on the outline, so only half its width falls outside: a spread of 20
    // painter units needs a pen of 40.
    QPen pen( mShadowColor, 2 * spread );
    pen.setJoinStyle( Qt::RoundJoin );
    painter->setPen( pen );
    painter->setBrush( mShadowColor );
    painter->drawPath( path );
  }

  // Walls, the farthest along the view direction first.
  QPointF view = roofs.first().first().first() - footprints.first().first().first();
  const double viewLength = std::hypot( view.x(), view.y() );
  if ( viewLength > 0 )
    view /= viewLength;
  QList<Wall> walls;
  for ( int p = 0; p < footprints.size(); ++p )
  {
    for ( int r = 0; r < footprints.at( p ).size(); ++r )
    {
      const QPolygonF &f = footprints.at( p ).at( r );
      const QPolygonF &t = roofs.at( p ).at( r );
      // A closed ring repeats its first point, so the 5 points of a square give 4 walls.
      for ( int i = 0; i + 1 < f.size(); ++i )
      {
        Wall w;
        // Footprint start and end, then roof end and start: swapping the last two would make the
        // outline cross itself.
        w.quad << f.at( i ) << f.at( i + 1 ) << t.at( i + 1 ) << t.at( i );
        const QPointF mid = ( f.at( i ) + f.at( i + 1 ) ) / 2;
        // Projects the wall's middle on the view. With view (0, -1), a middle at y = 50 gives -50
        // and one at y = 100 gives -100, so the one at 50 is painted first and the other may cover
        // it.
        w.depth = mid.x() * view.x() + mid.y() * view.y();
        w.color = mWallColor;
        if ( mWallShading )
        {
          // Lit from the west: walls facing it bright, walls facing east dark.
          const QPointF edge = f.at( i + 1 ) - f.at( i );
          const double len = std::hypot( edge.x(), edge.y() );
          const double facing = len > 0 ? edge.y() / len : 0.0;  // -1 .. 1
          // The factor runs from 100, the wall colour unchanged, to 180: an edge of (0, -10) gives
          // 100, (10, 0) gives 140 and (0, 10) gives 180.
          w.color = mWallColor.darker( 100 + static_cast<int>( std::round( 40 * ( 1 + facing ) ) ) );
        }
        walls << w;
      }
    }
  }
  std::stable_sort( walls.begin(), walls.end(), []( const Wall &a, const Wall &b ) { return a.depth > b.depth; } );
  for ( const Wall &w : qAsConst( walls ) )
  {
    QColor c = w.color;
    if ( selected )
      c = context.selectionColor();
    // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
    painter->setPen( QPen( c, 0 ) );
    painter->setBrush( c );
    painter->drawPolygon( w.quad );
  }
  // Restored before the roof, so that the symbol does not inherit the pen and brush of the walls.
  painter->restore();

  // The roof, drawn with the renderer's symbol.
  OrvFillSymbolV2 *fill = static_cast<OrvFillSymbolV2 *>( mSymbol.get() );
  for ( QList<QPolygonF> &roof : roofs )
  {
    // Taking the first ring out leaves just the others in the list, which is passed on as the
    // holes.
    const QPolygonF exterior = roof.takeFirst();
    fill->renderPolygon( exterior, &roof, &feature, context, -1, selected );
  }
  return true;
}

QStringList Orv25DRenderer::usedAttributes()
{
  QStringList attributes = mSymbol ? mSymbol->usedAttributes().values() : QStringList();
  std::unique_ptr<OrvExpression> e( OrvSymbolLayerV2Utils::fieldOrExpressionToExpression( mHeight ) );
  if ( e )
    for ( const QString &name : e->referencedColumns() )
      if ( !attributes.contains( name ) )
        attributes << name;
  return attributes;
}

// The symbol is cloned, so the two renderers can be changed apart. The prepared expression and the
// fields are not copied: the copy needs its own startRender().
OrvFeatureRendererV2 *Orv25DRenderer::clone() const
{
  Orv25DRenderer *c = new Orv25DRenderer();
  c->mSymbol.reset( mSymbol ? mSymbol->clone() : nullptr );
  c->mRoofColor = mRoofColor;
  c->mWallColor = mWallColor;
  c->mWallShading = mWallShading;
  c->mShadowColor = mShadowColor;
  c->mShadowEnabled = mShadowEnabled;
  c->mShadowSpread = mShadowSpread;
  c->mHeight = mHeight;
  c->mAngle = mAngle;
  copyRendererData( c );
  return c;
}

// The same symbol for every feature; it stays the renderer's, so callers must not delete it.
OrvSymbolV2 *Orv25DRenderer::symbolForFeature( OrvFeature &, OrvRenderContext & )
{
  return mSymbol.get();
}

OrvSymbolV2List Orv25DRenderer::symbols( OrvRenderContext & )
{
  OrvSymbolV2List list;
  if ( mSymbol )
    list << mSymbol.get();
  return list;
}

OrvLegendSymbolListV2 Orv25DRenderer::legendSymbolItemsV2() const
{
  OrvLegendSymbolListV2 list;
  if ( mSymbol )
    list << OrvLegendSymbolItemV2( mSymbol.get(), QString(), QStringLiteral( "0" ) );
  return list;
}

OrvFeatureRendererV2 *Orv25DRenderer::create( QDomElement &element )
{
  Orv25DRenderer *r = new Orv25DRenderer();
  const QDomElement symbols = element.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbols.isNull() )
  {
    OrvSymbolV2 *symbol = OrvSymbolLayerV2Utils::loadSymbol( symbols );
    // Another symbol type is deleted and the default kept, since renderFeature() casts the symbol
    // to a fill.
    if ( symbol && symbol->type() == OrvSymbolV2::Fill )
      r->mSymbol.reset( symbol );
    else
      delete symbol;
  }
  auto colour = [&element]( const char *name, const QColor &fallback )
  {
    const QString text = element.attribute( QLatin1String( name ) );
    const QColor c = text.isEmpty() ? QColor() : OrvSymbolLayerV2Utils::decodeColor( text );
    return c.isValid() ? c : fallback;
  };
  r->mRoofColor = colour( "roof_color", r->mSymbol ? r->mSymbol->color() : r->mRoofColor );
  r->mWallColor = colour( "wall_color", r->mWallColor );
  r->mShadowColor = colour( "shadow_color", r->mShadowColor );
  // A missing attribute counts as on, and any text other than "1" as off.
  r->mWallShading = element.attribute( QStringLiteral( "wall_shading" ), QStringLiteral( "1" ) ) == QLatin1String( "1" );
  r->mShadowEnabled = element.attribute( QStringLiteral( "shadow" ), QStringLiteral( "1" ) ) == QLatin1String( "1" );
  bool ok = false;
  const double spread = element.attribute( QStringLiteral( "shadow_spread" ) ).toDouble( &ok );
  if ( ok )
    r->mShadowSpread = spread;
  // Tests for presence, not for text, so an empty height that was saved stays empty and does not
  // turn back into the default "10".
  if ( element.hasAttribute( QStringLiteral( "height" ) ) )
    r->mHeight = element.attribute( QStringLiteral( "height" ) );
  const double angle = element.attribute( QStringLiteral( "angle" ) ).toDouble( &ok );
  if ( ok )
    r->mAngle = angle;
  return r;
}

QDomElement Orv25DRenderer::save( QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, element );
  element.setAttribute( QStringLiteral( "roof_color" ), OrvSymbolLayerV2Utils::encodeColor( mRoofColor ) );
  element.setAttribute( QStringLiteral( "wall_color" ), OrvSymbolLayerV2Utils::encodeColor( mWallColor ) );
  element.setAttribute( QStringLiteral( "wall_shading" ), mWallShading ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  element.setAttribute( QStringLiteral( "shadow_color" ), OrvSymbolLayerV2Utils::encodeColor( mShadowColor ) );
  element.setAttribute( QStringLiteral( "shadow" ), mShadowEnabled ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  // 17 significant digits bring a double back from its text unchanged.
  element.setAttribute( QStringLiteral( "shadow_spread" ), QString::number( mShadowSpread, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "height" ), mHeight );
  element.setAttribute( QStringLiteral( "angle" ), QString::number( mAngle, 'g', 17 ) );
  if ( mSymbol )
    element.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QString(), mSymbol.get(), doc ) );
  return element;
}

// Without a renderer the result has the default settings. The type name is what makes the downcast
// of the clone valid.
Orv25DRenderer *Orv25DRenderer::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( renderer && renderer->type() == QLatin1String( "25dRenderer" ) )
    return static_cast<Orv25DRenderer *>( renderer->clone() );
  Orv25DRenderer *r = new Orv25DRenderer();
  if ( renderer )
    copyRendererData( renderer, r );
  return r;
}
