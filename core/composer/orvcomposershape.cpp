/*
 * Draws an ellipse, rectangle or triangle on a layout in one of two ways, chosen by mUseSymbolV2:
 * with the shape's own fill symbol, or with the item's background colour and frame pen. Both ways
 * take their outline from shapePolygon(), which builds it anew from the item's current size. The
 * symbol's bleed is cached in mMaxSymbolBleed and feeds boundingRect() while the symbol is in use,
 * so updateBoundingRect() must run after the symbol is replaced or recoloured.
 */
#include "composer/orvcomposershape.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

OrvComposerShape::OrvComposerShape( OrvComposition *composition )
  : OrvComposerItem( composition )
{
  init();
}

OrvComposerShape::OrvComposerShape( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition )
  : OrvComposerItem( x, y, width, height, composition )
{
  init();
  setSceneRect( QRectF( x, y, width, height ) );
}

// Defined here because the header only forward declares OrvFillSymbolV2, and the unique_ptr needs
// the full type to delete it.
OrvComposerShape::~OrvComposerShape() = default;

void OrvComposerShape::init()
{
  setFrameEnabled( true );
  mShapeStyleSymbol.reset( OrvFillSymbolV2::createSimple( OrvStringMap
  {
    { QStringLiteral( "color" ), QStringLiteral( "255,255,255,255" ) },
    { QStringLiteral( "style" ), QStringLiteral( "solid" ) },
    { QStringLiteral( "color_border" ), QStringLiteral( "0,0,0,255" ) },
    { QStringLiteral( "style_border" ), QStringLiteral( "solid" ) },
    { QStringLiteral( "width_border" ), QStringLiteral( "0.3" ) },
    { QStringLiteral( "joinstyle" ), QStringLiteral( "miter" ) },
  } ) );
  updateBoundingRect();
}

void OrvComposerShape::setShapeType( Shape s )
{
  if ( s < Ellipse || s > Triangle )
    return;
  mShape = s;
  update();
}

void OrvComposerShape::setCornerRadius( double radius )
{
  // Negative and infinite radii become 0. The upper limit depends on the item's size, so
  // shapePolygon() applies it and the radius set here is kept for when the item grows.
  mCornerRadius = std::isfinite( radius ) ? std::max( 0.0, radius ) : 0.0;
  update();
}

void OrvComposerShape::setShapeStyleSymbol( OrvFillSymbolV2 *symbol )
{
  if ( !symbol )
    return;
  // The clone is made before reset() deletes the old symbol, so passing the pointer from
  // shapeStyleSymbol() works too.
  mShapeStyleSymbol.reset( symbol->clone() );
  updateBoundingRect();
  update();
}

void OrvComposerShape::setUseSymbolV2( bool useSymbolV2 )
{
  mUseSymbolV2 = useSymbolV2;
  updateBoundingRect();
  update();
}

void OrvComposerShape::refreshSymbol()
{
  if ( !mShapeStyleSymbol )
    return;
  // The frame and background colours of older layouts become the symbol's.
  mShapeStyleSymbol->setColor( backgroundColor() );
  for ( int i = 0; i < mShapeStyleSymbol->symbolLayerCount(); ++i )
  {
    if ( OrvSymbolLayerV2 *layer = mShapeStyleSymbol->symbolLayer( i ) )
      layer->setOutlineColor( frameOutlineColor() );
  }
  updateBoundingRect();
  update();
}

QPolygonF OrvComposerShape::shapePolygon() const
{
  const double w = rect().width();
  const double h = rect().height();
  QPainterPath path;
  switch ( mShape )
  {
    case Ellipse:
      path.addEllipse( QRectF( 0, 0, w, h ) );
      break;
    case Rectangle:
    {
      // The radius never exceeds half the shorter side.
      const double radius = std::min( mCornerRadius, std::min( w, h ) / 2.0 );
      // A 40 by 10 item with a radius of 8 gets min( 8, 5 ) = 5, which turns its short ends into
      // half circles.
      if ( radius > 0 )
        path.addRoundedRect( QRectF( 0, 0, w, h ), radius, radius );
      else
        path.addRect( QRectF( 0, 0, w, h ) );
      break;
    }
    case Triangle:
    {
      QPolygonF triangle;
      // Item y grows downwards, so the apex is at the top: for 40 by 10 the points are 0,10 then
      // 20,0 then 40,10, and 0,10 again to close the outline.
      triangle << QPointF( 0, h ) << QPointF( w / 2.0, 0 ) << QPointF( w, h ) << QPointF( 0, h );
      return triangle;
    }
  }
  return path.toFillPolygon();
}

void OrvComposerShape::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;
  // The frame goes over the fill, which would otherwise cover the inner half of the outline. With
  // a symbol, drawBackground() draws fill and outline together and drawFrame() does nothing.
  drawBackground( painter );
  drawFrame( painter );
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

void OrvComposerShape::drawFrame( QPainter *p )
{
  // With a symbol the outline is part of the symbol.
  if ( mFrame && p && !mUseSymbolV2 )
  {
    p->save();
    p->setPen( pen() );
    p->setBrush( Qt::NoBrush );
    p->setRenderHint( QPainter::Antialiasing, true );
    p->drawPolygon( shapePolygon() );
    p->restore();
  }
}

