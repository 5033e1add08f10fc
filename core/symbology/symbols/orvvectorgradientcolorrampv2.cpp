/*
 * Maps a position from 0 to 1 to a colour along a gradient, and converts the gradient to and from
 * string settings, discrete steps and QGradient stops. The constructor (which create() uses) and
 * setStops() pass stops through sorted(), so color(), value() and convertToDiscrete() walk them in
 * ascending order without checking again. The two end colours live outside the stop list, so stop
 * i of the ramp is entry i - 1 of mStops.
 */
#include "symbology/symbols/orvvectorgradientcolorrampv2.h"

#include "symbology/symbols/orvcolorrampcommon.h"

#include <QGradient>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

bool OrvGradientStop::operator==( const OrvGradientStop &other ) const
{
  if ( color != other.color )
    return false;
  // The tolerance is absolute, about 8.9e-16, enough for 0.1 + 0.2 to equal 0.3. A NaN difference
  // fails both comparisons below.
  const double eps = 4 * std::numeric_limits<double>::epsilon();
  const double d = other.offset - offset;
  return d > -eps && d <= eps;
}

namespace
{
  QColor mix( const QColor &a, const QColor &b, double t )
  {
    // Rounds to the nearest integer instead of truncating: halfway from 0 to 255 is 127.5, which
    // gives 128.
    auto lerp = [t]( int x, int y ) { return static_cast<int>( std::lround( x + ( y - x ) * t ) ); };
    return QColor( lerp( a.red(), b.red() ), lerp( a.green(), b.green() ), lerp( a.blue(), b.blue() ), lerp( a.alpha(), b.alpha() ) );
  }

  OrvGradientStopsList sorted( OrvGradientStopsList stops )
  {
    // NaN would break the ordering the sort relies on, so every non-finite offset, +infinity
    // included, becomes 0; finite ones are clamped.
    for ( OrvGradientStop &s : stops )
      s.offset = std::isfinite( s.offset ) ? qBound( 0.0, s.offset, 1.0 ) : 0.0;
    // Stability matters for stops that share an offset, which form a hard edge: with red then blue
    // at 0.5, colours run towards red below 0.5 and start from blue at 0.5.
    std::stable_sort( stops.begin(), stops.end(), []( const OrvGradientStop &a, const OrvGradientStop &b ) { return a.offset < b.offset; } );
    return stops;
  }
}

OrvVectorGradientColorRampV2::OrvVectorGradientColorRampV2( const QColor &color1, const QColor &color2, bool discrete, const OrvGradientStopsList &stops )
  : mColor1( color1 )
  , mColor2( color2 )
  , mDiscrete( discrete )
  , mStops( sorted( stops ) )
{
}

// The caller owns the returned ramp. A bad end colour falls back to its default, while a bad stop
// is dropped and the others are kept.
OrvVectorColorRampV2 *OrvVectorGradientColorRampV2::create( const OrvStringMap &props )
{
  QColor color1 = DEFAULT_GRADIENT_COLOR1;
  QColor color2 = DEFAULT_GRADIENT_COLOR2;
  if ( props.contains( QStringLiteral( "color1" ) ) )
  {
    const QColor c = OrvColorRampText::decodeColor( props.value( QStringLiteral( "color1" ) ) );
    if ( c.isValid() )
      color1 = c;
  }
  if ( props.contains( QStringLiteral( "color2" ) ) )
  {
    const QColor c = OrvColorRampText::decodeColor( props.value( QStringLiteral( "color2" ) ) );
    if ( c.isValid() )
      color2 = c;
  }
  OrvGradientStopsList stops;
  const QString stopsText = props.value( QStringLiteral( "stops" ) );
  if ( !stopsText.isEmpty() )
  {
    for ( const QString &part : stopsText.split( ':', Qt::SkipEmptyParts ) )
    {
      const int sep = part.indexOf( ';' );
      if ( sep < 0 )
        continue;
      // NaN as the fallback tells an unreadable offset from a real 0.
      const double offset = OrvColorRampText::toDouble( part.left( sep ), std::numeric_limits<double>::quiet_NaN() );
      const QColor c = OrvColorRampText::decodeColor( part.mid( sep + 1 ) );
      if ( std::isnan( offset ) || !c.isValid() )
        continue;
      stops << OrvGradientStop( offset, c );
    }
  }
  // Any text other than exactly "1", or a missing key, gives a continuous gradient.
  const bool discrete = props.value( QStringLiteral( "discrete" ) ) == QLatin1String( "1" );
  OrvVectorGradientColorRampV2 *ramp = new OrvVectorGradientColorRampV2( color1, color2, discrete, stops );

  // The prefix is cut off here and put back by properties(), so "info_name" is held as "name".
  OrvStringMap info;
  for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
    if ( it.key().startsWith( QLatin1String( "info_" ) ) )
      info.insert( it.key().mid( 5 ), it.value() );
  ramp->setInfo( info );
  return ramp;
}

