/*
 * Maps class indexes to positions from 0 to 1 and positions back to colours. While the list holds
 * mTotalColorCount colours, value() and color() undo each other: with 5 colours, index 2 gives 2 /
 * 4 = 0.5, and 0.5 * 4 rounds back to entry 2.
 */
#include "symbology/symbols/orvrandomcolorsv2.h"

#include "symbology/symbols/orvvectorrandomcolorrampv2.h"

#include <QRandomGenerator>
#include <cmath>

int OrvRandomColorsV2::count() const
{
  return mTotalColorCount > 0 ? mTotalColorCount : -1;
}

double OrvRandomColorsV2::value( int index ) const
{
  if ( mTotalColorCount < 2 || index <= 0 )
    return 0.0;
  if ( index >= mTotalColorCount - 1 )
    return 1.0;
  return static_cast<double>( index ) / ( mTotalColorCount - 1 );
}

QColor OrvRandomColorsV2::color( double value ) const
{
  // NaN must leave here, since qBound() would not bring it into range and lround() has no defined
  // result for it.
  if ( std::isnan( value ) )
    return QColor();
  if ( mPrecalculatedColors.isEmpty() )
  {
    // No class count: a new colour each time, in pleasant ranges.
    QRandomGenerator *rng = QRandomGenerator::global();
    return QColor::fromHsv( rng->bounded( 360 ), 100 + rng->bounded( 141 ), 200 + rng->bounded( 41 ) );
  }
  value = qBound( 0.0, value, 1.0 );
  return mPrecalculatedColors.at( static_cast<int>( std::lround( value * ( mPrecalculatedColors.size() - 1 ) ) ) );
}

void OrvRandomColorsV2::setTotalColorCount( int colorCount )
{
  mTotalColorCount = qBound( 0, colorCount, 100000 );
  mPrecalculatedColors = OrvVectorRandomColorRampV2::randomColors( mTotalColorCount );
}

OrvRandomColorsV2 *OrvRandomColorsV2::clone() const
{
  // The copy takes over the colours already drawn, so it shows the same ones as the original.
  return new OrvRandomColorsV2( *this );
}
