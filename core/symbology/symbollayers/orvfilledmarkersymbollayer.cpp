/*
 * Draws a marker by handing its shape, as one closed ring, to a fill symbol that the layer owns.
 * startRender() multiplies the context's opacity into the fill and starts it, draw() passes it the
 * ring, and stopRender() ends it and puts its own opacity back, so start and stop must come in
 * pairs around the drawing. The fill pointer can be null, and then nothing is painted and the
 * colour comes from mColor.
 */
#include "symbology/symbollayers/orvfilledmarkersymbollayer.h"

#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <cmath>

using OrvLineFillHelpers::toDouble;

OrvFilledMarkerSymbolLayer::OrvFilledMarkerSymbolLayer( Shape shape, double size, double angle, OrvSymbolV2::ScaleMethod scaleMethod )
  : OrvSimpleMarkerSymbolLayerBase( shape, size, angle, scaleMethod )
  , mFill( static_cast<OrvFillSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Polygon ) ) )
{
  // mColor repeats the fill's colour so that the base class's field agrees with what color()
  // answers.
  if ( mFill )
    mColor = mFill->color();
}

OrvFilledMarkerSymbolLayer::OrvFilledMarkerSymbolLayer( const OrvFilledMarkerSymbolLayer &other )
  : OrvSimpleMarkerSymbolLayerBase( other )
  , mFill( other.mFill ? other.mFill->clone() : nullptr )
{
}

OrvFilledMarkerSymbolLayer &OrvFilledMarkerSymbolLayer::operator=( const OrvFilledMarkerSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  OrvSimpleMarkerSymbolLayerBase::operator=( other );
  // The new fill is cloned before the old one is deleted, so mFill never points at a deleted
  // symbol while clone() runs.
  OrvFillSymbolV2 *fill = other.mFill ? other.mFill->clone() : nullptr;
  delete mFill;
  mFill = fill;
  return *this;
}

OrvFilledMarkerSymbolLayer::~OrvFilledMarkerSymbolLayer()
{
  delete mFill;
}

OrvSymbolLayerV2 *OrvFilledMarkerSymbolLayer::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  Shape shape = Circle;
  if ( props.contains( QStringLiteral( "name" ) ) )
    shape = decodeShape( props.value( QStringLiteral( "name" ) ) );
  OrvSymbolV2::ScaleMethod scaleMethod = DEFAULT_SCALE_METHOD;
  if ( props.contains( QStringLiteral( "scale_method" ) ) )
    scaleMethod = U::decodeScaleMethod( props.value( QStringLiteral( "scale_method" ) ) );
  const double size = toDouble( props, QStringLiteral( "size" ), DEFAULT_SIMPLEMARKER_SIZE );
  const double angle = toDouble( props, QStringLiteral( "angle" ), DEFAULT_SIMPLEMARKER_ANGLE );

  // A negative size becomes 0. The fill symbol is not read from the properties: the layer starts
  // with the default one, and setSubSymbol() replaces it.
  OrvFilledMarkerSymbolLayer *m = new OrvFilledMarkerSymbolLayer( shape, std::max( 0.0, size ), angle, scaleMethod );
  m->restoreMarkerPlacement( props );
  m->restoreDataDefinedProperties( props );
  return m;
}

// Holds the shape, placement and data-defined properties, but nothing of the fill symbol, which a
// caller gets through subSymbol().
OrvStringMap OrvFilledMarkerSymbolLayer::properties() const
{
  OrvStringMap map;
  map[ QStringLiteral( "name" ) ] = encodeShape( mShape );
  saveMarkerPlacement( map );
  saveDataDefinedProperties( map );
  return map;
}

OrvFilledMarkerSymbolLayer *OrvFilledMarkerSymbolLayer::clone() const
{
  return new OrvFilledMarkerSymbolLayer( *this );
}

