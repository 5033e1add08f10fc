/*
 * Holds the second colour, colour ramp, offset and selection brush that shading fills build on. A
 * subclass reads the offset and ramp with readOffsetAndRamp() and writes them back with
 * writeShading(), which also stores the second colour. startRender() must run before a selected
 * polygon is drawn, as it makes the selection brush, and painterOffset() then gives the shift for
 * the polygon at hand. The ramp is a raw pointer with one owner, so copying, assigning and
 * replacing it go through clone() and setColorRamp().
 */
#include "symbology/symbollayers/orvshadedfillsymbollayerv2.h"

#include <cmath>

#include "symbology/symbollayers/orvlinefillhelpers.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvvectorcolorrampv2.h"

using namespace OrvLineFillHelpers;

OrvShadedFillSymbolLayerV2::OrvShadedFillSymbolLayerV2( const QColor &color, const QColor &color2 )
  : mColor2( color2 )
{
  mColor = color;
}

// The ramp is cloned because the destructor deletes it: two layers sharing one pointer would
// delete it twice.
OrvShadedFillSymbolLayerV2::OrvShadedFillSymbolLayerV2( const OrvShadedFillSymbolLayerV2 &other )
  : OrvFillSymbolLayerV2( other )
  , mSelBrush( other.mSelBrush )
  , mColor2( other.mColor2 )
  , mGradientRamp( other.mGradientRamp ? other.mGradientRamp->clone() : nullptr )
  , mOffset( other.mOffset )
  , mOffsetUnit( other.mOffsetUnit )
  , mOffsetMapUnitScale( other.mOffsetMapUnitScale )
{
}

OrvShadedFillSymbolLayerV2 &OrvShadedFillSymbolLayerV2::operator=( const OrvShadedFillSymbolLayerV2 &other )
{
  if ( this == &other )
    return *this;
  OrvFillSymbolLayerV2::operator=( other );
  mSelBrush = other.mSelBrush;
  mColor2 = other.mColor2;
  // The clone exists before setColorRamp() deletes the ramp held so far.
  setColorRamp( other.mGradientRamp ? other.mGradientRamp->clone() : nullptr );
  mOffset = other.mOffset;
  mOffsetUnit = other.mOffsetUnit;
  mOffsetMapUnitScale = other.mOffsetMapUnitScale;
  return *this;
}

OrvShadedFillSymbolLayerV2::~OrvShadedFillSymbolLayerV2()
{
  delete mGradientRamp;
}

void OrvShadedFillSymbolLayerV2::setColorRamp( OrvVectorColorRampV2 *ramp )
{
  // Setting the ramp already held must do nothing, or the delete below would leave a dangling
  // pointer.
  if ( ramp == mGradientRamp )
    return;
  delete mGradientRamp;
  mGradientRamp = ramp;
}

void OrvShadedFillSymbolLayerV2::startRender( OrvSymbolV2RenderContext &context )
{
  prepareExpressions( context );
  QColor selColor = context.renderContext().selectionColor();
  // Without a valid selection colour, yellow is used.
  if ( !selColor.isValid() )
    selColor = QColor( 255, 255, 0 );
  mSelBrush = QBrush( selColor );
}

void OrvShadedFillSymbolLayerV2::stopRender( OrvSymbolV2RenderContext & )
{
}

double OrvShadedFillSymbolLayerV2::estimateMaxBleed() const
{
  // The sign of the offset does not matter: (-3, 2) gives 3, in the offset's own unit.
  return std::max( std::fabs( mOffset.x() ), std::fabs( mOffset.y() ) );
}

void OrvShadedFillSymbolLayerV2::readOffsetAndRamp( const OrvStringMap &props )
{
  using U = OrvSymbolLayerV2Utils;
  if ( props.contains( QStringLiteral( "offset" ) ) )
    setOffset( U::decodePoint( props.value( QStringLiteral( "offset" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_unit" ) ) )
    setOffsetUnit( U::decodeOutputUnit( props.value( QStringLiteral( "offset_unit" ) ) ) );
  if ( props.contains( QStringLiteral( "offset_map_unit_scale" ) ) )
    setOffsetMapUnitScale( U::decodeMapUnitScale( props.value( QStringLiteral( "offset_map_unit_scale" ) ) ) );
  // Unlike the offset, the ramp is replaced whatever keys are present.
  setColorRamp( rampFromProperties( props ) );
}

void OrvShadedFillSymbolLayerV2::writeShading( OrvStringMap &map ) const
{
  using U = OrvSymbolLayerV2Utils;
  map[QStringLiteral( "gradient_color2" )] = U::encodeColor( mColor2 );
  map[QStringLiteral( "offset" )] = U::encodePoint( mOffset );
  map[QStringLiteral( "offset_unit" )] = U::encodeOutputUnit( mOffsetUnit );
  map[QStringLiteral( "offset_map_unit_scale" )] = U::encodeMapUnitScale( mOffsetMapUnitScale );
  rampToProperties( mGradientRamp, map );
}

QPointF OrvShadedFillSymbolLayerV2::painterOffset( OrvSymbolV2RenderContext &context ) const
{
  QPointF offset = mOffset;
  bool set = false;
  const QString dd = ddString( this, QStringLiteral( "offset" ), context, QString(), &set );
  // A blank data-defined offset falls back to the layer's own.
  if ( set && !dd.trimmed().isEmpty() )
    offset = OrvSymbolLayerV2Utils::decodePoint( dd );
  const double x = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), offset.x(), mOffsetUnit, mOffsetMapUnitScale );
  const double y = OrvSymbolLayerV2Utils::convertToPainterUnits( context.renderContext(), offset.y(), mOffsetUnit, mOffsetMapUnitScale );
  // An axis that is not finite counts as no shift, and the other keeps its value.
  return QPointF( std::isfinite( x ) ? x : 0.0, std::isfinite( y ) ? y : 0.0 );
}
