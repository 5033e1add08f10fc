#ifndef ORVSTATISTICALSUMMARY_H
#define ORVSTATISTICALSUMMARY_H

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

/**
 * Summary figures of a series of numbers. Quartiles are the medians of the
 * lower and upper halves (the median itself left out of both halves when
 * the count is odd); the standard deviation is the population one, the
 * sample standard deviation divides by n - 1. Figures that cannot be
 * computed (no values, or one value for the sample deviation) are NaN.
 */
class ORVO_CORE_EXPORT OrvStatisticalSummary
{
  public:
    enum Statistic
    {
      Count = 1,
      Sum = 2,
      Mean = 4,
      Median = 8,
      StDev = 16,
      StDevSample = 32,
      Min = 64,
      Max = 128,
      Range = 256,
      Minority = 512,
      Majority = 1024,
      Variety = 2048,
      FirstQuartile = 4096,
      ThirdQuartile = 8192,
      InterQuartileRange = 16384,
      CountMissing = 32770,
      All = Count | Sum | Mean | Median | StDev | Max | Min | Range | Minority | Majority | Variety | FirstQuartile | ThirdQuartile | InterQuartileRange | CountMissing,
    };
    Q_DECLARE_FLAGS( Statistics, Statistic )

    OrvStatisticalSummary( Statistics stats = All );
    virtual ~OrvStatisticalSummary();

    Statistics statistics() const { return mStatistics; }
    void setStatistics( Statistics stats ) { mStatistics = stats; }

    void reset();
    void calculate( const QList<double> &values );
    void addValue( double value );
    //! Adds a value given as a variant; a null or non-numeric one counts as missing.
    void addVariant( const QVariant &value );
    void finalize();

    double statistic( Statistic stat ) const;

    int count() const { return mCount; }
    int countMissing() const { return mMissing; }
    double sum() const { return mSum; }
    double mean() const { return mMean; }
    double median() const { return mMedian; }
    double min() const { return mMin; }
    double max() const { return mMax; }
    double range() const;
    double stDev() const { return mStdev; }
    double sampleStDev() const { return mSampleStdev; }
    int variety() const { return mValueCount.count(); }
    double minority() const { return mMinority; }
    double majority() const { return mMajority; }
    double firstQuartile() const { return mFirstQuartile; }
    double thirdQuartile() const { return mThirdQuartile; }
    double interQuartileRange() const;

    static QString displayName( Statistic statistic );

  private:
    Statistics mStatistics;
    int mCount;
    int mMissing;
    double mSum;
    double mMean;
    double mMedian;
    double mMin;
    double mMax;
    double mStdev;
    double mSampleStdev;
    double mMinority;
    double mMajority;
    double mFirstQuartile;
    double mThirdQuartile;
    QMap<double, int> mValueCount;
    QList<double> mValues;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvStatisticalSummary::Statistics )

#endif
