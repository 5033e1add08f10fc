/*
 * Draws a line at each point whose direction and length come from the feature's attributes.
 * vectorFor() turns the attributes into an offset in painter units, and both renderPoint() and
 * bounds() build on it, so the drawn line and its box agree. The line symbol does the actual
 * drawing and is started and stopped along with the layer, its alpha being changed in between.
 * Color, used attributes and the copy operations take the line symbol into account as well.
 */
#include "symbology/symbollayers/orvvectorfieldsymbollayer.h"

#include "feature/orvfeature.h"
#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include <QPainter>
#include <QtMath>
#include <cmath>

using namespace OrvLineFillHelpers;

namespace
{
  // A finite number held by the feature's attribute of that name.
  bool attributeValue( const OrvFeature *feature, const QString &name, double &value )
  {
    if ( !feature || name.isEmpty() || feature->fieldNameIndex( name ) < 0 )
      return false;
    const QVariant v = feature->attribute( name );
    if ( !v.isValid() || v.isNull() )
      return false;
    // Text that reads as a number is accepted, so "12.5" gives 12.5 while "abc" clears ok. The
    // finite test is separate because "nan" and "inf" convert without an error. After a false
    // result the content of value must not be used.
    bool ok = false;
    value = v.toDouble( &ok );
    return ok && std::isfinite( value );
  }

  // Reads an enumerator stored as a number, last being the highest one allowed. With last = Height
  // (2), 1 gives Polar, while -1, 1.5 and 3 give def. The range is tested before the cast because
  // converting a double that does not fit an int is undefined.
  template<typename E>
  E toEnum( const OrvStringMap &props, const QString &key, E def, int last )
  {
    const double v = toDouble( props, key, def );
    return v >= 0 && v <= last && v == std::floor( v ) ? static_cast<E>( static_cast<int>( v ) ) : def;
  }
}

OrvVectorFieldSymbolLayer::OrvVectorFieldSymbolLayer()
  : mLineSymbol( static_cast<OrvLineSymbolV2 *>( OrvSymbolV2::defaultSymbol( Orvo::Line ) ) )
{
  if ( mLineSymbol )
    mColor = mLineSymbol->color();
}

// The line symbol is cloned, not shared, because each layer deletes its own in the destructor; a
// shared pointer would be deleted twice.
OrvVectorFieldSymbolLayer::OrvVectorFieldSymbolLayer( const OrvVectorFieldSymbolLayer &other )
  : OrvMarkerSymbolLayerV2( other )
  , mXAttribute( other.mXAttribute )
  , mYAttribute( other.mYAttribute )
  , mDistanceUnit( other.mDistanceUnit )
  , mDistanceMapUnitScale( other.mDistanceMapUnitScale )
  , mScale( other.mScale )
  , mVectorFieldType( other.mVectorFieldType )
  , mAngleOrientation( other.mAngleOrientation )
  , mAngleUnits( other.mAngleUnits )
  , mLineSymbol( other.mLineSymbol ? other.mLineSymbol->clone() : nullptr )
  , mLineAlpha( other.mLineAlpha )
{
}

OrvVectorFieldSymbolLayer &OrvVectorFieldSymbolLayer::operator=( const OrvVectorFieldSymbolLayer &other )
{
  if ( this == &other )
    return *this;
  OrvMarkerSymbolLayerV2::operator=( other );
  mXAttribute = other.mXAttribute;
  mYAttribute = other.mYAttribute;
  mDistanceUnit = other.mDistanceUnit;
  mDistanceMapUnitScale = other.mDistanceMapUnitScale;
  mScale = other.mScale;
  mVectorFieldType = other.mVectorFieldType;
  mAngleOrientation = other.mAngleOrientation;
  mAngleUnits = other.mAngleUnits;
  // The clone is made before the old symbol is deleted, so mLineSymbol is not left pointing at a
  // deleted object should clone() throw.
  OrvLineSymbolV2 *line = other.mLineSymbol ? other.mLineSymbol->clone() : nullptr;
  delete mLineSymbol;
  mLineSymbol = line;
  mLineAlpha = other.mLineAlpha;
  return *this;
}