void OrvFilledMarkerSymbolLayer::startRender( OrvSymbolV2RenderContext &context )
{
  OrvSimpleMarkerSymbolLayerBase::startRender( context );
  if ( !mFill )
    return;
  // The layer's opacity adds to the fill's own while it draws.
  mFillAlpha = mFill->alpha();
  // A fill alpha of 0.5 under a context alpha of 0.4 draws at 0.2. A second start without a stop
  // would save that 0.2 as the fill's own alpha.
  mFill->setAlpha( mFillAlpha * context.alpha() );
  mFill->startRender( context.renderContext(), context.fields() );
}

void OrvFilledMarkerSymbolLayer::stopRender( OrvSymbolV2RenderContext &context )
{
  OrvSimpleMarkerSymbolLayerBase::stopRender( context );
  if ( !mFill )
    return;
  mFill->stopRender( context.renderContext() );
  mFill->setAlpha( mFillAlpha );
}

OrvSymbolV2 *OrvFilledMarkerSymbolLayer::subSymbol()
{
  return mFill;
}

bool OrvFilledMarkerSymbolLayer::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol )
    return false;
  // Setting the symbol already held must end here, as the code below would delete it and then keep
  // the dangling pointer.
  if ( symbol == mFill )
    return true;
  if ( symbol->type() != OrvSymbolV2::Fill )
  {
    // Ownership passes to the layer even on refusal, so the caller must not use a symbol of
    // another type after a false answer.
    delete symbol;
    return false;
  }
  delete mFill;
  mFill = static_cast<OrvFillSymbolV2 *>( symbol );
  mColor = mFill->color();
  return true;
}

// Adds up the fill's bleed, half the size and the larger offset component. With a bleed of 0.5, a
// size of 4 and an offset of (1, -3), both in millimetres, the result is 0.5 + 2 + 3 = 5.5. A size
// or offset in another unit adds nothing.
double OrvFilledMarkerSymbolLayer::estimateMaxBleed() const
{
  double bleed = OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mFill );
  if ( mSizeUnit == OrvSymbolV2::MM )
    bleed += mSize / 2.0;
  if ( mOffsetUnit == OrvSymbolV2::MM )
    bleed += std::max( std::fabs( mOffset.x() ), std::fabs( mOffset.y() ) );
  return std::isfinite( bleed ) ? bleed : 0.0;
}

QSet<QString> OrvFilledMarkerSymbolLayer::usedAttributes() const
{
  QSet<QString> attributes = OrvSimpleMarkerSymbolLayerBase::usedAttributes();
  if ( mFill )
    attributes.unite( mFill->usedAttributes() );
  return attributes;
}

QColor OrvFilledMarkerSymbolLayer::color() const
{
  return mFill ? mFill->color() : mColor;
}

void OrvFilledMarkerSymbolLayer::setColor( const QColor &color )
{
  mColor = color;
  if ( mFill )
    mFill->setColor( color );
}

QRectF OrvFilledMarkerSymbolLayer::bounds( QPointF point, OrvSymbolV2RenderContext &context )
{
  QRectF r = OrvSimpleMarkerSymbolLayerBase::bounds( point, context );
  // The fill's outline reaches out of the shape by its bleed.
  const double bleed = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(),
                       OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mFill ), OrvSymbolV2::MM );
  if ( std::isfinite( bleed ) && bleed > 0 )
    r.adjust( -bleed, -bleed, bleed, bleed );
  return r;
}

void OrvFilledMarkerSymbolLayer::draw( OrvSymbolV2RenderContext &context, Shape shape, const QPolygonF &polygon, const QPainterPath &path )
{
  if ( !mFill || !context.renderContext().painter() || !shapeIsFilled( shape ) )
    return;
  QPolygonF ring = polygon;
  // A shape given only as a path is flattened into a single polygon, since the fill takes points
  // and not curves.
  if ( ring.isEmpty() )
    ring = path.toFillPolygon();
  if ( ring.size() < 3 )
    return;
  // The ring is closed explicitly, so the last edge back to the first point is part of what the
  // fill symbol receives.
  if ( ring.first() != ring.last() )
    ring << ring.first();
  mFill->renderPolygon( ring, nullptr, context.feature(), context.renderContext(), -1, context.selected() );
}