void OrvComposerShape::drawBackground( QPainter *p )
{
  if ( !p )
    return;
  // The symbol is drawn even when the item's background is switched off: mBackground counts only
  // for the plain way of drawing.
  if ( mUseSymbolV2 )
  {
    drawShapeUsingSymbol( p );
    return;
  }
  if ( !mBackground )
    return;
  p->save();
  p->setPen( Qt::NoPen );
  p->setBrush( backgroundColor() );
  p->setRenderHint( QPainter::Antialiasing, true );
  p->drawPolygon( shapePolygon() );
  p->restore();
}

void OrvComposerShape::drawShapeUsingSymbol( QPainter *p )
{
  if ( !mShapeStyleSymbol || rect().width() <= 0 || rect().height() <= 0 )
    return;
  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  OrvRenderContext context = OrvComposerUtils::symbolRenderContext( p, this );
  QPolygonF polygon = shapePolygon();
  if ( !polygon.isClosed() && !polygon.isEmpty() )
    polygon << polygon.first();
  mShapeStyleSymbol->startRender( context );
  mShapeStyleSymbol->renderPolygon( polygon, nullptr, nullptr, context );
  mShapeStyleSymbol->stopRender( context );
  p->restore();
}

double OrvComposerShape::estimatedFrameBleed() const
{
  if ( mUseSymbolV2 )
    return mMaxSymbolBleed;
  return OrvComposerItem::estimatedFrameBleed();
}

void OrvComposerShape::updateBoundingRect()
{
  // qFuzzyCompare() works relative to the size of its values and is of no use near 0, so 1 is
  // added to both sides. The scene has to be told before mMaxSymbolBleed changes, while
  // boundingRect() still gives the old rectangle.
  const double bleed = mShapeStyleSymbol ? OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mShapeStyleSymbol.get() ) : 0.0;
  if ( !qFuzzyCompare( bleed + 1.0, mMaxSymbolBleed + 1.0 ) )
    prepareGeometryChange();
  mMaxSymbolBleed = std::isfinite( bleed ) ? std::max( 0.0, bleed ) : 0.0;
}

QRectF OrvComposerShape::boundingRect() const
{
  // With a bleed of 0.5, a 40 by 10 rectangle at 0,0 becomes 41 by 11 at -0.5,-0.5. Painting
  // beyond this rectangle could leave traces behind when the item moves.
  const double bleed = estimatedFrameBleed();
  return rect().adjusted( -bleed, -bleed, bleed, bleed );
}

void OrvComposerShape::setSceneRect( const QRectF &rectangle )
{
  // The bounding rectangle follows the item's: tell the scene before it moves.
  prepareGeometryChange();
  OrvComposerItem::setSceneRect( rectangle );
}

QString OrvComposerShape::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  switch ( mShape )
  {
    case Ellipse:
      return tr( "<ellipse>" );
    case Rectangle:
      return tr( "<rectangle>" );
    case Triangle:
      return tr( "<triangle>" );
  }
  return tr( "<shape>" );
}

bool OrvComposerShape::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement composerShapeElem = doc.createElement( QStringLiteral( "ComposerShape" ) );
  composerShapeElem.setAttribute( QStringLiteral( "shapeType" ), int( mShape ) );
  // Seventeen significant digits let readXML() get exactly the same double back.
  composerShapeElem.setAttribute( QStringLiteral( "cornerRadius" ), QString::number( mCornerRadius, 'g', 17 ) );
  composerShapeElem.setAttribute( QStringLiteral( "useSymbolV2" ), mUseSymbolV2 ? 1 : 0 );
  if ( mShapeStyleSymbol )
    composerShapeElem.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QString(), mShapeStyleSymbol.get(), doc ) );
  elem.appendChild( composerShapeElem );
  return _writeXML( composerShapeElem, doc );
}

bool OrvComposerShape::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  const int shape = itemElem.attribute( QStringLiteral( "shapeType" ), QStringLiteral( "0" ) ).toInt();
  // A number outside the enum, such as 7, reads as an ellipse; so does a missing or non-numeric
  // type, which counts as 0.
  mShape = shape >= Ellipse && shape <= Triangle ? static_cast<Shape>( shape ) : Ellipse;
  bool ok = false;
  const double radius = itemElem.attribute( QStringLiteral( "cornerRadius" ), QStringLiteral( "0" ) ).toDouble( &ok );
  mCornerRadius = ok && std::isfinite( radius ) ? std::max( 0.0, radius ) : 0.0;
  // A shape drawn with its frame and background says so; one written without the flag draws with its symbol.
  mUseSymbolV2 = itemElem.attribute( QStringLiteral( "useSymbolV2" ), QStringLiteral( "1" ) ).toInt() != 0;

  // The item's state is read before the symbol because refreshSymbol() below takes its colours
  // from the item.
  const QDomElement composerItemElem = itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) );
  if ( !composerItemElem.isNull() )
    _readXML( composerItemElem, doc );

  const QDomElement symbolElem = itemElem.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElem.isNull() )
  {
    // The unique_ptr deletes a loaded symbol of another kind; release() gives up ownership only
    // once the cast has shown a fill symbol.
    std::unique_ptr<OrvSymbolV2> symbol( OrvSymbolLayerV2Utils::loadSymbol( symbolElem ) );
    // Only a fill symbol draws a shape: anything else leaves the current one.
    if ( dynamic_cast<OrvFillSymbolV2 *>( symbol.get() ) )
      mShapeStyleSymbol.reset( static_cast<OrvFillSymbolV2 *>( symbol.release() ) );
  }
  else
  {
    // Older layouts drew with the item's frame and background.
    refreshSymbol();
  }
  updateBoundingRect();
  emit frameChanged();
  update();
  return true;
}