OrvVectorFieldSymbolLayer::~OrvVectorFieldSymbolLayer()
{
  delete mLineSymbol;
}

OrvSymbolLayerV2 *OrvVectorFieldSymbolLayer::create( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  OrvVectorFieldSymbolLayer *l = new OrvVectorFieldSymbolLayer();
  l->setXAttribute( props.value( QStringLiteral( "x_attribute" ) ) );
  l->setYAttribute( props.value( QStringLiteral( "y_attribute" ) ) );
  // Units and scale are set only when their keys are present; decoding a missing value could
  // replace the member defaults, such as MM for the distance.
  if ( props.contains( QStringLiteral( "distance_unit" ) ) )
    l->setDistanceUnit( U::decodeOutputUnit( props.value( QStringLiteral( "distance_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "distance_map_unit_scale" ) ) )
    l->setDistanceMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "distance_map_unit_scale" ) ) ) );
  l->setScale( toDouble( props, QStringLiteral( "scale" ), 1.0 ) );
  l->setVectorFieldType( toEnum( props, QStringLiteral( "vector_field_type" ), Cartesian, Height ) );
  l->setAngleOrientation( toEnum( props, QStringLiteral( "angle_orientation" ), ClockwiseFromNorth, CounterclockwiseFromEast ) );
  l->setAngleUnits( toEnum( props, QStringLiteral( "angle_units" ), Degrees, Radians ) );
  // The base class's size stands when the key is absent; the 2.0 serves a value that is present
  // but unreadable. Negative sizes become 0.
  if ( props.contains( QStringLiteral( "size" ) ) )
    l->setSize( std::max( 0.0, toDouble( props, QStringLiteral( "size" ), 2.0 ) ) );
  l->setAngle( toDouble( props, QStringLiteral( "angle" ), 0.0 ) );
  l->restoreMarkerPlacement( props );
  l->restoreDataDefinedProperties( props );
  return l;
}

OrvSymbolLayerV2 *OrvVectorFieldSymbolLayer::createFromSld( QDomElement & )
{
  return nullptr;
}

OrvStringMap OrvVectorFieldSymbolLayer::properties() const
{
  using U = OrvSymbolLayerV2Utils;
  OrvStringMap map;
  map[ QStringLiteral( "x_attribute" ) ] = mXAttribute;
  map[ QStringLiteral( "y_attribute" ) ] = mYAttribute;
  map[ QStringLiteral( "distance_unit" ) ] = U::encodeOutputUnit( mDistanceUnit );
  map[ QStringLiteral( "distance_map_unit_scale" ) ] = U::encodeMapUnitScale( mDistanceMapUnitScale );
  // 17 significant digits are enough to read the same double back.
  map[ QStringLiteral( "scale" ) ] = QString::number( mScale, 'g', 17 );
  // The enumerators are stored by number, so renumbering or reordering them would change the
  // meaning of properties already saved.
  map[ QStringLiteral( "vector_field_type" ) ] = QString::number( mVectorFieldType );
  map[ QStringLiteral( "angle_orientation" ) ] = QString::number( mAngleOrientation );
  map[ QStringLiteral( "angle_units" ) ] = QString::number( mAngleUnits );
  saveMarkerPlacement( map );
  saveDataDefinedProperties( map );
  return map;
}

OrvVectorFieldSymbolLayer *OrvVectorFieldSymbolLayer::clone() const
{
  return new OrvVectorFieldSymbolLayer( *this );
}

// Takes the symbol over. Null is refused and changes nothing; a symbol that is not a line is
// deleted, so the caller must not use it after a false result.
bool OrvVectorFieldSymbolLayer::setSubSymbol( OrvSymbolV2 *symbol )
{
  if ( !symbol )
    return false;
  // Setting the current symbol again must stop here, or the delete below would destroy the very
  // object being set.
  if ( symbol == mLineSymbol )
    return true;
  if ( symbol->type() != OrvSymbolV2::Line )
  {
    delete symbol;
    return false;
  }
  delete mLineSymbol;
  mLineSymbol = static_cast<OrvLineSymbolV2 *>( symbol );
  mColor = mLineSymbol->color();
  return true;
}

