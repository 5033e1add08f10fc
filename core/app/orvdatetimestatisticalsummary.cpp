/*
 * Gathers the count, missing count, earliest and latest of a series of date-times, and the
 * distinct values when asked. calculate() clears earlier results and passes the list through
 * addValue(), which converts each variant and hands the valid ones to add(). statistic() then
 * reads single figures from the members, with range() derived from the two extremes.
 */
#include "orvdatetimestatisticalsummary.h"

#include <QObject>

#include <limits>

OrvDateTimeStatisticalSummary::OrvDateTimeStatisticalSummary( Statistics stats )
  : mStatistics( stats )
{
  reset();
}

void OrvDateTimeStatisticalSummary::reset()
{
  mCount = 0;
  mValues.clear();
  mCountMissing = 0;
  mMin = QDateTime();
  mMax = QDateTime();
}

void OrvDateTimeStatisticalSummary::calculate( const QVariantList &values )
{
  reset();
  for ( const QVariant &v : values )
    addValue( v );
  finalize();
}

void OrvDateTimeStatisticalSummary::addValue( const QVariant &value )
{
  // Stays invalid for a null, a type not handled below or text that is not an ISO date; the value
  // then counts as missing and not in mCount.
  QDateTime dt;
  if ( !value.isNull() )
  {
    switch ( value.type() )
    {
      case QVariant::DateTime:
        dt = value.toDateTime();
        break;
      case QVariant::Date:
        // A plain date stands for the start of its day, so 2020-05-01 equals 2020-05-01T00:00:00.
        dt = QDateTime( value.toDate(), QTime( 0, 0 ) );
        break;
      case QVariant::String:
        dt = QDateTime::fromString( value.toString(), Qt::ISODate );
        break;
      default:
        break;
    }
  }
  if ( dt.isValid() )
    add( dt );
  else
    ++mCountMissing;
}

void OrvDateTimeStatisticalSummary::add( const QDateTime &value )
{
  ++mCount;
  // Values are stored just for the distinct count, which stays 0 without this flag.
  if ( mStatistics & CountDistinct )
    mValues.insert( value );
  // An invalid extreme means no value has come yet, so the first one becomes both minimum and
  // maximum.
  if ( !mMin.isValid() || value < mMin )
    mMin = value;
  if ( !mMax.isValid() || value > mMax )
    mMax = value;
}

void OrvDateTimeStatisticalSummary::finalize()
{
  // Every figure is kept up to date as values are added.
}

OrvInterval OrvDateTimeStatisticalSummary::range() const
{
  if ( !mMin.isValid() || !mMax.isValid() )
    return OrvInterval();
  // Fractions of a second are kept: 1500 ms gives 1.5.
  return OrvInterval( mMin.msecsTo( mMax ) / 1000.0 );
}

QVariant OrvDateTimeStatisticalSummary::statistic( Statistic stat ) const
{
  switch ( stat )
  {
    case Count: return mCount;
    case CountDistinct: return mValues.count();
    case CountMissing: return mCountMissing;
    case Min: return mMin;
    case Max: return mMax;
    // With no values the result is an invalid variant, not an interval.
    case Range: return mCount ? QVariant::fromValue( range() ) : QVariant();
    case All: break;
  }
  return QVariant();
}

QString OrvDateTimeStatisticalSummary::displayName( Statistic statistic )
{
  switch ( statistic )
  {
    case Count: return QObject::tr( "Count" );
    case CountDistinct: return QObject::tr( "Count (distinct)" );
    case CountMissing: return QObject::tr( "Count (missing)" );
    case Min: return QObject::tr( "Minimum (earliest)" );
    case Max: return QObject::tr( "Maximum (latest)" );
    case Range: return QObject::tr( "Range (interval)" );
    case All: break;
  }
  return QString();
}
