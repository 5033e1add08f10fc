/*
 * Declares a string summary that can be filled in one call or string by string, and read through
 * typed getters or through statistic() with a flag. The counts, distinct strings and extremes live
 * in mTally, while the lengths are kept beside it.
 */
#ifndef ORVSTRINGSTATISTICALSUMMARY_H
#define ORVSTRINGSTATISTICALSUMMARY_H

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "runtime/orvo_core_export.h"
#include "stats/orvvaluetally.h"

/**
 * Summary figures of a series of strings: counts, the smallest and largest
 * string (by code point order) and the shortest and longest length. A null
 * string is missing; an empty one is a value.
 */
class ORVO_CORE_EXPORT OrvStringStatisticalSummary
{
  public:
    enum Statistic
    {
      /* Each figure has a bit of its own, so that they can be combined in Statistics. */
      Count = 1,
      CountDistinct = 2,
      CountMissing = 4,
      Min = 8,
      Max = 16,
      MinimumLength = 32,
      MaximumLength = 64,
      All = Count | CountDistinct | CountMissing | Min | Max,
    };
    Q_DECLARE_FLAGS( Statistics, Statistic )

    OrvStringStatisticalSummary( Statistics stats = All );

    Statistics statistics() const { return mStatistics; }
    /* Set this before adding values: addString() reads the CountDistinct flag for each string, and
       changing it later does not revisit strings already added. */
    void setStatistics( Statistics stats ) { mStatistics = stats; }

    void reset();
    void calculate( const QStringList &values );
    void calculateFromVariants( const QVariantList &values );
    void addString( const QString &string );
    void addValue( const QVariant &value );
    /* Needed after separate addString() or addValue() calls; the calculate functions call it
       themselves. */
    void finalize();

    QVariant statistic( Statistic stat ) const;

    int count() const { return mTally.count; }
    int countDistinct() const { return mTally.distinct.count(); }
    QSet<QString> distinctValues() const { return mTally.distinct; }
    int countMissing() const { return mTally.missing; }
    QString min() const { return mTally.min; }
    QString max() const { return mTally.max; }
    /* Before finalize(), a series without strings still shows the starting value of reset() here,
       whereas statistic( MinimumLength ) gives 0. */
    int minLength() const { return mMinLength; }
    int maxLength() const { return mMaxLength; }

    static QString displayName( Statistic statistic );

  private:
    Statistics mStatistics;
    OrvValueTally<QString> mTally;
    int mMinLength;
    int mMaxLength;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvStringStatisticalSummary::Statistics )

#endif
