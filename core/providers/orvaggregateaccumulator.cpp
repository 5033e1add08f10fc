/*
 * Computes one aggregate over values handed in one at a time. add() sorts each value into number,
 * time or text; the first that is not null fixes the kind, and later ones must fit it. Each kind
 * has running state of its own, and just what the chosen aggregate needs is gathered beyond the
 * extremes and counts. result() derives the answer from that state without changing it, so it can
 * be asked for between calls of add().
 */
#include "providers/orvaggregateaccumulator.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "types/orvinterval.h"

typedef OrvAggregateCalculator Calc;

namespace
{
  bool isNumberType( QVariant::Type t )
  {
    switch ( t )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Double:
        return true;
      default:
        // These types have ids in QMetaType but no QVariant::Type enumerator, hence the comparison
        // as int.
        return static_cast<int>( t ) == QMetaType::Float || static_cast<int>( t ) == QMetaType::Long
               || static_cast<int>( t ) == QMetaType::Short || static_cast<int>( t ) == QMetaType::ULong;
    }
  }

  bool isTimeType( QVariant::Type t )
  {
    return t == QVariant::Date || t == QVariant::DateTime || t == QVariant::Time;
  }

  // Median of the sorted values [begin, end).
  double medianOf( const std::vector<double> &sorted, size_t begin, size_t end )
  {
    // Needs at least one value. For 1, 3, 5, 7 mid is 2, and the result is (3 + 5) / 2 = 4.
    const size_t n = end - begin;
    const size_t mid = begin + n / 2;
    return n % 2 ? sorted[mid] : ( sorted[mid - 1] + sorted[mid] ) / 2.0;
  }

  double timeValue( const QVariant &v )
  {
    switch ( v.type() )
    {
      case QVariant::Date:
        // Midnight in UTC, so that result() can turn the number back into the same day in any time
        // zone.
        return static_cast<double>( QDateTime( v.toDate(), QTime( 0, 0 ), Qt::UTC ).toMSecsSinceEpoch() );
      case QVariant::Time:
        return static_cast<double>( v.toTime().msecsSinceStartOfDay() );
      default:
        return static_cast<double>( v.toDateTime().toMSecsSinceEpoch() );
    }
  }

  bool needsValues( Calc::Aggregate a )
  {
    // Only these keep every number added, as they need them sorted; memory then grows with the
    // input.
    return a == Calc::Median || a == Calc::FirstQuartile || a == Calc::ThirdQuartile || a == Calc::InterQuartileRange;
  }
}

OrvAggregateAccumulator::OrvAggregateAccumulator( OrvAggregateCalculator::Aggregate aggregate, const QString &delimiter )
  : mAggregate( aggregate )
  , mDelimiter( delimiter )
{
}

bool OrvAggregateAccumulator::applies( OrvAggregateCalculator::Aggregate aggregate, QVariant::Type type )
{
  switch ( aggregate )
  {
    case Calc::Count:
    case Calc::CountDistinct:
    case Calc::CountMissing:
    case Calc::Min:
    case Calc::Max:
    case Calc::Minority:
    case Calc::Majority:
    case Calc::StringConcatenate:
      return true;
    case Calc::Range:
      return isNumberType( type ) || isTimeType( type );
    case Calc::Sum:
    case Calc::Mean:
    case Calc::Median:
    case Calc::StDev:
    case Calc::StDevSample:
    case Calc::FirstQuartile:
    case Calc::ThirdQuartile:
    case Calc::InterQuartileRange:
      return isNumberType( type );
    case Calc::StringMinimumLength:
    case Calc::StringMaximumLength:
      return !isNumberType( type ) && !isTimeType( type );
  }
  return false;
}

void OrvAggregateAccumulator::add( const QVariant &value )
{
  if ( value.isNull() || !value.isValid() )
  {
    // Nulls do not fix the kind and stay out of mCount.
    ++mMissing;
    return;
  }
  const QVariant::Type type = value.type();
  const Kind kind = isNumberType( type ) ? Number : isTimeType( type ) ? Time : Text;
  if ( mKind == Unknown )
  {
    mKind = kind;
    mFirstType = type;
  }
  else if ( kind != mKind )
  {
    // A number written as text among numbers still counts as the number.
    bool ok = false;
    const double d = value.toDouble( &ok );
    // After a 5, the text "12" counts as 12 while "abc" sets mMixed. After a text, a 5 is taken as
    // the text "5".
    if ( mKind == Number && ok )
    {
      ++mCount;
      addNumber( d );
      return;
    }
    if ( mKind == Text )
    {
      ++mCount;
      addText( value.toString() );
      return;
    }
    // Never reset here: one misfit makes result() fail for every aggregate, counts included.
    mMixed = true;
    return;
  }
  // Raised before the value is used: addNumber() and addText() know the first value by a count of
  // 1, and the running mean divides by it.
  ++mCount;
  if ( mKind == Text )
  {
    addText( value.toString() );
    return;
  }
  if ( mKind == Time )
  {
    const double t = timeValue( value );
    if ( mCount == 1 || t < mMin )
    {
      // The value itself is kept beside its number, so Min and Max return it in its own type.
      mMin = t;
      mMinValue = value;
    }
    if ( mCount == 1 || t > mMax )
    {
      mMax = t;
      mMaxValue = value;
    }
    if ( mAggregate == Calc::CountDistinct )
      mDistinctNumbers.insert( t );
    else if ( mAggregate == Calc::Minority || mAggregate == Calc::Majority )
      mNumberCounts[t] += 1;
    else if ( mAggregate == Calc::StringConcatenate )
      mTexts.append( value.toString() );
    return;
  }
  addNumber( value.toDouble() );
}

