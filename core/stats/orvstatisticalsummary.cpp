/*
 * Computes figures of a series of numbers in two stages. addValue() keeps the counts, sum, minimum
 * and maximum current and stores each value; finalize() then derives the mean and, where the flags
 * ask for them, the deviations, quartiles and most and least frequent values. calculate() runs
 * reset(), the adding and finalize() in that order; a caller adding values itself must call
 * finalize() before reading the derived figures.
 */
#include "stats/orvstatisticalsummary.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
  const double NaN = std::numeric_limits<double>::quiet_NaN();

  // Median of the sorted values [begin, end).
  double medianOf( const QList<double> &sorted, int begin, int end )
  {
    const int n = end - begin;
    if ( n <= 0 )
      return NaN;
    const int mid = begin + n / 2;
    // An even count has two middle values: for begin 0 and end 4, mid is 2 and the values at 1 and
    // 2 are averaged.
    return n % 2 ? sorted.at( mid ) : ( sorted.at( mid - 1 ) + sorted.at( mid ) ) / 2.0;
  }
}

OrvStatisticalSummary::OrvStatisticalSummary( Statistics stats )
  : mStatistics( stats )
{
  // The numeric members have no initialisers of their own, so this gives them their first values.
  reset();
}

OrvStatisticalSummary::~OrvStatisticalSummary() = default;

void OrvStatisticalSummary::reset()
{
  mCount = 0;
  mMissing = 0;
  mSum = 0;
  mMean = NaN;
  mMedian = NaN;
  mMin = NaN;
  mMax = NaN;
  mStdev = NaN;
  mSampleStdev = NaN;
  mMinority = NaN;
  mMajority = NaN;
  mFirstQuartile = NaN;
  mThirdQuartile = NaN;
  mValueCount.clear();
  mValues.clear();
}

void OrvStatisticalSummary::calculate( const QList<double> &values )
{
  reset();
  for ( double v : values )
    addValue( v );
  finalize();
}

void OrvStatisticalSummary::addValue( double value )
{
  // A NaN let through would turn the sum into NaN and has no place in the ordering that the sort
  // and the map keys rely on.
  if ( std::isnan( value ) )
  {
    ++mMissing;
    return;
  }
  ++mCount;
  mSum += value;
  // NaN marks that no value has been seen yet, so the first one is taken as it is.
  mMin = std::isnan( mMin ) ? value : std::min( mMin, value );
  mMax = std::isnan( mMax ) ? value : std::max( mMax, value );
  mValues << value;
  mValueCount[value] += 1;
}

void OrvStatisticalSummary::addVariant( const QVariant &value )
{
  bool ok = false;
  // For a null, ok stays false, so the 0 is a filler that is not added.
  const double v = value.isNull() ? 0 : value.toDouble( &ok );
  if ( ok && std::isfinite( v ) )
    addValue( v );
  else
    ++mMissing;
}

void OrvStatisticalSummary::finalize()
{
  if ( mCount == 0 )
  {
    // reset() also clears the missing count, which is a valid figure even when every value was
    // missing, so it is carried across.
    const int missing = mMissing;
    reset();
    mMissing = missing;
    return;
  }

  mMean = mSum / mCount;

  // Both deviations share one sum of squares, which needs the final mean and hence a second pass.
  // For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5 and the sum 32: the population figure is sqrt( 32 / 8
  // ) = 2, the sample one sqrt( 32 / 7 ), about 2.14.
  if ( mStatistics & ( StDev | StDevSample ) )
  {
    double squares = 0;
    for ( double v : qAsConst( mValues ) )
      squares += ( v - mMean ) * ( v - mMean );
    mStdev = std::sqrt( squares / mCount );
    mSampleStdev = mCount > 1 ? std::sqrt( squares / ( mCount - 1 ) ) : NaN;
  }

  if ( mStatistics & ( Median | FirstQuartile | ThirdQuartile | InterQuartileRange ) )
  {
    // A copy is sorted, so mValues keeps the order in which values were added.
    QList<double> sorted = mValues;
    std::sort( sorted.begin(), sorted.end() );
    const int n = sorted.count();
    mMedian = medianOf( sorted, 0, n );
    // Both halves of a single value are empty and would give NaN, so the value itself serves as
    // both quartiles.
    if ( n == 1 )
    {
      mFirstQuartile = mThirdQuartile = sorted.first();
    }
    else
    {
      // For 1, 2, 3, 4, 5 the halves are the index ranges [0, 2) and [3, 5), giving 1.5 and 4.5;
      // the 3 is in neither. With an even count both bounds are n / 2 and the halves meet.
      mFirstQuartile = medianOf( sorted, 0, n / 2 );
      mThirdQuartile = medianOf( sorted, ( n + 1 ) / 2, n );
    }
  }

  if ( mStatistics & ( Minority | Majority ) )
  {
    // Ties go to the smallest value.
    int least = std::numeric_limits<int>::max();
    int most = 0;
    // QMap iterates in ascending key order, and the strict comparisons keep the first value found.
    // For 1, 1, 2, 2, 3 the majority is 1 and the minority 3.
    for ( auto it = mValueCount.constBegin(); it != mValueCount.constEnd(); ++it )
    {
      if ( it.value() < least )
      {
        least = it.value();
        mMinority = it.key();
      }
      if ( it.value() > most )
      {
        most = it.value();
        mMajority = it.key();
      }
    }
  }
}

double OrvStatisticalSummary::range() const
{
  return std::isnan( mMax ) || std::isnan( mMin ) ? NaN : mMax - mMin;
}

double OrvStatisticalSummary::interQuartileRange() const
{
  return std::isnan( mThirdQuartile ) || std::isnan( mFirstQuartile ) ? NaN : mThirdQuartile - mFirstQuartile;
}

double OrvStatisticalSummary::statistic( Statistic stat ) const
{
  // The flags are not consulted here: a figure that finalize() was not asked to compute comes back
  // as the NaN set by reset().
  switch ( stat )
  {
    case Count: return mCount;
    case CountMissing: return mMissing;
    case Sum: return mSum;
    case Mean: return mMean;
    case Median: return mMedian;
    case StDev: return mStdev;
    case StDevSample: return mSampleStdev;
    case Min: return mMin;
    case Max: return mMax;
    case Range: return range();
    case Minority: return mMinority;
    case Majority: return mMajority;
    case Variety: return variety();
    case FirstQuartile: return mFirstQuartile;
    case ThirdQuartile: return mThirdQuartile;
    case InterQuartileRange: return interQuartileRange();
    case All: break;
  }
  return NaN;
}

QString OrvStatisticalSummary::displayName( Statistic statistic )
{
  switch ( statistic )
  {
    case Count: return QObject::tr( "Count" );
    case CountMissing: return QObject::tr( "Count (missing)" );
    case Sum: return QObject::tr( "Sum" );
    case Mean: return QObject::tr( "Mean" );
    case Median: return QObject::tr( "Median" );
    case StDev: return QObject::tr( "St dev (pop)" );
    case StDevSample: return QObject::tr( "St dev (sample)" );
    case Min: return QObject::tr( "Minimum" );
    case Max: return QObject::tr( "Maximum" );
    case Range: return QObject::tr( "Range" );
    case Minority: return QObject::tr( "Minority" );
    case Majority: return QObject::tr( "Majority" );
    case Variety: return QObject::tr( "Variety" );
    case FirstQuartile: return QObject::tr( "Q1" );
    case ThirdQuartile: return QObject::tr( "Q3" );
    case InterQuartileRange: return QObject::tr( "IQR" );
    case All: break;
  }
  return QString();
}
