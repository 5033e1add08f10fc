/*
 * Turns a value range or a list of values into class limits, keeping nothing between calls. Equal
 * intervals and pretty breaks need only the range, while quantiles and Jenks sort their own copy
 * of the values. The standard deviation method expresses the range in deviations from the mean,
 * lets pretty() choose the breaks there and scales them back. The lower bound of the first class
 * is not part of a result, and the number of breaks from pretty() can differ from the number asked
 * for.
 */
#include "symbology/renderers/orvclassbreaks.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

QList<double> OrvClassBreaks::equalInterval( double minimum, double maximum, int classes )
{
  QList<double> breaks;
  if ( classes < 1 )
    return breaks;
  // For 0 to 10 in 4 classes the step is 2.5 and the breaks are 2.5, 5, 7.5 and 10.
  const double step = ( maximum - minimum ) / classes;
  for ( int i = 1; i < classes; i++ )
    breaks.append( minimum + step * i );
  // The maximum is appended as given, not computed from the step, so rounding cannot leave the
  // largest value just outside the last class.
  breaks.append( maximum );
  return breaks;
}

QList<double> OrvClassBreaks::quantile( QList<double> values, int classes )
{
  QList<double> breaks;
  const int n = values.count();
  if ( n == 0 || classes < 1 )
    return breaks;
  std::sort( values.begin(), values.end() );
  for ( int i = 1; i < classes; i++ )
  {
    if ( n > 1 )
    {
      // The fractional position in the sorted values: for 1, 2, 3, 4 in 2 classes it is 0.5 * 3 =
      // 1.5, halfway between 2 and 3, so the break is 2.5. Repeated values can give equal breaks.
      const double a = static_cast<double>( i ) / classes * ( n - 1 );
      const int aa = static_cast<int>( a );
      const double r = a - aa;
      breaks.append( ( 1 - r ) * values[aa] + r * values[std::min( aa + 1, n - 1 )] );
    }
  }
  breaks.append( values[n - 1] );
  return breaks;
}