void OrvAggregateAccumulator::addNumber( double v )
{
  if ( mCount == 1 || v < mMin )
    mMin = v;
  if ( mCount == 1 || v > mMax )
    mMax = v;
  switch ( mAggregate )
  {
    case Calc::Sum:
    case Calc::Mean:
    {
      // Neumaier's compensated sum.
      const double t = mSum + v;
      // Recovers what rounding dropped from the smaller operand: 1e16 + 1 stays 1e16, and the 1
      // goes to mCompensation, which result() adds back. The order of the operations matters.
      if ( std::fabs( mSum ) >= std::fabs( v ) )
        mCompensation += ( mSum - t ) + v;
      else
        mCompensation += ( v - t ) + mSum;
      mSum = t;
      break;
    }
    case Calc::StDev:
    case Calc::StDevSample:
    {
      // Welford's running mean and sum of squared deviations.
      const double delta = v - mMean;
      mMean += delta / static_cast<double>( mCount );
      // Uses the difference from the mean before and after its update. For 2 and 4 the mean goes
      // to 2, then 3, and mM2 to 0, then 2 * 1 = 2.
      mM2 += delta * ( v - mMean );
      break;
    }
    case Calc::CountDistinct:
      // Turns -0.0 into 0.0, so both zeros share one entry.
      mDistinctNumbers.insert( v == 0.0 ? 0.0 : v );
      break;
    case Calc::Minority:
    case Calc::Majority:
      mNumberCounts[v == 0.0 ? 0.0 : v] += 1;
      break;
    case Calc::StringConcatenate:
      mTexts.append( QVariant( v ).toString() );
      break;
    default:
      if ( needsValues( mAggregate ) )
        mValues.push_back( v );
      break;
  }
}

void OrvAggregateAccumulator::addText( const QString &s )
{
  switch ( mAggregate )
  {
    case Calc::Min:
      if ( mCount == 1 || s < mMinText )
        mMinText = s;
      break;
    case Calc::Max:
      if ( mCount == 1 || s > mMaxText )
        mMaxText = s;
      break;
    case Calc::CountDistinct:
      mDistinctTexts.insert( s );
      break;
    case Calc::Minority:
    case Calc::Majority:
      mTextCounts[s] += 1;
      break;
    case Calc::StringMinimumLength:
    case Calc::StringMaximumLength:
    {
      // Counts code points: a character beyond the basic plane is one here, though QString holds
      // it as two units.
      const int length = s.toUcs4().size();
      if ( mCount == 1 || length < mMinLength )
        mMinLength = length;
      if ( mCount == 1 || length > mMaxLength )
        mMaxLength = length;
      break;
    }
    case Calc::StringConcatenate:
      mTexts.append( s );
      break;
    default:
      break;
  }
}

