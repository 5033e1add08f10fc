/*
 * Paints polygons with a pattern brush and then strokes their rings with an optional line symbol.
 * For each polygon renderPolygon() resets the angle, lets applyDataDefinedSettings() adjust the
 * settings, paints the pattern and draws the outline last. The layer owns mOutline, which may be
 * null, so the methods that use it test it first. startOutline() and stopOutline() must enclose
 * the renderPolygon() calls, because the outline needs its own start and stop.
 */
#include "symbology/symbollayers/orvimagefillsymbollayer.h"

#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QPainter>
#include <QPainterPath>

OrvImageFillSymbolLayer::OrvImageFillSymbolLayer()
{
}

OrvImageFillSymbolLayer::OrvImageFillSymbolLayer( const OrvImageFillSymbolLayer &other )
  : OrvFillSymbolLayerV2( other )
  , mBrush( other.mBrush )
  , mNextAngle( other.mNextAngle )
  , mOutlineWidth( other.mOutlineWidth )
  , mOutlineWidthUnit( other.mOutlineWidthUnit )
  , mOutlineWidthMapUnitScale( other.mOutlineWidthMapUnitScale )
  , mOutline( other.mOutline ? other.mOutline->clone() : nullptr )
{
}

OrvImageFillSymbolLayer &OrvImageFillSymbolLayer::operator=( const OrvImageFillSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  OrvFillSymbolLayerV2::operator=( other );
  mBrush = other.mBrush;
  mNextAngle = other.mNextAngle;
  mOutlineWidth = other.mOutlineWidth;
  mOutlineWidthUnit = other.mOutlineWidthUnit;
  mOutlineWidthMapUnitScale = other.mOutlineWidthMapUnitScale;
  // Cloned before the old outline is deleted, so a clone that throws leaves the current one valid.
  OrvLineSymbolV2 *outline = other.mOutline ? other.mOutline->clone() : nullptr;
  delete mOutline;
  mOutline = outline;
  return *this;
}

OrvImageFillSymbolLayer::~OrvImageFillSymbolLayer()
{
  delete mOutline;
}

// Does nothing by itself. It is called after mNextAngle is reset and before the pattern is
// painted, the point at which a feature's angle or brush can still be changed.
void OrvImageFillSymbolLayer::applyDataDefinedSettings( OrvSymbolV2RenderContext & )
{
}

QPainterPath OrvImageFillSymbolLayer::clipPath( const QPolygonF &points, const QList<QPolygonF> *rings )
{
  QPainterPath path;
  // Odd-even filling turns the rings into holes: a point inside a ring is enclosed twice, by the
  // polygon and by the ring, and so counts as outside.
  path.setFillRule( Qt::OddEvenFill );
  path.addPolygon( points );
  path.closeSubpath();
  if ( rings )
    for ( const QPolygonF &r : *rings )
    {
      path.addPolygon( r );
      path.closeSubpath();
    }
  return path;
}

void OrvImageFillSymbolLayer::paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  // The rotation goes into a copy, so that turns do not add up in mBrush from polygon to polygon.
  // The brush's own transform is applied first, then the angle in degrees.
  QBrush brush = mBrush;
  if ( !qFuzzyIsNull( mNextAngle ) )
    brush.setTransform( brush.transform() * QTransform().rotate( mNextAngle ) );
  p->setPen( Qt::NoPen );
  p->setBrush( brush );
  _renderPolygon( p, points, rings, context );
}

