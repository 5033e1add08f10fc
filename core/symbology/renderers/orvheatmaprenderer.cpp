/*
 * Draws a density surface: each vertex spreads its feature's weight over nearby cells of a grid,
 * and the sums are coloured along a ramp. startRender sizes and clears the grid mValues,
 * renderFeature evaluates the weight and calls addPoint per vertex, and stopRender paints the grid
 * as one image. Nothing reaches the painter before stopRender, so the three must run in that
 * order. An empty mValues is the shared sign that there is nothing to collect or paint.
 */
#include "symbology/renderers/orvheatmaprenderer.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPaintDevice>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvpointv2.h"
#include "types/orvrectangle.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"
#include "symbology/symbols/orvvectorgradientcolorrampv2.h"
#include "geometry/orvvertexid.h"

OrvHeatmapRenderer::OrvHeatmapRenderer()
  : OrvFeatureRendererV2( QStringLiteral( "heatmapRenderer" ) )
  , mGradientRamp( new OrvVectorGradientColorRampV2( QColor( 255, 255, 255, 0 ), QColor( 200, 0, 0 ) ) )
{
}

OrvHeatmapRenderer::~OrvHeatmapRenderer() = default;

// Takes ramp over. Passing the ramp already held changes nothing, so it is not deleted while still
// in use. Null is accepted, and stopRender then paints nothing.
void OrvHeatmapRenderer::setColorRamp( OrvVectorColorRampV2 *ramp )
{
  if ( ramp != mGradientRamp.get() )
    mGradientRamp.reset( ramp );
}

// The side of a grid cell in device pixels, so a higher mRenderQuality means a coarser and faster
// picture. Values are held to 1 to 100 here, which keeps the divisions by the cell size valid when
// the setting is 0 or negative.
int OrvHeatmapRenderer::cellSize() const
{
  return std::max( 1, std::min( mRenderQuality, 100 ) );
}

void OrvHeatmapRenderer::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  mFields = fields;
  mValues.clear();
  mGridWidth = mGridHeight = 0;
  mCalculatedMax = 0.0;
  mDrewSomething = false;
  mWeightExpression.reset();
  if ( !mWeightExpressionString.trimmed().isEmpty() )
  {
    mWeightExpression.reset( OrvSymbolLayerV2Utils::fieldOrExpressionToExpression( mWeightExpressionString ) );
    if ( mWeightExpression )
      mWeightExpression->prepare( &context.expressionContext() );
  }
  QPainter *painter = context.painter();
  if ( !painter || !painter->device() )
    return;
  const int cell = cellSize();
  // Rounds up so that the last partial cell is covered: 1000 pixels with cells of 3 give ( 1000 +
  // 2 ) / 3 = 334 cells, or 1002 pixels.
  mGridWidth = ( painter->device()->width() + cell - 1 ) / cell;
  mGridHeight = ( painter->device()->height() + cell - 1 ) / cell;
  // Bounded so that a huge device or a hostile quality cannot take the memory.
  if ( static_cast<qint64>( mGridWidth ) * mGridHeight > 64LL * 1024 * 1024 )
    mGridWidth = mGridHeight = 0;
  // A grid over the limit has both sizes at 0, so this leaves mValues empty and renderFeature
  // rejects each feature.
  mValues.fill( 0.0, mGridWidth * mGridHeight );
  // Kept in cells and not in pixels, because addPoint measures distances on the grid.
  mRadiusCells = OrvSymbolLayerV2Utils::convertToPainterUnits( context, mRadius, mRadiusUnit, mRadiusMapUnitScale ) / cell;
}

void OrvHeatmapRenderer::addPoint( QPointF pixel, double weight )
{
  const int cell = cellSize();
  const double cx = pixel.x() / cell;
  const double cy = pixel.y() / cell;
  // The lower limit of half a cell keeps r2 above zero for the division in the kernel.
  const double r = std::max( mRadiusCells, 0.5 );
  // The square around the point is clipped to the grid. A point outside the device still adds to
  // the cells it reaches, and one too far away leaves an empty loop.
  const int x0 = std::max( 0, static_cast<int>( std::floor( cx - r ) ) );
  const int x1 = std::min( mGridWidth - 1, static_cast<int>( std::ceil( cx + r ) ) );
  const int y0 = std::max( 0, static_cast<int>( std::floor( cy - r ) ) );
  const int y1 = std::min( mGridHeight - 1, static_cast<int>( std::ceil( cy + r ) ) );
  const double r2 = r * r;
  for ( int y = y0; y <= y1; ++y )
  {
    // Distances are taken to the centre of the cell, hence the 0.5.
    const double dy = y + 0.5 - cy;
    for ( int x = x0; x <= x1; ++x )
    {
      const double dx = x + 0.5 - cx;
      const double d2 = dx * dx + dy * dy;
      if ( d2 > r2 )
        continue;
      // Quartic (biweight) kernel: 1 at the point, 0 at the radius.
      const double t = 1.0 - d2 / r2;
      // Halfway to the radius d2 / r2 is 0.25 and t is 0.75, so a point of weight 2 adds 2 *
      // 0.5625 = 1.125 to the cell.
      double &v = mValues[y * mGridWidth + x];
      v += weight * t * t;
      mCalculatedMax = std::max( mCalculatedMax, v );
    }
  }
}

