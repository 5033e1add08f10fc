/*
 * Collects points by their distance on screen while features arrive, then draws each group spread
 * out once all are known. startRender() empties the groups and converts the tolerance to pixels,
 * renderFeature() files each point in mGroups with mCells as a search grid, and stopRender() hands
 * the groups to drawGroup(), which takes its layout from positions(). The embedded renderer
 * decides which points take part and supplies their symbols, so it stays started until the last
 * group is drawn. The groups, the grid and the label flags are valid only between startRender()
 * and stopRender().
 */
#include "symbology/renderers/orvpointdisplacementrenderer.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "geometry/orvgeometry.h"
#include "runtime/orvguiapplication.h"
#include "geometry/orvpointv2.h"
#include "rendering/orvrendercontext.h"
#include "symbology/renderers/orvsinglesymbolrendererv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

// Starts with working defaults that callers may replace; create() keeps this grey centre marker
// when the element holds no marker symbol.
OrvPointDisplacementRenderer::OrvPointDisplacementRenderer( const QString &labelAttributeName )
  : OrvEmbeddingRenderer( QStringLiteral( "pointDisplacement" ), new OrvSingleSymbolRendererV2( OrvSymbolV2::defaultSymbol( Orvo::Point ) ) )
  , mLabelAttributeName( labelAttributeName )
  , mCenterSymbol( OrvMarkerSymbolV2::createSimple( { { QStringLiteral( "name" ), QStringLiteral( "circle" ) },
                                                      { QStringLiteral( "color" ), QStringLiteral( "125,125,125" ) },
                                                      { QStringLiteral( "size" ), QStringLiteral( "1.2" ) },
                                                      { QStringLiteral( "outline_style" ), QStringLiteral( "no" ) } } ) )
{
}

OrvPointDisplacementRenderer::~OrvPointDisplacementRenderer() = default;

void OrvPointDisplacementRenderer::setCenterSymbol( OrvMarkerSymbolV2 *symbol )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the symbol and keep a
  // dangling pointer, hence the test.
  if ( symbol != mCenterSymbol.get() )
    mCenterSymbol.reset( symbol );
}

OrvPointDisplacementRenderer *OrvPointDisplacementRenderer::clone() const
{
  OrvPointDisplacementRenderer *r = new OrvPointDisplacementRenderer( mLabelAttributeName );
  // The embedded renderer and the centre symbol are cloned, so the two objects share neither. Null
  // is passed on as well, because the constructor has already put defaults in both places. The
  // state of a running render is not copied: the clone needs its own startRender().
  r->setEmbeddedRenderer( mEmbedded ? mEmbedded->clone() : nullptr );
  r->mLabelFont = mLabelFont;
  r->mLabelColor = mLabelColor;
  r->mMaxLabelScaleDenominator = mMaxLabelScaleDenominator;
  r->mCircleWidth = mCircleWidth;
  r->mCircleColor = mCircleColor;
  r->mCircleRadiusAddition = mCircleRadiusAddition;
  r->setCenterSymbol( mCenterSymbol ? mCenterSymbol->clone() : nullptr );
  r->mTolerance = mTolerance;
  r->mToleranceUnit = mToleranceUnit;
  r->mToleranceMapUnitScale = mToleranceMapUnitScale;
  r->mPlacement = mPlacement;
  copyRendererData( r );
  return r;
}

void OrvPointDisplacementRenderer::toSld( QDomDocument &doc, QDomElement &element ) const
{
  toSld( doc, element, OrvStringMap() );
}

void OrvPointDisplacementRenderer::toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const
{
  // Only the embedded symbology is exported; the displacement, circles, centre symbol and labels
  // are not written.
  if ( mEmbedded )
    mEmbedded->toSld( doc, element, props );
}

void OrvPointDisplacementRenderer::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  mGroups.clear();
  mCells.clear();
  mRendering = true;
  if ( mEmbedded )
    mEmbedded->startRender( context, fields );
  if ( mCenterSymbol )
    mCenterSymbol->startRender( context, &fields );
  mTolerancePixels = OrvSymbolLayerV2Utils::convertToPainterUnits( context, mTolerance, mToleranceUnit, mToleranceMapUnitScale );
  // A NaN or infinite tolerance would spoil the grid arithmetic in renderFeature(). With 0, only
  // points at exactly the same pixel position share a group.
  if ( !std::isfinite( mTolerancePixels ) )
    mTolerancePixels = 0.0;
  mLabelIndex = mLabelAttributeName.isEmpty() ? -1 : fields.indexFromName( mLabelAttributeName );
  // A limit of 0 or below sets no limit. With a limit of 5000, labels appear at a renderer scale
  // of 2500 but not at 10000.
  mDrawLabels = mLabelIndex >= 0 && ( mMaxLabelScaleDenominator <= 0 || context.rendererScale() <= mMaxLabelScaleDenominator );
  // Text needs the fonts of a GUI application; without one the labels are left out.
  if ( !OrvGuiApplication::isRunning() )
    mDrawLabels = false;
}

