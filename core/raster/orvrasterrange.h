#ifndef ORVRASTERRANGE_H
#define ORVRASTERRANGE_H

#include <QList>

#include "runtime/orvo_core_export.h"

class OrvRasterRange;
typedef QList<OrvRasterRange> OrvRasterRangeList;

/**
 * A closed range of cell values [min, max], used for the no-data values
 * a user gives a band.
 */
class ORVO_CORE_EXPORT OrvRasterRange
{
  public:
    OrvRasterRange();
    OrvRasterRange( double min, double max );

    double min() const { return mMin; }
    double max() const { return mMax; }
    double setMin( double min ) { return mMin = min; }
    double setMax( double max ) { return mMax = max; }

    /**
     * Equal within 2^-50 in both bounds (the difference of this minus
     * \a o must lie in (-eps, eps]); NaN bounds are never equal.
     */
    bool operator==( const OrvRasterRange &o ) const;

    //! Whether \a value lies in one of \a rangeList (bounds included).
    static bool contains( double value, const OrvRasterRangeList &rangeList );

  private:
    double mMin;
    double mMax;
};

#endif