OrvSymbolV2 *OrvVectorFieldSymbolLayer::subSymbol()
{
  return mLineSymbol;
}

void OrvVectorFieldSymbolLayer::setColor( const QColor &color )
{
  mColor = color;
  if ( mLineSymbol )
    mLineSymbol->setColor( color );
}

// The line symbol is asked first, as its color can be changed directly through subSymbol(); mColor
// is the fallback when there is none.
QColor OrvVectorFieldSymbolLayer::color() const
{
  return mLineSymbol ? mLineSymbol->color() : mColor;
}

bool OrvVectorFieldSymbolLayer::vectorFor( OrvSymbolV2RenderContext &context, QPointF &delta ) const
{
  const OrvFeature *f = context.feature();
  double x = 0, y = 0;
  const bool hasX = attributeValue( f, mXAttribute, x );
  const bool hasY = attributeValue( f, mYAttribute, y );
  double dx = 0, dy = 0; // distance units, y up
  switch ( mVectorFieldType )
  {
    case Cartesian:
      if ( !hasX || !hasY )
        return false;
      dx = x * mScale;
      dy = y * mScale;
      break;
    case Polar:
    {
      // With x = 10, y = 90 degrees and a scale of 2, the length is 20. Clockwise from north this
      // gives dx = 20, dy = 0, pointing right; counterclockwise from east it gives dx = 0, dy =
      // 20, pointing up. The scale applies to the length, not to the angle.
      if ( !hasX || !hasY )
        return false;
      const double length = x * mScale;
      const double a = mAngleUnits == Degrees ? qDegreesToRadians( y ) : y;
      if ( mAngleOrientation == ClockwiseFromNorth )
      {
        dx = length * std::sin( a );
        dy = length * std::cos( a );
      }
      else
      {
        dx = length * std::cos( a );
        dy = length * std::sin( a );
      }
      break;
    }
    // The x attribute plays no part: dx stays 0, and a feature without it is still drawn.
    case Height:
      if ( !hasY )
        return false;
      dy = y * mScale;
      break;
  }
  const OrvRenderContext &rc = context.renderContext();
  const double px = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, dx, mDistanceUnit, mDistanceMapUnitScale );
  const double py = OrvSymbolLayerV2Utils::convertToPainterUnits( rc, dy, mDistanceUnit, mDistanceMapUnitScale );
  // Finite attributes can still overflow when scaled or converted, so the result is tested again
  // before it reaches the painter.
  if ( !std::isfinite( px ) || !std::isfinite( py ) )
    return false;
  // The y axis is flipped because painter coordinates grow downwards: a dy of 20 units up becomes
  // a negative offset.
  delta = QPointF( px, -py );
  return true;
}

void OrvVectorFieldSymbolLayer::startRender( OrvSymbolV2RenderContext &context )
{
  OrvMarkerSymbolLayerV2::startRender( context );
  if ( !mLineSymbol )
    return;
  // The symbol's own alpha is kept aside while the context's is multiplied in: 0.8 with a context
  // alpha of 0.5 renders at 0.4, and stopRender() puts 0.8 back. Starting twice without a stop
  // would save 0.4 as the symbol's own value, so the calls must come in pairs.
  mLineAlpha = mLineSymbol->alpha();
  mLineSymbol->setAlpha( mLineAlpha * context.alpha() );
  mLineSymbol->startRender( context.renderContext(), context.fields() );
}

void OrvVectorFieldSymbolLayer::stopRender( OrvSymbolV2RenderContext &context )
{
  if ( !mLineSymbol )
    return;
  mLineSymbol->stopRender( context.renderContext() );
  mLineSymbol->setAlpha( mLineAlpha );
}