bool OrvHeatmapRenderer::renderFeature( OrvFeature &feature, OrvRenderContext &context, int, bool, bool )
{
  const OrvGeometry *geometry = feature.constGeometry();
  if ( !geometry || !geometry->constGet() || mValues.isEmpty() )
    return false;
  double weight = 1.0;
  if ( mWeightExpression )
  {
    OrvExpressionContext &ec = context.expressionContext();
    ec.setFeature( feature );
    ec.setFields( mFields );
    const QVariant value = mWeightExpression->evaluate( &ec );
    bool ok = false;
    weight = value.toDouble( &ok );
    // A feature without a finite numeric weight is left out completely; a NaN or infinite weight
    // would spread to the cells it touches and to the maximum.
    if ( !ok || value.isNull() || !std::isfinite( weight ) )
      return false;
  }
  // Every vertex counts: the points of a point layer, the vertices of lines and polygons.
  OrvVertexId id;
  OrvPointV2 vertex;
  const OrvAbstractGeometryV2 *g = geometry->constGet();
  bool any = false;
  while ( g->nextVertex( id, vertex ) )
  {
    // Checked per vertex, so that cancelling takes effect within a large geometry too.
    if ( context.renderingStopped() )
      break;
    QPointF pixel;
    OrvSymbolV2::_getPoint( pixel, context, &vertex );
    if ( !std::isfinite( pixel.x() ) || !std::isfinite( pixel.y() ) )
      continue;
    addPoint( pixel, weight );
    any = true;
  }
  mDrewSomething = mDrewSomething || any;
  return any;
}

void OrvHeatmapRenderer::stopRender( OrvRenderContext &context )
{
  mWeightExpression.reset();
  QPainter *painter = context.painter();
  if ( !painter || !mGradientRamp || mValues.isEmpty() || context.renderingStopped() )
  {
    mValues.clear();
    return;
  }
  // A positive explicit maximum replaces the one found while adding points, which keeps colours
  // comparable between views with different densities.
  const double maximum = mExplicitMax > 0 ? mExplicitMax : mCalculatedMax;
  if ( maximum <= 0 )
  {
    mValues.clear();
    return;
  }
  // One image pixel per cell; drawing stretches it to the device. The format holds unpremultiplied
  // colour, which matches what rgba() gives.
  QImage image( mGridWidth, mGridHeight, QImage::Format_ARGB32 );
  image.fill( Qt::transparent );
  for ( int y = 0; y < mGridHeight; ++y )
  {
    QRgb *line = reinterpret_cast<QRgb *>( image.scanLine( y ) );
    for ( int x = 0; x < mGridWidth; ++x )
    {
      const double v = mValues[y * mGridWidth + x];
      // Cells without density stay transparent. With an inverted ramp they would otherwise take
      // the colour of its far end.
      if ( v <= 0 )
        continue;
      // Sums above an explicit maximum are cut to the end of the ramp: 30 with a maximum of 20
      // gives 1.0.
      double t = std::min( 1.0, v / maximum );
      if ( mInvertRamp )
        t = 1.0 - t;
      line[x] = mGradientRamp->color( t ).rgba();
    }
  }
  const int cell = cellSize();
  painter->save();
  // The grid is laid out in device pixels from the top left corner, so a transform on the painter
  // must not apply to it; save and restore bring it back.
  painter->resetTransform();
  painter->setRenderHint( QPainter::SmoothPixmapTransform, cell > 1 );
  painter->drawImage( QRectF( 0, 0, mGridWidth * cell, mGridHeight * cell ), image );
  painter->restore();
  mValues.clear();
}

// Features have no symbol of their own here, since they only add to the grid.
OrvSymbolV2 *OrvHeatmapRenderer::symbolForFeature( OrvFeature &, OrvRenderContext & )
{
  return nullptr;
}

OrvSymbolV2List OrvHeatmapRenderer::symbols( OrvRenderContext & )
{
  return OrvSymbolV2List();
}