QVariant OrvAggregateAccumulator::result( bool *ok ) const
{
  bool dummy;
  bool &success = ok ? *ok : dummy;
  // Stays false on the early returns for mixed kinds and unsuitable types; a null result with
  // success true means there was no value to give.
  success = false;
  if ( mMixed )
    return QVariant();
  // These three are answered before the type check, so they work for any kind and for empty input.
  switch ( mAggregate )
  {
    case Calc::Count:
      success = true;
      return mCount;
    case Calc::CountMissing:
      success = true;
      return mMissing;
    case Calc::StringConcatenate:
      success = true;
      return mTexts.join( mDelimiter );
    default:
      break;
  }
  // Tests the type of the first value, as in a sum of texts. With nothing but nulls there is no
  // type to object to.
  if ( mKind != Unknown && !applies( mAggregate, mFirstType ) )
    return QVariant();
  success = true;
  if ( mAggregate == Calc::CountDistinct )
    return static_cast<qlonglong>( mKind == Text ? mDistinctTexts.size() : mDistinctNumbers.size() );
  // Without values a sum is 0, and the aggregates still left are null.
  if ( mCount == 0 )
    return mAggregate == Calc::Sum ? QVariant( 0.0 ) : QVariant();

  if ( mKind == Text )
  {
    switch ( mAggregate )
    {
      case Calc::Min:
        return mMinText;
      case Calc::Max:
        return mMaxText;
      case Calc::StringMinimumLength:
        return mMinLength;
      case Calc::StringMaximumLength:
        return mMaxLength;
      case Calc::Minority:
      case Calc::Majority:
      {
        // Ties go to the smallest value.
        QString best;
        qlonglong bestCount = 0;
        // No count is below the initial 0, so Minority would never pick anything unless the first
        // entry is taken as it comes.
        bool first = true;
        for ( auto it = mTextCounts.constBegin(); it != mTextCounts.constEnd(); ++it )
        {
          const bool better = mAggregate == Calc::Minority ? it.value() < bestCount : it.value() > bestCount;
          if ( first || better || ( it.value() == bestCount && it.key() < best ) )
          {
            best = it.key();
            bestCount = it.value();
            first = false;
          }
        }
        return best;
      }
      default:
        success = false;
        return QVariant();
    }
  }

  if ( mAggregate == Calc::Minority || mAggregate == Calc::Majority )
  {
    double best = 0;
    qlonglong bestCount = 0;
    bool first = true;
    for ( auto it = mNumberCounts.constBegin(); it != mNumberCounts.constEnd(); ++it )
    {
      // With counts 2: 1, 5: 3 and 7: 3, Minority gives 2 and Majority gives 5, the smaller of the
      // tied values.
      const bool better = mAggregate == Calc::Minority ? it.value() < bestCount : it.value() > bestCount;
      if ( first || better || ( it.value() == bestCount && it.key() < best ) )
      {
        best = it.key();
        bestCount = it.value();
        first = false;
      }
    }
    if ( mKind == Time )
    {
      // Back to a value of the kind that was added.
      if ( mFirstType == QVariant::Date )
        return QDateTime::fromMSecsSinceEpoch( static_cast<qint64>( best ), Qt::UTC ).date();
      if ( mFirstType == QVariant::Time )
        return QTime::fromMSecsSinceStartOfDay( static_cast<int>( best ) );
      return QDateTime::fromMSecsSinceEpoch( static_cast<qint64>( best ) );
    }
    return best;
  }

  if ( mKind == Time )
  {
    switch ( mAggregate )
    {
      case Calc::Min:
        return mMinValue;
      case Calc::Max:
        return mMaxValue;
      case Calc::Range:
        // The difference is in milliseconds and divided into seconds: 1500 becomes 1.5.
        return QVariant::fromValue( OrvInterval( ( mMax - mMin ) / 1000.0 ) );
      default:
        success = false;
        return QVariant();
    }
  }

  switch ( mAggregate )
  {
    case Calc::Min:
      return mMin;
    case Calc::Max:
      return mMax;
    case Calc::Range:
      return mMax - mMin;
    case Calc::Sum:
      return mSum + mCompensation;
    case Calc::Mean:
      return ( mSum + mCompensation ) / static_cast<double>( mCount );
    case Calc::StDev:
      // For 2 and 4, mM2 is 2 and this gives 1; the sample form below divides by 1 and gives about
      // 1.41.
      return std::sqrt( mM2 / static_cast<double>( mCount ) );
    case Calc::StDevSample:
      // One value has no sample deviation, and the division would be by zero.
      if ( mCount < 2 )
        return QVariant();
      return std::sqrt( mM2 / static_cast<double>( mCount - 1 ) );
    case Calc::Median:
    case Calc::FirstQuartile:
    case Calc::ThirdQuartile:
    case Calc::InterQuartileRange:
    {
      // Sorts a copy, as this method is const.
      std::vector<double> sorted = mValues;
      std::sort( sorted.begin(), sorted.end() );
      const size_t n = sorted.size();
      if ( mAggregate == Calc::Median )
        return medianOf( sorted, 0, n );
      // The quartiles are the medians of the halves, without the middle value when n is odd: 1 to
      // 5 gives 1.5 from 1, 2 and 4.5 from 4, 5, so a range of 3. A single value would leave both
      // halves empty, hence its own case.
      const double q1 = n == 1 ? sorted[0] : medianOf( sorted, 0, n / 2 );
      const double q3 = n == 1 ? sorted[0] : medianOf( sorted, ( n + 1 ) / 2, n );
      if ( mAggregate == Calc::FirstQuartile )
        return q1;
      if ( mAggregate == Calc::ThirdQuartile )
        return q3;
      return q3 - q1;
    }
    default:
      success = false;
      return QVariant();
  }
}
