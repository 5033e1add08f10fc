#ifndef ORVAGGREGATEACCUMULATOR_H
#define ORVAGGREGATEACCUMULATOR_H

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <vector>

#include "providers/orvaggregatecalculator.h"
#include "runtime/orvo_core_export.h"

/**
 * Takes values one at a time and gives one aggregate of them, keeping only
 * what that aggregate needs. Values are numbers, strings or dates by the
 * first value that is not null; a later value of another kind makes the
 * result fail. Used by the aggregate calculator and the providers; not
 * part of the scripting interface.
 */
class ORVO_CORE_EXPORT OrvAggregateAccumulator
{
  public:
    OrvAggregateAccumulator( OrvAggregateCalculator::Aggregate aggregate, const QString &delimiter = QString() );

    void add( const QVariant &value );
    //! The aggregate of the values added; \a ok false when it does not apply to them.
    QVariant result( bool *ok ) const;

    //! Whether \a aggregate applies to values of \a type (numbers, strings, dates and times).
    static bool applies( OrvAggregateCalculator::Aggregate aggregate, QVariant::Type type );

  private:
    enum Kind
    {
      Unknown,
      Number,
      Text,
      Time,
    };

    void addNumber( double v );
    void addText( const QString &s );

    OrvAggregateCalculator::Aggregate mAggregate;
    QString mDelimiter;
    Kind mKind = Unknown;
    QVariant::Type mFirstType = QVariant::Invalid;
    bool mMixed = false;
    qlonglong mCount = 0;
    qlonglong mMissing = 0;
    // Numbers (dates as milliseconds since the epoch).
    double mSum = 0;
    double mCompensation = 0;
    double mMean = 0;
    double mM2 = 0;
    double mMin = 0;
    double mMax = 0;
    QVariant mMinValue;
    QVariant mMaxValue;
    std::vector<double> mValues;
    QHash<double, qlonglong> mNumberCounts;
    QSet<double> mDistinctNumbers;
    // Strings.
    QString mMinText;
    QString mMaxText;
    int mMinLength = 0;
    int mMaxLength = 0;
    QHash<QString, qlonglong> mTextCounts;
    QSet<QString> mDistinctTexts;
    QStringList mTexts;
};

#endif