// True for a point means that it was put in a group, not that it is drawn yet; false means that it
// was left out. For other geometries the embedded renderer's own result is returned.
bool OrvPointDisplacementRenderer::renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  if ( !mEmbedded || !feature.constGeometry() )
    return false;
  const OrvPointV2 *point = dynamic_cast<const OrvPointV2 *>( feature.constGeometry()->constGet() );
  // Geometries that are not an OrvPointV2, and calls outside a running render, bypass the
  // grouping, since no stopRender() would draw what they left in a group.
  if ( !point || !mRendering )
    return mEmbedded->renderFeature( feature, context, layer, selected, drawVertexMarker );
  // Points the embedded renderer would not draw must stay out of the groups: they would take up a
  // place on the circle and pull the centre towards them.
  if ( !mEmbedded->willRenderFeature( feature, context ) )
    return false;

  Member member;
  // Kept by value, as the point is drawn in stopRender(), long after the caller's feature may have
  // moved on.
  member.feature = feature;
  OrvSymbolV2::_getPoint( member.point, context, point );
  // A position that is not finite has no grid cell, and converting it to int would be undefined.
  if ( !std::isfinite( member.point.x() ) || !std::isfinite( member.point.y() ) )
    return false;
  member.selected = selected;
  member.drawVertexMarker = drawVertexMarker;

  // The first group whose first point lies within the tolerance takes the point.
  const double cellSize = std::max( mTolerancePixels, 1.0 );
  // Cells are at least as wide as the tolerance, so a group in reach is at most one cell away and
  // the 3 by 3 block below is enough; the minimum of 1 avoids dividing by 0. Rounding down, not
  // towards zero, keeps cells equally wide on both sides of 0: with a tolerance of 10, the point
  // (25, -3) falls in cell (2, -1).
  const int cx = static_cast<int>( std::floor( member.point.x() / cellSize ) );
  const int cy = static_cast<int>( std::floor( member.point.y() / cellSize ) );
  int found = -1;
  for ( int dy = -1; dy <= 1 && found < 0; ++dy )
  {
    for ( int dx = -1; dx <= 1 && found < 0; ++dx )
    {
      const auto it = mCells.constFind( qMakePair( cx + dx, cy + dy ) );
      if ( it == mCells.constEnd() )
        continue;
      for ( int index : it.value() )
      {
        // The distance is taken to the group's first point alone, so groups do not grow in chains.
        // With a tolerance of 10 and points arriving at x = 0, 8 and 16, the second joins the
        // first, while the third is 16 away from it and opens its own group. Grouping therefore
        // depends on the order of the features.
        const QPointF d = mGroups.at( index ).first().point - member.point;
        if ( std::hypot( d.x(), d.y() ) <= mTolerancePixels )
        {
          found = index;
          break;
        }
      }
    }
  }
  if ( found >= 0 )
    mGroups[found].append( member );
  else
  {
    // The size before the append is the index the new group will get, so this line must come
    // first. Later members are not entered in the grid, which leaves each group in exactly one
    // cell.
    mCells[qMakePair( cx, cy )].append( mGroups.size() );
    mGroups.append( Group() << member );
  }
  return true;
}

