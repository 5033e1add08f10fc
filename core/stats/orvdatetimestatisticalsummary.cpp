/*
 * Turns a series of variants into date-time figures in a single pass. addValue() reduces each
 * variant to a QDateTime and hands it to mTally as a value or as missing; statistic() and range()
 * then read the tally. calculate() starts afresh, while separate addValue() calls build on what is
 * already there until reset().
 */
#include "stats/orvdatetimestatisticalsummary.h"

#include <QObject>

#include <limits>

OrvDateTimeStatisticalSummary::OrvDateTimeStatisticalSummary( Statistics stats )
  : mStatistics( stats )
{
  reset();
}

void OrvDateTimeStatisticalSummary::reset()
{
  mTally.reset();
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
  // Starts out invalid, and stays so for nulls and types without a case below; an unreadable
  // string makes it invalid too, so one check at the end sorts out all of them.
  QDateTime dt;
  if ( !value.isNull() )
  {
    switch ( value.type() )
    {
      case QVariant::DateTime:
        dt = value.toDateTime();
        break;
      case QVariant::Date:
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
    mTally.add( dt, mStatistics & CountDistinct );
  else
    mTally.addMissing();
}

void OrvDateTimeStatisticalSummary::finalize()
{
  // Every figure is kept up to date as values are added.
}

OrvInterval OrvDateTimeStatisticalSummary::range() const
{
  if ( !mTally.min.isValid() || !mTally.max.isValid() )
    return OrvInterval();
  // msecsTo() counts milliseconds, hence the division: 10:00:00.000 to 10:01:30.500 is 90500 ms
  // and gives 90.5 seconds. A single value gives 0.
  return OrvInterval( mTally.min.msecsTo( mTally.max ) / 1000.0 );
}

QVariant OrvDateTimeStatisticalSummary::statistic( Statistic stat ) const
{
  switch ( stat )
  {
    case Count:
    case CountDistinct:
    case CountMissing:
    case Min:
    case Max: return mTally.figure( stat );
    // The count is checked first so that an empty series yields a null variant, not one wrapping
    // an invalid interval.
    case Range: return mTally.count ? QVariant::fromValue( range() ) : QVariant();
    case All: break;
  }
  return QVariant();
}

QString OrvDateTimeStatisticalSummary::displayName( Statistic statistic )
{
  switch ( statistic )
  {
    case Count:
    case CountDistinct:
    case CountMissing: return OrvValueTally<QDateTime>::countName( statistic );
    case Min: return QObject::tr( "Minimum (earliest)" );
    case Max: return QObject::tr( "Maximum (latest)" );
    case Range: return QObject::tr( "Range (interval)" );
    case All: break;
  }
  return QString();
}
