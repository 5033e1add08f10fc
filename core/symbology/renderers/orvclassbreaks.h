#ifndef ORVCLASSBREAKS_H
#define ORVCLASSBREAKS_H

#include <QList>

#include "runtime/orvo_core_export.h"

/**
 * The class breaks of graduated renderers: each method returns the upper
 * bounds of the classes, in ascending order, the last one the largest value
 * (fewer classes than asked when the values do not allow more).
 */
class ORVO_CORE_EXPORT OrvClassBreaks
{
  public:
    static QList<double> equalInterval( double minimum, double maximum, int classes );
    //! Breaks at the i/classes quantiles, interpolated linearly between the sorted values.
    static QList<double> quantile( QList<double> values, int classes );
    //! Fisher-Jenks natural breaks (the optimal partition into classes of least squared deviation).
    static QList<double> jenks( QList<double> values, int classes, double minimum, double maximum, int maximumSize = 10000 );
    //! Breaks at round multiples of 1, 2 or 5 times a power of ten.
    static QList<double> pretty( double minimum, double maximum, int classes );
    //! Pretty breaks counted in standard deviations from the mean; \a labels receive the position of each break in deviations.
    static QList<double> standardDeviation( const QList<double> &values, int classes, QList<double> &labels );
};

#endif