// Places are returned in member order, so place i belongs to member i. Angle 0 is straight above
// the centre and, as y grows downwards on screen, the places run clockwise.
QList<QPointF> OrvPointDisplacementRenderer::positions( int count, QPointF centre, double diagonal, double addition, QList<double> &circles ) const
{
  QList<QPointF> result;
  // Keeps the radius above 0 when no marker symbol could be measured.
  diagonal = std::max( diagonal, 1.0 );
  if ( mPlacement == ConcentricRings )
  {
    int placed = 0;
    for ( int ring = 1; placed < count; ++ring )
    {
      const double radius = ring * diagonal + addition;
      // Ring n has room for floor( 2 * pi * n ) symbols: 6, 12, 18 and so on. With 20 members and
      // a diagonal of 10, the rings hold 6, 12 and 2 symbols at radii 10, 20 and 30, plus the
      // addition, which moves all rings outwards without changing their capacity.
      const int capacity = std::max( 1, static_cast<int>( std::floor( 2 * M_PI * ring * diagonal / diagonal ) ) );
      const int here = std::min( capacity, count - placed );
      for ( int i = 0; i < here; ++i )
      {
        // Dividing by the number actually placed spreads a part-filled last ring evenly: 2 symbols
        // stand opposite each other.
        const double angle = 2 * M_PI * i / here;
        result << QPointF( centre.x() + radius * std::sin( angle ), centre.y() - radius * std::cos( angle ) );
      }
      circles << radius;
      placed += here;
    }
    return result;
  }
  // One ring whose neighbouring symbols do not overlap.
  const double radius = std::max( diagonal, diagonal / ( 2 * std::sin( M_PI / std::max( count, 2 ) ) ) ) + addition;
  // Neighbours on a circle are 2 * radius * sin( pi / count ) apart, and the radius is solved from
  // that for a gap of one diagonal. With a diagonal of 10, up to 6 symbols use the minimum radius
  // of 10, while 12 symbols need about 19.3.
  for ( int i = 0; i < count; ++i )
  {
    const double angle = 2 * M_PI * i / count;
    result << QPointF( centre.x() + radius * std::sin( angle ), centre.y() - radius * std::cos( angle ) );
  }
  circles << radius;
  return result;
}

void OrvPointDisplacementRenderer::drawGroup( Group &group, OrvRenderContext &context )
{
  // A lone point is not displaced: the embedded renderer draws it in place, without circle, centre
  // symbol or label.
  if ( group.size() == 1 )
  {
    Member &m = group.first();
    context.expressionContext().setFeature( m.feature );
    mEmbedded->renderFeature( m.feature, context, -1, m.selected, m.drawVertexMarker );
    return;
  }
  QPainter *painter = context.painter();
  QPointF centre( 0, 0 );
  double diagonal = 0.0;
  // First pass: sums the positions and measures the symbols, as the layout needs both before
  // anything is drawn. The context's feature is set for each member because it would otherwise
  // still be that of another one.
  for ( Member &m : group )
  {
    centre += m.point;
    context.expressionContext().setFeature( m.feature );
    for ( OrvSymbolV2 *symbol : mEmbedded->symbolsForFeature( m.feature, context ) )
    {
      if ( symbol && symbol->type() == OrvSymbolV2::Marker )
      {
        const QRectF box = static_cast<OrvMarkerSymbolV2 *>( symbol )->bounds( m.point, context, m.feature );
        // The largest diagonal of the group spaces all its members; a box of 6 by 8 gives 10.
        // Symbols other than markers are neither measured here nor drawn below.
        diagonal = std::max( diagonal, std::hypot( box.width(), box.height() ) );
      }
    }
  }
  // The centre is the mean of the members: (0, 0), (4, 0) and (2, 6) give (2, 2).
  centre /= group.size();
  const double addition = OrvSymbolLayerV2Utils::convertToPainterUnits( context, mCircleRadiusAddition, OrvSymbolV2::MM );
  QList<double> circles;
  const QList<QPointF> places = positions( group.size(), centre, diagonal, addition, circles );

  if ( painter )
  {
    // Circles come first so that the centre symbol and the markers lie on top of them; save and
    // restore keep this pen and brush from affecting later drawing.
    painter->save();
    QPen pen( mCircleColor );
    pen.setWidthF( OrvSymbolLayerV2Utils::convertToPainterUnits( context, mCircleWidth, OrvSymbolV2::MM ) );
    painter->setPen( pen );
    painter->setBrush( Qt::NoBrush );
    for ( double r : qAsConst( circles ) )
      painter->drawEllipse( centre, r, r );
    painter->restore();
  }
  if ( mCenterSymbol )
    mCenterSymbol->renderPoint( centre, &group.first().feature, context, -1, false );

  // Second pass: a member can have several marker symbols, and all of them go to its one place.
  for ( int i = 0; i < group.size(); ++i )
  {
    Member &m = group[i];
    context.expressionContext().setFeature( m.feature );
    for ( OrvSymbolV2 *symbol : mEmbedded->symbolsForFeature( m.feature, context ) )
    {
      if ( symbol && symbol->type() == OrvSymbolV2::Marker )
        static_cast<OrvMarkerSymbolV2 *>( symbol )->renderPoint( places.at( i ), &m.feature, context, -1, m.selected );
    }
    if ( mDrawLabels && painter )
    {
      const QVariant value = m.feature.attribute( mLabelIndex );
      const QString text = value.isNull() ? QString() : value.toString();
      if ( !text.isEmpty() )
      {
        painter->save();
        painter->setFont( mLabelFont );
        painter->setPen( mLabelColor );
        // Outwards from the centre, beside the symbol.
        const QPointF out = places.at( i ) - centre;
        // The lower bound avoids dividing by 0 when the place coincides with the centre.
        const double len = std::max( 1e-9, std::hypot( out.x(), out.y() ) );
        // Half a diagonal plus 1 pixel beyond the place: 6 pixels for a diagonal of 10.
        const QPointF anchor = places.at( i ) + out / len * ( diagonal / 2 + 1 );
        // Measured for the painter's device, so that the width matches the text as drawn there.
        const QFontMetricsF fm( mLabelFont, painter->device() );
        const double width = fm.horizontalAdvance( text );
        // drawText() takes the left end of the baseline. Left of the centre the text is therefore
        // moved back by its width to end at the anchor, and below the centre it is moved down by
        // the ascent to hang under it.
        const double x = out.x() >= 0 ? anchor.x() : anchor.x() - width;
        const double y = out.y() >= 0 ? anchor.y() + fm.ascent() : anchor.y();
        painter->drawText( QPointF( x, y ), text );
        painter->restore();
      }
    }
  }
}

