#ifndef ORVDATETIMESTATISTICALSUMMARY_H
#define ORVDATETIMESTATISTICALSUMMARY_H

#include <QDateTime>
#include <QSet>
#include <QVariant>

#include "types/orvinterval.h"
#include "runtime/orvo_core_export.h"
#include "stats/orvvaluetally.h"

/**
 * Summary figures of a series of date-times: counts, the earliest and the
 * latest value. Dates count as their midnight, ISO 8601 strings are read;
 * nulls and anything else that is no valid date-time are missing.
 */
class ORVO_CORE_EXPORT OrvDateTimeStatisticalSummary
{
  public:
    enum Statistic
    {
      Count = 1,
      CountDistinct = 2,
      CountMissing = 4,
      Min = 8,
      Max = 16,
      Range = 32,
      All = Count | CountDistinct | CountMissing | Min | Max | Range,
    };
    Q_DECLARE_FLAGS( Statistics, Statistic )

    OrvDateTimeStatisticalSummary( Statistics stats = All );

    Statistics statistics() const { return mStatistics; }
    void setStatistics( Statistics stats ) { mStatistics = stats; }

    void reset();
    void calculate( const QVariantList &values );
    void addValue( const QVariant &value );
    void finalize();

    QVariant statistic( Statistic stat ) const;

    int count() const { return mTally.count; }
    int countDistinct() const { return mTally.distinct.count(); }
    QSet<QDateTime> distinctValues() const { return mTally.distinct; }
    int countMissing() const { return mTally.missing; }
    QDateTime min() const { return mTally.min; }
    QDateTime max() const { return mTally.max; }
    //! From the earliest to the latest value; invalid without values.
    OrvInterval range() const;

    static QString displayName( Statistic statistic );

  private:
    Statistics mStatistics;
    OrvValueTally<QDateTime> mTally;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvDateTimeStatisticalSummary::Statistics )

#endif
