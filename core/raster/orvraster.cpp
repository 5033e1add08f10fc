/*
 * Converts contrast enhancement limits to and from their names, and cell values to what a data
 * type can hold. OrvRasterBlock::convert() uses representableValue() to find out whether a no-data
 * value survives a change of type.
 */
#include "raster/orvraster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

QString OrvRaster::contrastEnhancementLimitsAsString( ContrastEnhancementLimits limits )
{
  switch ( limits )
  {
    case ContrastEnhancementMinMax:
      return QStringLiteral( "MinMax" );
    case ContrastEnhancementStdDev:
      return QStringLiteral( "StdDev" );
    case ContrastEnhancementCumulativeCut:
      return QStringLiteral( "CumulativeCut" );
    case ContrastEnhancementNone:
      break;
  }
  return QStringLiteral( "NoEnhancement" );
}

OrvRaster::ContrastEnhancementLimits OrvRaster::contrastEnhancementLimitsFromString( const QString &limits )
{
  if ( limits == QLatin1String( "MinMax" ) )
    return ContrastEnhancementMinMax;
  if ( limits == QLatin1String( "StdDev" ) )
    return ContrastEnhancementStdDev;
  if ( limits == QLatin1String( "CumulativeCut" ) )
    return ContrastEnhancementCumulativeCut;
  return ContrastEnhancementNone;
}

namespace
{
  // NaN is passed on, not clamped. Halves round away from zero: for quint8, 2.5 gives 3, 300.4
  // gives 255 and -3.7 gives 0.
  template<typename T>
  double clampRound( double value )
  {
    if ( std::isnan( value ) )
      return value;
    const double lo = static_cast<double>( std::numeric_limits<T>::lowest() );
    const double hi = static_cast<double>( std::numeric_limits<T>::max() );
    if ( std::numeric_limits<T>::is_integer )
      value = std::round( value );
    return std::max( lo, std::min( hi, value ) );
  }
}

double OrvRaster::representableValue( double value, Orvo::DataType dataType )
{
  switch ( dataType )
  {
    case Orvo::Byte:
      return clampRound<quint8>( value );
    case Orvo::UInt16:
      return clampRound<quint16>( value );
    case Orvo::Int16:
      return clampRound<qint16>( value );
    case Orvo::UInt32:
      return clampRound<quint32>( value );
    case Orvo::Int32:
      return clampRound<qint32>( value );
    case Orvo::Float32:
      // Infinities are values a float can hold, so they skip the clamping to the finite range.
      if ( std::isnan( value ) || std::isinf( value ) )
        return value;
      // Clamped before the cast, as converting a double beyond the float range is undefined. The
      // result keeps the float's precision: 0.1 comes back as about 0.1000000015.
      return static_cast<double>( static_cast<float>( std::max( -static_cast<double>( FLT_MAX ), std::min( static_cast<double>( FLT_MAX ), value ) ) ) );
    default:
      return value;
  }
}