void OrvPointDisplacementRenderer::stopRender( OrvRenderContext &context )
{
  mRendering = false;
  // Drawing comes before the stopRender() calls below, because drawGroup() still needs the started
  // symbols. When rendering is cancelled the remaining groups are dropped, but the cleanup still
  // runs.
  if ( mEmbedded )
  {
    for ( Group &group : mGroups )
    {
      if ( context.renderingStopped() )
        break;
      drawGroup( group, context );
    }
  }
  mGroups.clear();
  mCells.clear();
  if ( mCenterSymbol )
    mCenterSymbol->stopRender( context );
  if ( mEmbedded )
    mEmbedded->stopRender( context );
}

QStringList OrvPointDisplacementRenderer::usedAttributes()
{
  // Adds the label field and the centre symbol's fields to those of the embedded renderer, each
  // name once, since drawGroup() reads them from the stored features.
  QStringList attributes = OrvEmbeddingRenderer::usedAttributes();
  if ( !mLabelAttributeName.isEmpty() && !attributes.contains( mLabelAttributeName ) )
    attributes << mLabelAttributeName;
  if ( mCenterSymbol )
  {
    for ( const QString &name : mCenterSymbol->usedAttributes() )
      if ( !attributes.contains( name ) )
        attributes << name;
  }
  return attributes;
}