QList<double> OrvClassBreaks::jenks( QList<double> values, int classes, double minimum, double maximum, int maximumSize )
{
  QList<double> breaks;
  if ( values.isEmpty() || classes < 1 )
    return breaks;
  if ( classes == 1 )
    return breaks << maximum;
  // With at least as many classes as values, each value is its own upper bound. Duplicates stay,
  // and the last break comes from the values, not from the maximum argument.
  if ( classes >= values.size() )
  {
    std::sort( values.begin(), values.end() );
    return values;
  }
  std::sort( values.begin(), values.end() );
  // Beyond maximumSize values, an even sample of the sorted values (with both ends) keeps the cost bounded.
  std::vector<double> sample;
  if ( values.size() > maximumSize && maximumSize > 2 )
  {
    sample.reserve( maximumSize );
    // The step is above 1, so no index is taken twice: 20001 values cut to 10000 give about
    // 2.0002, running from index 0 to index 20000.
    const double step = static_cast<double>( values.size() - 1 ) / ( maximumSize - 1 );
    for ( int i = 0; i < maximumSize; ++i )
      sample.push_back( values[static_cast<int>( std::round( i * step ) )] );
  }
  else
    sample.assign( values.begin(), values.end() );
  const int n = static_cast<int>( sample.size() );
  const int k = classes;

  // Prefix sums: the squared deviation of the values [i, e) is
  // s2[e] - s2[i] - (s1[e] - s1[i])^2 / (e - i).
  std::vector<double> s1( n + 1, 0.0 ), s2( n + 1, 0.0 );
  // For 1, 2, 4 the sums are s1 = 0, 1, 3, 7 and s2 = 0, 1, 5, 21, so the deviation of all three
  // is 21 - 49 / 3, about 4.67.
  for ( int i = 0; i < n; ++i )
  {
    s1[i + 1] = s1[i] + sample[i];
    s2[i + 1] = s2[i] + sample[i] * sample[i];
  }
  // Needs e > i, as an empty range would divide by zero; the loops below keep to that.
  auto deviation = [&s1, &s2]( int i, int e )
  {
    const double sum = s1[e] - s1[i];
    return ( s2[e] - s2[i] ) - sum * sum / ( e - i );
  };

  // previous[e]: least cost of the first e values in j - 1 classes; starts[j][e]:
  // where the last of j classes begins in the best partition of the first e values.
  std::vector<double> previous( n + 1, std::numeric_limits<double>::infinity() ), current( n + 1 );
  for ( int e = 1; e <= n; ++e )
    previous[e] = deviation( 0, e );
  std::vector<std::vector<int>> starts( k + 1, std::vector<int>( n + 1, 0 ) );

  // The best start of the last class never moves left as the end moves right,
  // so each class count is solved by halving: O(n log n) per class instead of
  // O(n^2). Among equal costs the leftmost start is kept.
  struct Span
  {
    // The ends lo to hi (inclusive) are still to be solved, and their best starts lie within optLo
    // to optHi.
    int lo, hi, optLo, optHi;
  };
  std::vector<Span> stack;
  for ( int j = 2; j <= k; ++j )
  {
    std::fill( current.begin(), current.end(), std::numeric_limits<double>::infinity() );
    std::vector<int> &start = starts[j];
    stack.clear();
    // j classes need at least j values, and the last of them cannot begin before index j - 1.
    stack.push_back( { j, n, j - 1, n - 1 } );
    while ( !stack.empty() )
    {
      const Span span = stack.back();
      stack.pop_back();
      if ( span.lo > span.hi )
        continue;
      const int mid = ( span.lo + span.hi ) / 2;
      double best = std::numeric_limits<double>::infinity();
      int bestStart = std::max( span.optLo, j - 1 );
      // The last class must hold at least one value, so it starts at mid - 1 at the latest.
      const int last = std::min( mid - 1, span.optHi );
      for ( int i = std::max( span.optLo, j - 1 ); i <= last; ++i )
      {
        const double c = previous[i] + deviation( i, mid );
        if ( c < best )
        {
          best = c;
          bestStart = i;
        }
      }
      current[mid] = best;
      start[mid] = bestStart;
      // Both halves keep bestStart in their range, because neighbouring ends may share the same
      // best start.
      stack.push_back( { span.lo, mid - 1, span.optLo, bestStart } );
      stack.push_back( { mid + 1, span.hi, bestStart, span.optHi } );
    }
    std::swap( previous, current );
  }

  QVector<double> upper( k );
  upper[k - 1] = maximum;
  // Walks back from the last class: for 1, 2, 10, 11 in 2 classes the second class starts at index
  // 2, so the first one ends at sample[1] = 2.
  int end = n;
  for ( int j = k; j >= 2; --j )
  {
    const int first = starts[j][end];
    upper[j - 2] = sample[std::max( 0, first - 1 )];
    end = first;
  }
  Q_UNUSED( minimum );
  for ( double b : upper )
    breaks.append( b );
  return breaks;
}

