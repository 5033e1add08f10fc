#ifndef ORVAGGREGATECALCULATOR_H
#define ORVAGGREGATECALCULATOR_H

#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

class OrvExpressionContext;
class OrvVectorLayer;

/**
 * Computes one summary value over the features of a vector layer: of a
 * field, or of an expression evaluated on each feature, optionally only
 * over the features a filter expression accepts.
 *
 * The layer's provider computes it where it can (a database runs the SQL
 * aggregate); otherwise the values are read feature by feature. Null
 * values are missing: they count only for CountMissing. Quartiles are the
 * medians of the lower and upper halves of the sorted values (the median
 * left out of both when the count is odd); StDev is the population and
 * StDevSample the sample standard deviation. String lengths count
 * characters (code points).
 */
class ORVO_CORE_EXPORT OrvAggregateCalculator
{
  public:
    enum Aggregate
    {
      Count,
      CountDistinct,
      CountMissing,
      Min,
      Max,
      Sum,
      Mean,
      Median,
      StDev,
      StDevSample,
      Range,
      Minority,
      Majority,
      FirstQuartile,
      ThirdQuartile,
      InterQuartileRange,
      StringMinimumLength,
      StringMaximumLength,
      StringConcatenate,
    };

    //! What restricts and shapes an aggregate: a filter expression and the concatenation delimiter.
    struct AggregateParameters
    {
      QString filter;
      QString delimiter;
    };

    explicit OrvAggregateCalculator( OrvVectorLayer *layer );

    OrvVectorLayer *layer() const;
    void setParameters( const AggregateParameters &parameters );
    void setFilter( const QString &filterExpression ) { mFilterExpression = filterExpression; }
    QString filter() const { return mFilterExpression; }
    void setDelimiter( const QString &delimiter ) { mDelimiter = delimiter; }
    QString delimiter() const { return mDelimiter; }

    /**
     * The aggregate of \a fieldOrExpression (a field name, or an expression)
     * over the layer's features as the layer shows them (edits included).
     * \a ok tells whether it could be computed: false for an invalid
     * expression or filter, or an aggregate that does not apply to the
     * values (a mean of strings, say). Without values the counts are 0, a
     * concatenation is empty and every other aggregate is null.
     */
    QVariant calculate( Aggregate aggregate, const QString &fieldOrExpression, OrvExpressionContext *context = nullptr,
                        bool *ok = nullptr ) const;

    //! The aggregate a name stands for ("count", "count_distinct", "mean", "q1", "concatenate"...).
    static Aggregate stringToAggregate( const QString &string, bool *ok = nullptr );

  private:
    OrvVectorLayer *mLayer = nullptr;
    QString mFilterExpression;
    QString mDelimiter;
};

#endif
