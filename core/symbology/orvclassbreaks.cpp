/*
 * Computes class breaks for numeric data as a list of upper class limits, leaving out the lower
 * edge of the first class. Equal intervals and pretty breaks need only a range, while quantiles
 * and Jenks breaks sort their own copy of the values. Standard deviation breaks reuse pretty() on
 * the range expressed in deviations from the mean, then convert the result back. The number of
 * breaks can differ from the number of classes asked for, so callers should go by the length of
 * the list.
 */
#include "orvclassbreaks.h"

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
  const double step = ( maximum - minimum ) / classes;
  for ( int i = 1; i < classes; i++ )
    breaks.append( minimum + step * i );
  // The last break is the maximum itself rather than a computed sum, so rounding cannot leave the
  // largest value outside. For 0 to 10 in 4 classes the breaks are 2.5, 5, 7.5 and 10.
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
      // The quantile's fractional position in the sorted values, interpolated between its
      // neighbours. For 1, 2, 3, 4 in 2 classes, a is 1.5 and the break is 2.5, followed by the
      // final 4. A single value yields just itself, whatever the class count.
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
  // With no more values than classes, each value becomes its own break. Duplicates stay, the list
  // may be shorter than classes, and maximum is not used.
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
    // Ten values with a maximumSize of 4 give a step of 3, taking indices 0, 3, 6 and 9. The
    // search below grows with the square of the sample size, hence the cap; a maximumSize of 2 or
    // less turns sampling off.
    const double step = static_cast<double>( values.size() - 1 ) / ( maximumSize - 1 );
    for ( int i = 0; i < maximumSize; ++i )
      sample.push_back( values[static_cast<int>( std::round( i * step ) )] );
  }
  else
    sample.assign( values.begin(), values.end() );
  const int n = static_cast<int>( sample.size() );
  const int k = classes;

  // lowerClassLimits[l][j]: 1-based index of the first value of the last class
  // when the first l values make j classes; variances[l][j] their least cost.
  std::vector<int> lowerClassLimits( static_cast<size_t>( n + 1 ) * ( k + 1 ), 0 );
  std::vector<double> variances( static_cast<size_t>( n + 1 ) * ( k + 1 ), 0.0 );
  auto idx = [k]( int l, int j ) { return static_cast<size_t>( l ) * ( k + 1 ) + j; };
  for ( int j = 1; j <= k; j++ )
  {
    lowerClassLimits[idx( 1, j )] = 1;
    variances[idx( 1, j )] = 0.0;
    for ( int l = 2; l <= n; l++ )
      variances[idx( l, j )] = std::numeric_limits<double>::max();
  }
  for ( int l = 2; l <= n; l++ )
  {
    double s1 = 0.0;
    double s2 = 0.0;
    double w = 0.0;
    double v = 0.0;
    for ( int m = 1; m <= l; m++ )
    {
      // The last class grows downwards from value l to value i3, so the running sums give its cost
      // without rescanning.
      const int i3 = l - m + 1;
      const double val = sample[i3 - 1];
      s2 += val * val;
      s1 += val;
      w += 1.0;
      // Sum of squared deviations from the class mean: for 2 and 4 it is 20 - 36 / 2 = 2.
      v = s2 - ( s1 * s1 ) / w;
      const int i4 = i3 - 1;
      if ( i4 != 0 )
      {
        for ( int j = 2; j <= k; j++ )
        {
          // The i4 values before the last class are split into j - 1 classes at their least cost.
          // That row is already final because i4 is smaller than l.
          const double candidate = v + variances[idx( i4, j - 1 )];
          // On a tie the later candidate wins, which gives the longer last class.
          if ( variances[idx( l, j )] >= candidate )
          {
            lowerClassLimits[idx( l, j )] = i3;
            variances[idx( l, j )] = candidate;
          }
        }
      }
    }
    lowerClassLimits[idx( l, 1 )] = 1;
    // After the inner loop v covers all l values, the cost of one single class; later rows read
    // it, so it must be stored before l advances.
    variances[idx( l, 1 )] = v;
  }

  QVector<double> upper( k );
  upper[k - 1] = maximum;
  int kk = n;
  for ( int j = k; j >= 2; j-- )
  {
    // Walks back from the last class. The limit is 1-based, so subtracting 2 gives the 0-based
    // index of the value just before the class: for 1, 2, 10, 11 in 2 classes the limit is 3 and
    // the break is sample[1], which is 2.
    const int id = lowerClassLimits[idx( kk, j )] - 2;
    upper[j - 2] = sample[std::max( 0, id )];
    kk = lowerClassLimits[idx( kk, j )] - 1;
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
    // True when the range is negligible beside the size of its ends, where dividing it would yield
    // steps lost in rounding. The step is then derived from the magnitude instead.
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
  // Keeps the logarithm below defined and ten times the step within the range of a double.
  if ( cell < 20 * DBL_MIN )
    cell = 20 * DBL_MIN;
  else if ( cell * 10 > DBL_MAX )
    cell = 0.1 * DBL_MAX;

  // The step is rounded to 1, 2, 5 or 10 times a power of ten. For 0 to 100 in 4 classes the cell
  // is 25 and the unit 20, which makes five breaks instead of four.
  const double base = std::pow( 10.0, std::floor( std::log10( cell ) ) );
  double unit = base;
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
  // The small tolerance absorbs division error: 0.3 / 0.1 comes out just under 3 and would
  // otherwise be floored to 2.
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
  // The outer limit follows the data rather than the round step: for 3 to 97 in 5 classes the
  // breaks are 20, 40, 60, 80 and 97.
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
  // With practically no spread, dividing by sd is meaningless, so the maximum is the only break
  // and labels stays empty.
  if ( qFuzzyIsNull( sd ) )
    return breaks << maximum;
  // For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5 and sd is 2, so the range is -1.5 to 2. Four classes
  // give labels -1, 0, 1, 2 and breaks 3, 5, 7, 9.
  breaks = pretty( ( minimum - mean ) / sd, ( maximum - mean ) / sd, classes );
  for ( int i = 0; i < breaks.count(); i++ )
  {
    labels.append( breaks[i] );
    breaks[i] = breaks[i] * sd + mean;
  }
  return breaks;
}