double OrvVectorGradientColorRampV2::value( int index ) const
{
  if ( index <= 0 )
    return 0.0;
  // With two stops the indexes are 0 for the start, 1 and 2 for the stops, and 3 or more for the
  // end.
  if ( index >= mStops.count() + 1 )
    return 1.0;
  return mStops.at( index - 1 ).offset;
}

QColor OrvVectorGradientColorRampV2::color( double value ) const
{
  // NaN gets an invalid colour, since it has no place among the stops.
  if ( std::isnan( value ) )
    return QColor();
  value = qBound( 0.0, value, 1.0 );

  double lowerOffset = 0.0;
  QColor lowerColor = mColor1;
  for ( const OrvGradientStop &stop : mStops )
  {
    // The comparison is strict, so a position exactly on a stop moves past it and takes that
    // stop's colour.
    if ( value < stop.offset )
    {
      if ( mDiscrete )
        return lowerColor;
      const double span = stop.offset - lowerOffset;
      return span <= 0 ? stop.color : mix( lowerColor, stop.color, ( value - lowerOffset ) / span );
    }
    lowerOffset = stop.offset;
    lowerColor = stop.color;
  }
  // Position 1 gives the end colour even when a stop also sits at 1 or the ramp is discrete.
  if ( value >= 1.0 )
    return mColor2;
  if ( mDiscrete )
    return lowerColor;
  // With the last stop at 0.4, position 0.7 gives 0.3 / 0.6, halfway between that stop and the end
  // colour.
  const double span = 1.0 - lowerOffset;
  return span <= 0 ? mColor2 : mix( lowerColor, mColor2, ( value - lowerOffset ) / span );
}

OrvVectorGradientColorRampV2 *OrvVectorGradientColorRampV2::clone() const
{
  return new OrvVectorGradientColorRampV2( *this );
}

OrvStringMap OrvVectorGradientColorRampV2::properties() const
{
  OrvStringMap map;
  map.insert( QStringLiteral( "color1" ), OrvColorRampText::encodeColor( mColor1 ) );
  map.insert( QStringLiteral( "color2" ), OrvColorRampText::encodeColor( mColor2 ) );
  if ( !mStops.isEmpty() )
  {
    QStringList parts;
    // 17 significant digits let each offset read back as the same double.
    for ( const OrvGradientStop &stop : mStops )
      parts << QStringLiteral( "%1;%2" ).arg( stop.offset, 0, 'g', 17 ).arg( OrvColorRampText::encodeColor( stop.color ) );
    map.insert( QStringLiteral( "stops" ), parts.join( ':' ) );
  }
  map.insert( QStringLiteral( "discrete" ), mDiscrete ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  for ( auto it = mInfo.constBegin(); it != mInfo.constEnd(); ++it )
    map.insert( QStringLiteral( "info_" ) + it.key(), it.value() );
  return map;
}

void OrvVectorGradientColorRampV2::setStops( const OrvGradientStopsList &stops )
{
  mStops = sorted( stops );
}

void OrvVectorGradientColorRampV2::convertToDiscrete( bool discrete )
{
  if ( discrete == mDiscrete )
    return;
  if ( discrete )
  {
    // Each interval keeps the colour the continuous ramp has at its middle.
    QList<double> bounds { 0.0 };
    for ( const OrvGradientStop &s : mStops )
      bounds << s.offset;
    bounds << 1.0;
    QList<QColor> colors;
    // All colours are sampled before any is stored, and while mDiscrete is still false, because
    // color() reads the fields changed below. One stop at 0.5 gives samples at 0.25 (for mColor1)
    // and 0.75 (for the stop); mColor2 stays.
    for ( int i = 0; i + 1 < bounds.size(); ++i )
      colors << color( ( bounds.at( i ) + bounds.at( i + 1 ) ) / 2 );
    mColor1 = colors.value( 0, mColor1 );
    for ( int i = 0; i < mStops.size(); ++i )
      mStops[i].color = colors.value( i + 1, mStops.at( i ).color );
  }
  // Going back to continuous changes just this flag, so the colours from before an earlier
  // conversion to discrete are not restored.
  mDiscrete = discrete;
}

void OrvVectorGradientColorRampV2::addStopsToGradient( QGradient *gradient, double alpha )
{
  if ( !gradient )
    return;
  auto faded = [alpha]( QColor c ) {
    c.setAlphaF( qBound( 0.0, c.alphaF() * alpha, 1.0 ) );
    return c;
  };
  gradient->setColorAt( 0.0, faded( mColor1 ) );
  QColor previous = mColor1;
  for ( const OrvGradientStop &stop : mStops )
  {
    // QGradient blends between stops, so a step is made by repeating the previous colour just
    // before the new one. A stop at 0 has no room before it.
    if ( mDiscrete && stop.offset > 0 )
      gradient->setColorAt( std::max( 0.0, stop.offset - 1e-9 ), faded( previous ) );
    gradient->setColorAt( stop.offset, faded( stop.color ) );
    previous = stop.color;
  }
  // Holds the last interval's colour up to the end instead of fading to mColor2.
  if ( mDiscrete )
    gradient->setColorAt( 1.0 - 1e-9, faded( previous ) );
  gradient->setColorAt( 1.0, faded( mColor2 ) );
}
