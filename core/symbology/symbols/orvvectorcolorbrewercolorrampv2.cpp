/*
 * Keeps a scheme name and colour count together with the palette looked up from them, and serves
 * positions and colours from that stored palette. The palette has to be reloaded whenever either
 * setting changes, as the setters do. Settings travel through properties() and create() under the
 * same two keys.
 */
#include "symbology/symbols/orvvectorcolorbrewercolorrampv2.h"

#include "symbology/symbols/orvcolorbrewerpalette.h"
#include "symbology/symbols/orvcolorrampcommon.h"

#include <cmath>

OrvVectorColorBrewerColorRampV2::OrvVectorColorBrewerColorRampV2( const QString &schemeName, int colors )
  : mSchemeName( schemeName )
  , mColors( colors )
{
  loadPalette();
}

OrvVectorColorRampV2 *OrvVectorColorBrewerColorRampV2::create( const OrvStringMap &props )
{
  const QString scheme = props.value( QStringLiteral( "schemeName" ), QStringLiteral( DEFAULT_COLORBREWER_SCHEMENAME ) );
  const int colors = OrvColorRampText::toInt( props.value( QStringLiteral( "colors" ) ), DEFAULT_COLORBREWER_COLORS );
  return new OrvVectorColorBrewerColorRampV2( scheme, colors );
}

void OrvVectorColorBrewerColorRampV2::loadPalette()
{
  mPalette = OrvColorBrewerPalette::listSchemeColors( mSchemeName, mColors );
}

QStringList OrvVectorColorBrewerColorRampV2::listSchemeNames()
{
  return OrvColorBrewerPalette::listSchemes();
}

QList<int> OrvVectorColorBrewerColorRampV2::listSchemeVariants( const QString &schemeName )
{
  return OrvColorBrewerPalette::listSchemeVariants( schemeName );
}

double OrvVectorColorBrewerColorRampV2::value( int index ) const
{
  // With fewer than two colours the division below would have a zero or negative divisor.
  if ( mPalette.size() < 2 || index <= 0 )
    return 0.0;
  if ( index >= mPalette.size() - 1 )
    return 1.0;
  // Five colours put index 1 at 1 / 4 = 0.25, which color() maps back to index 1.
  return static_cast<double>( index ) / ( mPalette.size() - 1 );
}

QColor OrvVectorColorBrewerColorRampV2::color( double value ) const
{
  // NaN must be caught here, since clamping cannot turn it into a valid index.
  if ( mPalette.isEmpty() || std::isnan( value ) )
    return QColor();
  value = qBound( 0.0, value, 1.0 );
  // Halves round up: with five colours, 0.125 gives 0.5 and so index 1.
  return mPalette.at( static_cast<int>( std::lround( value * ( mPalette.size() - 1 ) ) ) );
}

OrvVectorColorBrewerColorRampV2 *OrvVectorColorBrewerColorRampV2::clone() const
{
  // The copy takes the loaded palette along, so no new lookup is needed.
  return new OrvVectorColorBrewerColorRampV2( *this );
}

OrvStringMap OrvVectorColorBrewerColorRampV2::properties() const
{
  OrvStringMap map;
  map.insert( QStringLiteral( "schemeName" ), mSchemeName );
  map.insert( QStringLiteral( "colors" ), QString::number( mColors ) );
  return map;
}