void OrvImageFillSymbolLayer::renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context )
{
  QPainter *p = context.renderContext().painter();
  if ( !p || points.isEmpty() )
    return;
  // Starting from the layer's angle each time keeps one feature's data-defined angle from carrying
  // over to the next.
  mNextAngle = mAngle;
  applyDataDefinedSettings( context );
  p->save();
  if ( context.selected() )
  {
    QColor sel = context.renderContext().selectionColor();
    p->setPen( Qt::NoPen );
    // The selection colour lies under the pattern and shows through its transparent parts; an
    // invalid colour is replaced by yellow.
    p->setBrush( sel.isValid() ? sel : QColor( 255, 255, 0 ) );
    _renderPolygon( p, points, rings, context );
  }
  paintPattern( p, points, rings, context );
  p->restore();

  // Drawn after restore(), so the pattern's brush and missing pen do not reach the outline.
  if ( mOutline )
  {
    mOutline->renderPolyline( points, context.feature(), context.renderContext(), -1, context.selected() );
    if ( rings )
      for ( const QPolygonF &r : qAsConst( *rings ) )
        mOutline->renderPolyline( r, context.feature(), context.renderContext(), -1, context.selected() );
  }
}

void OrvImageFillSymbolLayer::startOutline( OrvSymbolV2RenderContext &context )
{
  if ( mOutline )
  {
    mOutline->setAlpha( context.alpha() );
    mOutline->startRender( context.renderContext(), context.fields() );
  }
}

void OrvImageFillSymbolLayer::stopOutline( OrvSymbolV2RenderContext &context )
{
  if ( mOutline )
    mOutline->stopRender( context.renderContext() );
}

// Takes ownership in each case: null removes the outline and counts as success, while a symbol
// that is not a line is deleted and refused.
bool OrvImageFillSymbolLayer::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol )
  {
    delete mOutline;
    mOutline = nullptr;
    return true;
  }
  if ( symbol->type() != OrvSymbolV2::Line )
  {
    delete symbol;
    return false;
  }
  if ( symbol != mOutline )
  {
    delete mOutline;
    mOutline = static_cast<OrvLineSymbolV2 *>( symbol );
  }
  // Keeps the stored width in step with the new outline.
  mOutlineWidth = mOutline->width();
  return true;
}

double OrvImageFillSymbolLayer::estimateMaxBleed() const
{
  return mOutline ? OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mOutline ) : 0.0;
}

void OrvImageFillSymbolLayer::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  mOutlineWidthUnit = unit;
  if ( mOutline )
    mOutline->setOutputUnit( unit );
}

// The outline's unit can be changed on the symbol itself, so the two are compared and a difference
// is reported as Mixed.
OrvSymbolV2::OutputUnit OrvImageFillSymbolLayer::outputUnit() const
{
  if ( mOutline && mOutline->outputUnit() != mOutlineWidthUnit )
    return OrvSymbolV2::Mixed;
  return mOutlineWidthUnit;
}

void OrvImageFillSymbolLayer::setMapUnitScale( const OrvMapUnitScale &scale )
{
  mOutlineWidthMapUnitScale = scale;
  if ( mOutline )
    mOutline->setMapUnitScale( scale );
}

// When the outline's scale differs there is no common value, and a default one is returned.
OrvMapUnitScale OrvImageFillSymbolLayer::mapUnitScale() const
{
  if ( mOutline && mOutline->mapUnitScale() != mOutlineWidthMapUnitScale )
    return OrvMapUnitScale();
  return mOutlineWidthMapUnitScale;
}

QSet<QString> OrvImageFillSymbolLayer::usedAttributes() const
{
  QSet<QString> attributes = OrvSymbolLayerV2::usedAttributes();
  if ( mOutline )
    attributes.unite( mOutline->usedAttributes() );
  return attributes;
}

// Only the outline's first symbol layer counts; with no outline or no layers the width is 0.
double OrvImageFillSymbolLayer::dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const
{
  if ( !mOutline || mOutline->symbolLayerCount() == 0 )
    return 0.0;
  const OrvSymbolLayerV2 *outline = mOutline->symbolLayer( 0 );
  return outline ? outline->dxfWidth( e, context ) : 0.0;
}

// Without an outline the colour is an invalid QColor, which matches the NoPen style reported
// below.
QColor OrvImageFillSymbolLayer::dxfColor( OrvSymbolV2RenderContext & ) const
{
  return mOutline ? mOutline->color() : QColor();
}

Qt::PenStyle OrvImageFillSymbolLayer::dxfPenStyle() const
{
  return mOutline ? Qt::SolidLine : Qt::NoPen;
}
