#ifndef ORVRASTERNULLER_H
#define ORVRASTERNULLER_H

#include <QVector>

#include "runtime/orvo_core_export.h"
#include "raster/orvrasterinterface.h"
#include "raster/orvrasterrange.h"

/**
 * A pipe element that makes cells of its input no-data when they lie in
 * one of the band's ranges, writing them (and the input's no-data cells)
 * with the band's output no-data value when one is set.
 */
class ORVO_CORE_EXPORT OrvRasterNuller : public OrvRasterInterface
{
  public:
    struct NoData
    {
      double min = 0;
      double max = 0;
    };

    explicit OrvRasterNuller( OrvRasterInterface *input = nullptr );

    OrvRasterNuller *clone() const override;
    int bandCount() const override;
    Orvo::DataType dataType( int bandNo ) const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    void setNoData( int bandNo, const OrvRasterRangeList &noData );
    //! The band's ranges; empty for a band without them.
    OrvRasterRangeList noData( int bandNo ) const;
    void setOutputNoDataValue( int bandNo, double noData );

  private:
    QVector<OrvRasterRangeList> mNoData;
    QVector<double> mOutputNoData;
    QVector<bool> mHasOutputNoData;
};

#endif
