/*
 * Turns a series of strings, or of variants holding them, into counts, extremes and lengths. Both
 * calculate functions feed addString(), which passes the string to mTally and tracks the two
 * lengths beside it. finalize() settles the shortest length when nothing was counted, so it
 * belongs after the last value.
 */
#include "stats/orvstringstatisticalsummary.h"

#include <QObject>

#include <limits>

OrvStringStatisticalSummary::OrvStringStatisticalSummary( Statistics stats )
  : mStatistics( stats )
{
  reset();
}

void OrvStringStatisticalSummary::reset()
{
  mTally.reset();
  // The largest int, so that the first string's length always replaces it or equals it.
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
  // Tests for null, not for emptiness: an empty string goes on to be counted and brings the
  // shortest length down to 0.
  if ( string.isNull() )
  {
    mTally.addMissing();
    return;
  }
  mTally.add( string, mStatistics & CountDistinct );
  // length() counts UTF-16 code units, so a character outside the basic plane adds 2.
  mMinLength = std::min( mMinLength, static_cast<int>( string.length() ) );
  mMaxLength = std::max( mMaxLength, static_cast<int>( string.length() ) );
}

void OrvStringStatisticalSummary::addValue( const QVariant &value )
{
  if ( value.isNull() || !value.canConvert<QString>() )
    mTally.addMissing();
  else
    addString( value.toString() );
}

void OrvStringStatisticalSummary::finalize()
{
  // Replaces the starting value from reset(), which is no real length. Call reset() before adding
  // another series, as later strings would be compared with this 0.
  if ( mTally.count == 0 )
    mMinLength = 0;
}

QVariant OrvStringStatisticalSummary::statistic( Statistic stat ) const
{
  switch ( stat )
  {
    case Count:
    case CountDistinct:
    case CountMissing:
    case Min:
    case Max: return mTally.figure( stat );
    // Guarded by the count so that the starting value does not show even if finalize() has not
    // run.
    case MinimumLength: return mTally.count ? mMinLength : 0;
    case MaximumLength: return mMaxLength;
    case All: break;
  }
  return QVariant();
}

QString OrvStringStatisticalSummary::displayName( Statistic statistic )
{
  switch ( statistic )
  {
    case Count:
    case CountDistinct:
    case CountMissing: return OrvValueTally<QString>::countName( statistic );
    case Min: return QObject::tr( "Minimum" );
    case Max: return QObject::tr( "Maximum" );
    case MinimumLength: return QObject::tr( "Minimum length" );
    case MaximumLength: return QObject::tr( "Maximum length" );
    case All: break;
  }
  return QString();
}
