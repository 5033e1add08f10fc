/*
 * Keeps a sorted series of finite numbers and derives bins from it. setValues() filters the input
 * and has prepareValues() take the minimum, maximum and interquartile range through
 * OrvStatisticalSummary; widths, edges and counts are worked out from these on each call. Any
 * change to mValues must therefore be followed by prepareValues().
 */
#include "stats/orvhistogram.h"

#include <algorithm>
#include <cmath>

#include "runtime/orvexception.h"
#include "stats/orvstatisticalsummary.h"

namespace
{
  void checkBins( int bins )
  {
    if ( bins > OrvHistogram::MAX_BINS )
      throw OrvException( QStringLiteral( "a histogram has at most %1 bins, not %2" ).arg( OrvHistogram::MAX_BINS ).arg( bins ) );
  }
}

OrvHistogram::OrvHistogram() = default;
OrvHistogram::~OrvHistogram() = default;

void OrvHistogram::setValues( const QList<double> &values )
{
  mValues.clear();
  for ( double v : values )
    if ( std::isfinite( v ) )
      mValues << v;
  prepareValues();
}

void OrvHistogram::prepareValues()
{
  std::sort( mValues.begin(), mValues.end() );
  OrvStatisticalSummary s( OrvStatisticalSummary::Max | OrvStatisticalSummary::Min | OrvStatisticalSummary::InterQuartileRange );
  s.calculate( mValues );
  // The summary gives NaN for an empty series; 0 keeps the edges derived from these figures
  // finite.
  mMin = mValues.isEmpty() ? 0 : s.min();
  mMax = mValues.isEmpty() ? 0 : s.max();
  mIQR = mValues.isEmpty() ? 0 : s.interQuartileRange();
}

double OrvHistogram::optimalBinWidth() const
{
  const int n = mValues.count();
  if ( n == 0 )
    return 0;
  // With 8 values and an interquartile range of 6 this is 2 * 6 * 0.5 = 6.
  return 2.0 * mIQR * std::pow( n, -1.0 / 3.0 );
}

int OrvHistogram::optimalNumberBins() const
{
  const double width = optimalBinWidth();
  // Without values, or when both quartiles are equal, the width is 0 and cannot divide the range.
  if ( width <= 0 )
    return 1;
  // At most MAX_BINS, so that counts( optimalNumberBins() ) always works.
  const double bins = std::ceil( ( mMax - mMin ) / width );
  return bins >= MAX_BINS ? MAX_BINS : std::max( 1, static_cast<int>( bins ) );
}

QList<double> OrvHistogram::binEdges( int bins ) const
{
  QList<double> edges;
  if ( bins < 1 )
    return edges;
  checkBins( bins );
  const double width = ( mMax - mMin ) / bins;
  edges.reserve( bins + 1 );
  for ( int i = 0; i < bins; ++i )
    edges << mMin + i * width;
  // Added as it is, since mMin + bins * width may be rounded to slightly beside the maximum.
  edges << mMax;
  return edges;
}

QList<int> OrvHistogram::counts( int bins ) const
{
  QList<int> result;
  if ( bins < 1 )
    return result;
  checkBins( bins );
  const QList<double> edges = binEdges( bins );
  for ( int i = 0; i < bins; ++i )
    result << 0;
  if ( mValues.isEmpty() )
    return result;
  // Values are sorted: walk the bins once.
  int bin = 0;
  for ( double v : mValues )
  {
    // Stopping at the last bin lets it take the maximum: 0, 1, 2, 3, 4 in two bins has edges 0, 2,
    // 4 and counts 2, 3. When all values are equal the edges coincide and the last bin holds
    // everything.
    while ( bin < bins - 1 && v >= edges.at( bin + 1 ) )
      ++bin;
    result[bin] += 1;
  }
  return result;
}