QList<double> OrvClassBreaks::pretty( double minimum, double maximum, int classes )
{
  QList<double> breaks;
  if ( classes < 1 )
  {
    breaks.append( maximum );
    return breaks;
  }
  const int minimumCount = classes / 3;
  const double shrink = 0.75;
  const double highBias = 1.5;
  const double adjustBias = 0.5 + 1.5 * highBias;
  const int divisions = classes;
  const double h = highBias;
  double cell;
  bool small = false;
  const double dx = maximum - minimum;
  if ( qFuzzyIsNull( dx ) && qFuzzyIsNull( maximum ) )
  {
    cell = 1.0;
    small = true;
  }
  else
  {
    cell = std::max( std::fabs( minimum ), std::fabs( maximum ) );
    double U = 1 + ( adjustBias >= 1.5 * h + 0.5 ? 1 / ( 1 + h ) : 1.5 / ( 1 + adjustBias ) );
    U *= std::max( 1, divisions ) * DBL_EPSILON;
    // A range this small beside the size of its limits is mostly rounding noise, so the cell size
    // is then taken from the magnitude instead.
    small = dx < cell * U * 3;
  }
  if ( small )
  {
    if ( cell > 10 )
      cell = 9 + cell / 10;
    cell *= shrink;
    if ( minimumCount > 1 )
      cell /= minimumCount;
  }
  else
  {
    cell = dx;
    if ( divisions > 1 )
      cell /= divisions;
  }
  // Keeps the logarithm finite and the multiples of the base below overflow.
  if ( cell < 20 * DBL_MIN )
    cell = 20 * DBL_MIN;
  else if ( cell * 10 > DBL_MAX )
    cell = 0.1 * DBL_MAX;

  const double base = std::pow( 10.0, std::floor( std::log10( cell ) ) );
  double unit = base;
  // Moves up through 1, 2, 5 and 10 times the base while the next unit is near enough to the cell.
  // For 0 to 100 in 5 classes the cell is 20 and the base 10, so the unit becomes 20 and stays
  // there.
  if ( ( 2 * base ) - cell < h * ( cell - unit ) )
  {
    unit = 2.0 * base;
    if ( ( 5 * base ) - cell < adjustBias * ( cell - unit ) )
    {
      unit = 5.0 * base;
      if ( ( 10.0 * base ) - cell < h * ( cell - unit ) )
        unit = 10.0 * base;
    }
  }
  // The small tolerance lets a limit that misses a multiple of the unit only by rounding count as
  // that multiple.
  int start = static_cast<int>( std::floor( minimum / unit + 1e-07 ) );
  int end = static_cast<int>( std::ceil( maximum / unit - 1e-07 ) );
  while ( start * unit > minimum + ( 1e-07 * unit ) )
    start--;
  while ( end * unit < maximum - ( 1e-07 * unit ) )
    end++;
  int k = static_cast<int>( std::floor( 0.5 + end - start ) );
  if ( k < minimumCount )
  {
    k = minimumCount - k;
    if ( start >= 0 )
    {
      end = end + k / 2;
      start = start - k / 2 + k % 2;
    }
    else
    {
      start = start - k / 2;
      end = end + k / 2 + k % 2;
    }
  }
  const double minimumBreak = start * unit;
  const int count = end - start;
  for ( int i = 1; i < count + 1; i++ )
    breaks.append( minimumBreak + i * unit );
  if ( breaks.isEmpty() )
    return breaks;
  if ( breaks.first() < minimum )
    breaks[0] = minimum;
  // For 0 to 95 in 5 classes the unit is 20, and the last break of 100 is cut back to 95.
  if ( breaks.last() > maximum )
    breaks[breaks.count() - 1] = maximum;
  return breaks;
}

QList<double> OrvClassBreaks::standardDeviation( const QList<double> &values, int classes, QList<double> &labels )
{
  QList<double> breaks;
  labels.clear();
  const int n = values.count();
  if ( n == 0 )
    return breaks;
  double minimum = values[0];
  double maximum = values[0];
  double mean = 0.0;
  for ( double v : values )
  {
    mean += v;
    minimum = std::min( minimum, v );
    maximum = std::max( maximum, v );
  }
  mean /= n;
  double sd = 0.0;
  for ( double v : values )
    sd += ( v - mean ) * ( v - mean );
  sd = std::sqrt( sd / n );
  // Equal values have no spread to divide by, so they form a single class and the labels stay
  // empty.
  if ( qFuzzyIsNull( sd ) )
    return breaks << maximum;
  // For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5 and the deviation 2, so the range is -1.5 to 2. Four
  // classes give labels -1, 0, 1, 2 and breaks 3, 5, 7, 9.
  breaks = pretty( ( minimum - mean ) / sd, ( maximum - mean ) / sd, classes );
  for ( int i = 0; i < breaks.count(); i++ )
  {
    labels.append( breaks[i] );
    breaks[i] = breaks[i] * sd + mean;
  }
  return breaks;
}
