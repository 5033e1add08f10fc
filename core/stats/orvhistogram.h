#ifndef ORVHISTOGRAM_H
#define ORVHISTOGRAM_H

#include <QList>

#include "runtime/orvo_core_export.h"

class QString;
class OrvVectorLayer;

/**
 * Histogram of a series of numbers. Bins are equal-width from the minimum to
 * the maximum; each bin holds values from its lower edge up to, not
 * including, its upper edge, except the last bin, which includes the
 * maximum. The optimal bin width is the Freedman-Diaconis width.
 */
class ORVO_CORE_EXPORT OrvHistogram
{
  public:
    //! Most bins binEdges() and counts() give (ten million: their lists
    //! then take about a second and a few hundred megabytes in Python).
    static constexpr int MAX_BINS = 10000000;

    OrvHistogram();
    virtual ~OrvHistogram();

    void setValues( const QList<double> &values );
    /**
     * Takes the values of a field, or of an expression, over the features of
     * \a layer (null and non-numeric values left out). False, with the
     * values left as they were, without a layer or when the field or
     * expression cannot be read.
     */
    bool setValues( OrvVectorLayer *layer, const QString &fieldOrExpression );

    double optimalBinWidth() const;
    int optimalNumberBins() const;
    //! The bins + 1 edges of bins equal bins; none for fewer than one bin.
    //! Throws OrvException for more than MAX_BINS bins.
    QList<double> binEdges( int bins ) const;
    //! The number of values in each of bins equal bins; none for fewer
    //! than one bin. Throws OrvException for more than MAX_BINS bins.
    QList<int> counts( int bins ) const;

  private:
    void prepareValues();

    QList<double> mValues;
    double mMax = 0;
    double mMin = 0;
    double mIQR = 0;
};

#endif