QStringList OrvHeatmapRenderer::usedAttributes()
{
  if ( mWeightExpressionString.trimmed().isEmpty() )
    return QStringList();
  // Parses the text anew, because mWeightExpression exists only between startRender and
  // stopRender.
  std::unique_ptr<OrvExpression> e( OrvSymbolLayerV2Utils::fieldOrExpressionToExpression( mWeightExpressionString ) );
  return e ? e->referencedColumns() : QStringList();
}

QString OrvHeatmapRenderer::dump() const
{
  return QStringLiteral( "[HEATMAP]" );
}

// Copies the settings and a clone of the ramp, but not the grid of a rendering in progress.
OrvHeatmapRenderer *OrvHeatmapRenderer::clone() const
{
  OrvHeatmapRenderer *r = new OrvHeatmapRenderer();
  r->setColorRamp( mGradientRamp ? mGradientRamp->clone() : nullptr );
  r->mInvertRamp = mInvertRamp;
  r->mExplicitMax = mExplicitMax;
  r->mRadius = mRadius;
  r->mRadiusUnit = mRadiusUnit;
  r->mRadiusMapUnitScale = mRadiusMapUnitScale;
  r->mRenderQuality = mRenderQuality;
  r->mWeightExpressionString = mWeightExpressionString;
  copyRendererData( r );
  return r;
}

// Points just outside the view still reach into it within the radius. Without the larger extent
// they would not be requested and the density would fall off towards the edges.
void OrvHeatmapRenderer::modifyRequestExtent( OrvRectangle &extent, OrvRenderContext &context )
{
  const double grow = OrvSymbolLayerV2Utils::convertToMapUnits( context, mRadius, mRadiusUnit, mRadiusMapUnitScale );
  if ( std::isfinite( grow ) && grow > 0 )
    extent.grow( grow );
}

// A missing attribute takes the default given beside it, and a missing colorramp element leaves
// the ramp made by the constructor. The quality is stored as read, since cellSize limits it when
// used.
OrvFeatureRendererV2 *OrvHeatmapRenderer::create( QDomElement &element )
{
  OrvHeatmapRenderer *r = new OrvHeatmapRenderer();
  r->setRadius( element.attribute( QStringLiteral( "radius" ), QStringLiteral( "10" ) ).toDouble() );
  r->setRadiusUnit( OrvSymbolLayerV2Utils::decodeOutputUnit( element.attribute( QStringLiteral( "radius_unit" ), QStringLiteral( "MM" ) ) ) );
  r->setRadiusMapUnitScale( OrvSymbolLayerV2Utils::decodeMapUnitScale( element.attribute( QStringLiteral( "radius_map_unit_scale" ) ) ) );
  r->setMaximumValue( element.attribute( QStringLiteral( "max_value" ), QStringLiteral( "0" ) ).toDouble() );
  r->setRenderQuality( element.attribute( QStringLiteral( "quality" ), QStringLiteral( "3" ) ).toInt() );
  r->setWeightExpression( element.attribute( QStringLiteral( "weight_expression" ) ) );
  r->setInvertRamp( element.attribute( QStringLiteral( "invert_ramp" ), QStringLiteral( "0" ) ) == QLatin1String( "1" ) );
  const QDomElement rampElement = element.firstChildElement( QStringLiteral( "colorramp" ) );
  if ( !rampElement.isNull() )
    r->setColorRamp( OrvSymbolLayerV2Utils::loadColorRamp( rampElement ) );
  return r;
}

QDomElement OrvHeatmapRenderer::save( QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, element );
  element.setAttribute( QStringLiteral( "radius" ), QString::number( mRadius, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "radius_unit" ), OrvSymbolLayerV2Utils::encodeOutputUnit( mRadiusUnit ) );
  element.setAttribute( QStringLiteral( "radius_map_unit_scale" ), OrvSymbolLayerV2Utils::encodeMapUnitScale( mRadiusMapUnitScale ) );
  element.setAttribute( QStringLiteral( "max_value" ), QString::number( mExplicitMax, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "quality" ), QString::number( mRenderQuality ) );
  element.setAttribute( QStringLiteral( "weight_expression" ), mWeightExpressionString );
  element.setAttribute( QStringLiteral( "invert_ramp" ), mInvertRamp ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  if ( mGradientRamp )
    element.appendChild( OrvSymbolLayerV2Utils::saveColorRamp( QStringLiteral( "[source]" ), mGradientRamp.get(), doc ) );
  return element;
}

// A heatmap is cloned with its settings; another renderer passes on only the common renderer data,
// and null gives a default heatmap.
OrvHeatmapRenderer *OrvHeatmapRenderer::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( renderer && renderer->type() == QLatin1String( "heatmapRenderer" ) )
    return static_cast<const OrvHeatmapRenderer *>( renderer )->clone();
  OrvHeatmapRenderer *r = new OrvHeatmapRenderer();
  if ( renderer )
    copyRendererData( renderer, r );
  return r;
}
