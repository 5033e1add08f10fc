#ifndef ORVNUMBERFORMAT_H
#define ORVNUMBERFORMAT_H

#include <QString>
#include <algorithm>

#include "runtime/orvo_core_export.h"

/**
 * Most decimals written for a double given a caller's precision. A double
 * carries 17 significant digits, so more decimals only write noise; and
 * Qt's number formatting aborts on precisions near INT_MAX.
 */
constexpr int ORV_MAX_DECIMALS = 17;

/**
 * A caller's precision (a number of decimals) bounded for formatting a
 * double: above ORV_MAX_DECIMALS it gives ORV_MAX_DECIMALS. Every place
 * that formats numbers with a precision it was given goes through this.
 *
 * A negative precision is returned as it is, because the callers give it
 * meanings of their own: orvDoubleToString writes the shortest text that
 * reads back exactly; OrvPoint::toString passes it to QString::number,
 * which writes 6 decimals (QLocale::FloatingPointShortest, -128, the
 * shortest exact text); the others write no decimals (orvDecimals).
 */
inline int orvBoundedPrecision( int precision )
{
  return std::min( precision, ORV_MAX_DECIMALS );
}

/**
 * A caller's precision as a number of decimals from 0 to ORV_MAX_DECIMALS,
 * for the places where a negative precision writes no decimals: WKT, GML,
 * GeoJSON, rectangles, degrees and minutes, angles, distances and areas.
 */
inline int orvDecimals( int precision )
{
  return std::max( 0, orvBoundedPrecision( precision ) );
}

/**
 * Formats a double for text output (WKT, coordinate strings).
 * With a negative precision the shortest text that reads back as the same
 * double is produced; otherwise fixed notation with that many decimals (at
 * most ORV_MAX_DECIMALS), with trailing zeros (and a trailing point) removed. NaN and the infinities
 * give "nan", "inf" and "-inf".
 */
ORVO_CORE_EXPORT QString orvDoubleToString( double value, int precision = -1 );

#endif