void OrvVectorFieldSymbolLayer::renderPoint( QPointF point, OrvSymbolV2RenderContext &context )
{
  if ( !mLineSymbol || !context.renderContext().painter() )
    return;
  QPointF delta;
  if ( !vectorFor( context, delta ) )
    return;
  double offsetX = 0, offsetY = 0;
  markerOffset( context, offsetX, offsetY );
  // The marker offset moves the whole line, as delta is relative to the start. Point (100, 50),
  // offset (5, 0) and delta (20, 0) give a line from (105, 50) to (125, 50).
  const QPointF start = point + QPointF( offsetX, offsetY );
  QPolygonF line;
  line << start << start + delta;
  mLineSymbol->renderPolyline( line, context.feature(), context.renderContext(), -1, context.selected() );
}

QRectF OrvVectorFieldSymbolLayer::bounds( QPointF point, OrvSymbolV2RenderContext &context )
{
  QPointF delta;
  if ( !vectorFor( context, delta ) )
    return QRectF();
  double offsetX = 0, offsetY = 0;
  markerOffset( context, offsetX, offsetY );
  const QPointF start = point + QPointF( offsetX, offsetY );
  // A vector pointing up or left gives a negative height or width, which adjust() would then
  // shrink rather than grow. From (100, 50) with delta (0, -20), normalizing gives top 30 and
  // height 20; a bleed of 2 widens that to top 28 and height 24.
  QRectF r = QRectF( start, start + delta ).normalized();
  const double bleed = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(),
                       OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( mLineSymbol ), OrvSymbolV2::MM );
  if ( std::isfinite( bleed ) && bleed > 0 )
    r.adjust( -bleed, -bleed, bleed, bleed );
  return r;
}

void OrvVectorFieldSymbolLayer::toSld( QDomDocument &, QDomElement &, OrvStringMap ) const
{
}

// Uses a fixed diagonal instead of vectorFor(), so the icon needs no attribute values. It starts
// and stops the layer itself and must therefore not be called between the caller's own
// startRender() and stopRender().
void OrvVectorFieldSymbolLayer::drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size )
{
  if ( !mLineSymbol || !context.renderContext().painter() )
    return;
  // An arrow's worth of the line symbol across the icon.
  QPolygonF line;
  line << QPointF( size.width() * 0.15, size.height() * 0.85 ) << QPointF( size.width() * 0.85, size.height() * 0.15 );
  startRender( context );
  mLineSymbol->renderPolyline( line, context.feature(), context.renderContext(), -1, context.selected() );
  stopRender( context );
}

QSet<QString> OrvVectorFieldSymbolLayer::usedAttributes() const
{
  QSet<QString> attributes = OrvMarkerSymbolLayerV2::usedAttributes();
  // Mirrors vectorFor(), which does not need x for height vectors.
  if ( !mXAttribute.isEmpty() && mVectorFieldType != Height )
    attributes << mXAttribute;
  if ( !mYAttribute.isEmpty() )
    attributes << mYAttribute;
  if ( mLineSymbol )
    attributes.unite( mLineSymbol->usedAttributes() );
  return attributes;
}

// Overwrites the distance unit too, so a distance unit that should differ has to be set after this
// call.
void OrvVectorFieldSymbolLayer::setOutputUnit( OrvSymbolV2::OutputUnit unit )
{
  OrvMarkerSymbolLayerV2::setOutputUnit( unit );
  mDistanceUnit = unit;
}

OrvSymbolV2::OutputUnit OrvVectorFieldSymbolLayer::outputUnit() const
{
  const OrvSymbolV2::OutputUnit unit = OrvMarkerSymbolLayerV2::outputUnit();
  // One unit is reported only when base class and distance agree; otherwise the answer is Mixed.
  return unit == mDistanceUnit ? unit : OrvSymbolV2::Mixed;
}

void OrvVectorFieldSymbolLayer::setMapUnitScale( const OrvMapUnitScale &scale )
{
  OrvMarkerSymbolLayerV2::setMapUnitScale( scale );
  mDistanceMapUnitScale = scale;
}

OrvMapUnitScale OrvVectorFieldSymbolLayer::mapUnitScale() const
{
  const OrvMapUnitScale s = OrvMarkerSymbolLayerV2::mapUnitScale();
  // Differing scales come back as a default-constructed one, which a caller cannot tell from two
  // equal default scales.
  return s == mDistanceMapUnitScale ? s : OrvMapUnitScale();
}
