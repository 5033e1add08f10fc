/*
 * Turns the two bounds of a graduated class into legend text and stores the settings for this as
 * XML attributes. setPrecision() derives a scale factor and a run of padding zeros from the
 * precision, formatNumber() uses them for each bound, and both labelForRange() overloads go
 * through formatNumber(). The precision, the scale and the padding therefore have to change
 * together, which is why the constructor with arguments and the XML reader also call
 * setPrecision().
 */
#include "symbology/renderers/orvrendererrangev2labelformat.h"

#include <cmath>

#include "symbology/renderers/orvrendererrangev2.h"

int OrvRendererRangeV2LabelFormat::MaxPrecision = 15;
int OrvRendererRangeV2LabelFormat::MinPrecision = -6;

OrvRendererRangeV2LabelFormat::OrvRendererRangeV2LabelFormat()
  : mFormat( QStringLiteral( " %1 - %2 " ) )
{
}

OrvRendererRangeV2LabelFormat::OrvRendererRangeV2LabelFormat( const QString &format, int precision, bool trimTrailingZeroes )
  : mFormat( format )
  , mTrimTrailingZeroes( trimTrailingZeroes )
{
  setPrecision( precision );
}

bool OrvRendererRangeV2LabelFormat::operator==( const OrvRendererRangeV2LabelFormat &other ) const
{
  return format() == other.format() && precision() == other.precision() && trimTrailingZeroes() == other.trimTrailingZeroes();
}

bool OrvRendererRangeV2LabelFormat::operator!=( const OrvRendererRangeV2LabelFormat &other ) const
{
  return !( *this == other );
}

void OrvRendererRangeV2LabelFormat::setPrecision( int precision )
{
  precision = std::max( MinPrecision, std::min( MaxPrecision, precision ) );
  precision = std::max( -PrecisionBound, std::min( PrecisionBound, precision ) );
  mPrecision = precision;
  mNumberScale = 1.0;
  mNumberSuffix.clear();
  // Runs for negative precisions only. Precision -2 gives scale 0.01 and suffix "00", so 12345 is
  // scaled to 123.45, rounded to "123" and written as "12300".
  while ( precision < 0 )
  {
    precision++;
    mNumberScale /= 10.0;
    mNumberSuffix.append( '0' );
  }
}

QString OrvRendererRangeV2LabelFormat::formatNumber( double value ) const
{
  if ( mPrecision > 0 )
  {
    QString valueStr = QString::number( value, 'f', mPrecision );
    // With three decimals, 1.500 becomes "1.5" and 2.000 becomes "2". The decimal point stops the
    // loop before it reaches the zeros of a whole number such as 100.
    if ( mTrimTrailingZeroes && valueStr.contains( '.' ) )
    {
      while ( valueStr.endsWith( '0' ) )
        valueStr.chop( 1 );
      if ( valueStr.endsWith( '.' ) )
        valueStr.chop( 1 );
    }
    // Rounding can leave a bare sign: -0.001 with two decimals prints as "-0.00" and is returned
    // as "0.00".
    if ( valueStr.startsWith( '-' ) && valueStr.midRef( 1 ).toDouble() == 0 )
      valueStr = valueStr.mid( 1 );
    return valueStr;
  }
  QString valueStr = QString::number( value * mNumberScale, 'f', 0 );
  if ( valueStr == QLatin1String( "-0" ) )
    valueStr = '0';
  // Zero gets no padding: at precision -2 the value 30 rounds to "0", which would otherwise read
  // "000".
  if ( valueStr != QLatin1String( "0" ) )
    valueStr = valueStr + mNumberSuffix;
  return valueStr;
}

QString OrvRendererRangeV2LabelFormat::labelForRange( double lower, double upper ) const
{
  QString lowerStr = formatNumber( lower );
  QString upperStr = formatNumber( upper );
  QString legend( mFormat );
  return legend.replace( QLatin1String( "%1" ), lowerStr ).replace( QLatin1String( "%2" ), upperStr );
}

QString OrvRendererRangeV2LabelFormat::labelForRange( const OrvRendererRangeV2 &range ) const
{
  return labelForRange( range.lowerValue(), range.upperValue() );
}

void OrvRendererRangeV2LabelFormat::setFromDomElement( QDomElement &element )
{
  // Without a "format" attribute the text is joined from prefix, separator and suffix. If these
  // are absent too, the result equals the default constructor's format.
  mFormat = element.attribute( QStringLiteral( "format" ), element.attribute( QStringLiteral( "prefix" ), QStringLiteral( " " ) ) + "%1"
                               + element.attribute( QStringLiteral( "separator" ), QStringLiteral( " - " ) ) + "%2"
                               + element.attribute( QStringLiteral( "suffix" ), QStringLiteral( " " ) ) );
  setPrecision( element.attribute( QStringLiteral( "decimalplaces" ), QStringLiteral( "4" ) ).toInt() );
  mTrimTrailingZeroes = element.attribute( QStringLiteral( "trimtrailingzeroes" ), QStringLiteral( "false" ) ) == QLatin1String( "true" );
}

void OrvRendererRangeV2LabelFormat::saveToDomElement( QDomElement &element )
{
  element.setAttribute( QStringLiteral( "format" ), mFormat );
  element.setAttribute( QStringLiteral( "decimalplaces" ), mPrecision );
  element.setAttribute( QStringLiteral( "trimtrailingzeroes" ), mTrimTrailingZeroes ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
}
