/*
 * Draws a set of random colours and serves ramp lookups from it. The constructor and
 * updateColors() fill mColors through randomColors(); setters change just the settings, so value()
 * and color() go on using the old colours until updateColors() is called. Settings are stored but
 * colours are not: a ramp rebuilt by create() from properties() draws new ones, while clone()
 * copies those already drawn.
 */
#include "symbology/symbols/orvvectorrandomcolorrampv2.h"

#include "symbology/symbols/orvcolorrampcommon.h"

#include <QRandomGenerator>
#include <cmath>

namespace
{
  // Bounds the memory and time that a huge count from stored settings could take.
  const int MAX_RANDOM_COLORS = 100000;

  int drawBetween( int a, int b )
  {
    if ( a > b )
      std::swap( a, b );
    // bounded() excludes its argument, so the + 1 makes b reachable: 200 and 240 give 200 plus 0
    // to 40.
    return a + static_cast<int>( QRandomGenerator::global()->bounded( static_cast<quint32>( b - a + 1 ) ) );
  }
}

OrvVectorRandomColorRampV2::OrvVectorRandomColorRampV2( int count, int hueMin, int hueMax, int satMin, int satMax, int valMin, int valMax )
  : mCount( count )
  , mHueMin( hueMin )
  , mHueMax( hueMax )
  , mSatMin( satMin )
  , mSatMax( satMax )
  , mValMin( valMin )
  , mValMax( valMax )
{
  updateColors();
}

OrvVectorColorRampV2 *OrvVectorRandomColorRampV2::create( const OrvStringMap &props )
{
  using OrvColorRampText::toInt;
  return new OrvVectorRandomColorRampV2(
           toInt( props.value( QStringLiteral( "count" ) ), DEFAULT_RANDOM_COUNT ),
           toInt( props.value( QStringLiteral( "hueMin" ) ), DEFAULT_RANDOM_HUE_MIN ),
           toInt( props.value( QStringLiteral( "hueMax" ) ), DEFAULT_RANDOM_HUE_MAX ),
           toInt( props.value( QStringLiteral( "satMin" ) ), DEFAULT_RANDOM_SAT_MIN ),
           toInt( props.value( QStringLiteral( "satMax" ) ), DEFAULT_RANDOM_SAT_MAX ),
           toInt( props.value( QStringLiteral( "valMin" ) ), DEFAULT_RANDOM_VAL_MIN ),
           toInt( props.value( QStringLiteral( "valMax" ) ), DEFAULT_RANDOM_VAL_MAX ) );
}

QList<QColor> OrvVectorRandomColorRampV2::randomColors( int count, int hueMax, int hueMin, int satMax, int satMin, int valMax, int valMin )
{
  QList<QColor> colors;
  if ( count < 1 )
    return colors;
  count = std::min( count, MAX_RANDOM_COLORS );
  hueMin = qBound( 0, hueMin, 359 );
  hueMax = qBound( 0, hueMax, 359 );
  // Hue bounds must be in order here because span is computed from them; drawBetween() orders the
  // saturation and value bounds itself.
  if ( hueMin > hueMax )
    std::swap( hueMin, hueMax );
  satMin = qBound( 0, satMin, 255 );
  satMax = qBound( 0, satMax, 255 );
  valMin = qBound( 0, valMin, 255 );
  valMax = qBound( 0, valMax, 255 );

  // Hues spread evenly over the range from a random start, so that the
  // colours are told apart; saturation and value drawn per colour.
  const double span = hueMax - hueMin + 1;
  // For hues 0 to 359 and 10 colours the step is 36; a start of 350 gives 350, 26, 62 and so on,
  // wrapping within the range. With more colours than hues the step falls below 1 and hues repeat.
  const double step = span / count;
  const double start = QRandomGenerator::global()->generateDouble() * span;
  colors.reserve( count );
  for ( int i = 0; i < count; ++i )
  {
    const int hue = hueMin + static_cast<int>( std::fmod( start + i * step, span ) );
    colors << QColor::fromHsv( qBound( 0, hue, 359 ), drawBetween( satMin, satMax ), drawBetween( valMin, valMax ) );
  }
  return colors;
}

void OrvVectorRandomColorRampV2::updateColors()
{
  // randomColors() takes each maximum before its minimum, the reverse of the constructor, and
  // since all are ints a mix-up would compile.
  mColors = randomColors( mCount, mHueMax, mHueMin, mSatMax, mSatMin, mValMax, mValMin );
}

double OrvVectorRandomColorRampV2::value( int index ) const
{
  // Returning early for fewer than two colours also keeps the division below from dividing by
  // zero.
  if ( mColors.size() < 2 || index <= 0 )
    return 0.0;
  if ( index >= mColors.size() - 1 )
    return 1.0;
  return static_cast<double>( index ) / ( mColors.size() - 1 );
}

QColor OrvVectorRandomColorRampV2::color( double value ) const
{
  if ( mColors.isEmpty() || std::isnan( value ) )
    return QColor();
  value = qBound( 0.0, value, 1.0 );
  // Picks the nearest colour without blending: with 10 colours, 0.5 gives 4.5, rounded to index 5.
  // The first and last colours cover half as wide a range as the others.
  return mColors.at( static_cast<int>( std::lround( value * ( mColors.size() - 1 ) ) ) );
}

OrvVectorRandomColorRampV2 *OrvVectorRandomColorRampV2::clone() const
{
  return new OrvVectorRandomColorRampV2( *this );
}

OrvStringMap OrvVectorRandomColorRampV2::properties() const
{
  OrvStringMap map;
  map.insert( QStringLiteral( "count" ), QString::number( mCount ) );
  map.insert( QStringLiteral( "hueMin" ), QString::number( mHueMin ) );
  map.insert( QStringLiteral( "hueMax" ), QString::number( mHueMax ) );
  map.insert( QStringLiteral( "satMin" ), QString::number( mSatMin ) );
  map.insert( QStringLiteral( "satMax" ), QString::number( mSatMax ) );
  map.insert( QStringLiteral( "valMin" ), QString::number( mValMin ) );
  map.insert( QStringLiteral( "valMax" ), QString::number( mValMax ) );
  return map;
}
