/*
 * Gathers string statistics in a single pass. calculate() and calculateFromVariants() each reset
 * the state, feed the values through addString() or addValue() and end with finalize(); a caller
 * that feeds values itself has to keep that order. statistic() then reads the results from the
 * members. Except for the distinct values, which are collected only on request, the figures are
 * updated whatever was asked for.
 */
#include "orvstringstatisticalsummary.h"

#include <QObject>

#include <limits>

OrvStringStatisticalSummary::OrvStringStatisticalSummary( Statistics stats )
  : mStatistics( stats )
{
  reset();
}

void OrvStringStatisticalSummary::reset()
{
  mCount = 0;
  mValues.clear();
  mCountMissing = 0;
  mMin.clear();
  mMax.clear();
  // Starts at the top of the range so that the first string's length replaces it; finalize() turns
  // it into 0 when no string came.
  mMinLength = std::numeric_limits<int>::max();
  mMaxLength = 0;
}

void OrvStringStatisticalSummary::calculate( const QStringList &values )
{
  reset();
  for ( const QString &s : values )
    addString( s );
  finalize();
}

void OrvStringStatisticalSummary::calculateFromVariants( const QVariantList &values )
{
  reset();
  for ( const QVariant &v : values )
    addValue( v );
  finalize();
}

void OrvStringStatisticalSummary::addString( const QString &string )
{
  // Only a null string is missing; an empty one counts as a value of length 0.
  if ( string.isNull() )
  {
    ++mCountMissing;
    return;
  }
  ++mCount;
  if ( mStatistics & CountDistinct )
    mValues.insert( string );
  // The first string is taken unconditionally: nothing sorts below the cleared mMin, so it would
  // otherwise stay empty.
  if ( mCount == 1 || string < mMin )
    mMin = string;
  if ( mCount == 1 || string > mMax )
    mMax = string;
  mMinLength = std::min( mMinLength, static_cast<int>( string.length() ) );
  mMaxLength = std::max( mMaxLength, static_cast<int>( string.length() ) );
}

void OrvStringStatisticalSummary::addValue( const QVariant &value )
{
  if ( value.isNull() || !value.canConvert<QString>() )
    ++mCountMissing;
  else
    addString( value.toString() );
}

void OrvStringStatisticalSummary::finalize()
{
  if ( mCount == 0 )
    mMinLength = 0;
}

QVariant OrvStringStatisticalSummary::statistic( Statistic stat ) const
{
  switch ( stat )
  {
    case Count: return mCount;
    case CountDistinct: return mValues.count();
    case CountMissing: return mCountMissing;
    case Min: return mMin;
    case Max: return mMax;
    case MinimumLength: return mCount ? mMinLength : 0;
    case MaximumLength: return mMaxLength;
    case All: break;
  }
  return QVariant();
}

QString OrvStringStatisticalSummary::displayName( Statistic statistic )
{
  switch ( statistic )
  {
    case Count: return QObject::tr( "Count" );
    case CountDistinct: return QObject::tr( "Count (distinct)" );
    case CountMissing: return QObject::tr( "Count (missing)" );
    case Min: return QObject::tr( "Minimum" );
    case Max: return QObject::tr( "Maximum" );
    case MinimumLength: return QObject::tr( "Minimum length" );
    case MaximumLength: return QObject::tr( "Maximum length" );
    case All: break;
  }
  return QString();
}