OrvFeatureRendererV2 *OrvPointDisplacementRenderer::create( QDomElement &element )
{
  OrvFeatureRendererV2 *sub = nullptr;
  QDomElement embedded = element.firstChildElement( QStringLiteral( "renderer-v2" ) );
  if ( !embedded.isNull() )
  {
    // Loaded before the new renderer is built, so a failure has nothing to free. An embedded
    // element that cannot be loaded fails the whole call, whereas a missing one gives a renderer
    // without an embedded one, which draws nothing.
    sub = OrvFeatureRendererV2::load( embedded );
    if ( !sub )
      return nullptr;
  }
  OrvPointDisplacementRenderer *r = new OrvPointDisplacementRenderer( element.attribute( QStringLiteral( "labelAttributeName" ) ) );
  r->setEmbeddedRenderer( sub );
  QFont font;
  if ( font.fromString( element.attribute( QStringLiteral( "labelFont" ) ) ) )
    r->setLabelFont( font );
  // Any value but 1, including text that is not a number, gives the single ring. The defaults for
  // absent attributes here and below equal the initial values of the members.
  r->setPlacement( element.attribute( QStringLiteral( "placement" ), QStringLiteral( "0" ) ).toInt() == 1 ? ConcentricRings : Ring );
  r->setCircleWidth( element.attribute( QStringLiteral( "circleWidth" ), QStringLiteral( "0.4" ) ).toDouble() );
  r->setCircleColor( OrvSymbolLayerV2Utils::decodeColor( element.attribute( QStringLiteral( "circleColor" ), QStringLiteral( "125,125,125,255" ) ) ) );
  r->setLabelColor( OrvSymbolLayerV2Utils::decodeColor( element.attribute( QStringLiteral( "labelColor" ), QStringLiteral( "0,0,0,255" ) ) ) );
  r->setCircleRadiusAddition( element.attribute( QStringLiteral( "circleRadiusAddition" ), QStringLiteral( "0" ) ).toDouble() );
  r->setMaxLabelScaleDenominator( element.attribute( QStringLiteral( "maxLabelScaleDenominator" ), QStringLiteral( "-1" ) ).toDouble() );
  r->setTolerance( element.attribute( QStringLiteral( "tolerance" ), QStringLiteral( "3" ) ).toDouble() );
  r->setToleranceUnit( OrvSymbolLayerV2Utils::decodeOutputUnit( element.attribute( QStringLiteral( "toleranceUnit" ), QStringLiteral( "MM" ) ) ) );
  r->setToleranceMapUnitScale( OrvSymbolLayerV2Utils::decodeMapUnitScale( element.attribute( QStringLiteral( "toleranceUnitScale" ) ) ) );
  // Looks at direct children only, so symbols inside the embedded renderer's element are not taken
  // for the centre symbol.
  const QDomElement centre = element.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !centre.isNull() )
  {
    OrvSymbolV2 *symbol = OrvSymbolLayerV2Utils::loadSymbol( centre );
    // setCenterSymbol() takes a marker over; a symbol of another type has no owner and is deleted
    // here.
    if ( symbol && symbol->type() == OrvSymbolV2::Marker )
      r->setCenterSymbol( static_cast<OrvMarkerSymbolV2 *>( symbol ) );
    else
      delete symbol;
  }
  return r;
}

QDomElement OrvPointDisplacementRenderer::save( QDomDocument &doc )
{
  QDomElement element = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, element );
  element.setAttribute( QStringLiteral( "labelAttributeName" ), mLabelAttributeName );
  element.setAttribute( QStringLiteral( "labelFont" ), mLabelFont.toString() );
  element.setAttribute( QStringLiteral( "placement" ), static_cast<int>( mPlacement ) );
  // 17 significant digits let a double be read back as exactly the same value.
  element.setAttribute( QStringLiteral( "circleWidth" ), QString::number( mCircleWidth, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "circleColor" ), OrvSymbolLayerV2Utils::encodeColor( mCircleColor ) );
  element.setAttribute( QStringLiteral( "labelColor" ), OrvSymbolLayerV2Utils::encodeColor( mLabelColor ) );
  element.setAttribute( QStringLiteral( "circleRadiusAddition" ), QString::number( mCircleRadiusAddition, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "maxLabelScaleDenominator" ), QString::number( mMaxLabelScaleDenominator, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "tolerance" ), QString::number( mTolerance, 'g', 17 ) );
  element.setAttribute( QStringLiteral( "toleranceUnit" ), OrvSymbolLayerV2Utils::encodeOutputUnit( mToleranceUnit ) );
  element.setAttribute( QStringLiteral( "toleranceUnitScale" ), OrvSymbolLayerV2Utils::encodeMapUnitScale( mToleranceMapUnitScale ) );
  if ( mEmbedded )
    element.appendChild( mEmbedded->save( doc ) );
  if ( mCenterSymbol )
    element.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QStringLiteral( "centerSymbol" ), mCenterSymbol.get(), doc ) );
  return element;
}

OrvPointDisplacementRenderer *OrvPointDisplacementRenderer::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( !renderer )
    return nullptr;
  const QString type = renderer->type();
  // The type string is what makes the cast valid. A renderer of this kind is cloned with all its
  // settings and not embedded in another.
  if ( type == QLatin1String( "pointDisplacement" ) )
    return static_cast<const OrvPointDisplacementRenderer *>( renderer )->clone();
  if ( type == QLatin1String( "singleSymbol" ) || type == QLatin1String( "categorizedSymbol" )
       || type == QLatin1String( "graduatedSymbol" ) || type == QLatin1String( "RuleRenderer" ) )
  {
    // A clone is embedded, so the source stays with its owner. Types not listed give null.
    OrvFeatureRendererV2 *copy = renderer->clone();
    if ( !copy )
      return nullptr;
    OrvPointDisplacementRenderer *r = new OrvPointDisplacementRenderer();
    r->setEmbeddedRenderer( copy );
    return r;
  }
  return nullptr;
}
