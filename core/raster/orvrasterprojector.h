#ifndef ORVRASTERPROJECTOR_H
#define ORVRASTERPROJECTOR_H

#include "crs/orvcoordinatereferencesystem.h"
#include "runtime/orvo_core_export.h"
#include "raster/orvrasterinterface.h"

class OrvCoordinateTransform;

/**
 * A pipe element that reprojects the blocks of its input from the source
 * to the destination CRS: a block asked for in destination coordinates is
 * filled cell by cell from the nearest source cell. The Exact precision
 * transforms the centre of every cell; the Approximate one transforms a
 * grid of points and interpolates between them, refining the grid until
 * the interpolation error stays below an eighth of a cell.
 */
class ORVO_CORE_EXPORT OrvRasterProjector : public OrvRasterInterface
{
  public:
    enum Precision
    {
      Approximate = 0,
      Exact = 1,
    };

    OrvRasterProjector();
    //! Deprecated constructors: the CRSs; the other arguments are not used any more.
    OrvRasterProjector( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                        int srcDatumTransform, int destDatumTransform, const OrvRectangle &destExtent, int destRows, int destCols,
                        double maxSrcXRes, double maxSrcYRes, const OrvRectangle &extent );
    OrvRasterProjector( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                        const OrvRectangle &destExtent, int destRows, int destCols, double maxSrcXRes, double maxSrcYRes,
                        const OrvRectangle &extent );
    OrvRasterProjector( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                        double maxSrcXRes, double maxSrcYRes, const OrvRectangle &extent );

    OrvRasterProjector *clone() const override;
    int bandCount() const override;
    Orvo::DataType dataType( int bandNo ) const override;
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;

    void setCRS( const OrvCoordinateReferenceSystem &srcCRS, const OrvCoordinateReferenceSystem &destCRS,
                 int srcDatumTransform = -1, int destDatumTransform = -1 );
    OrvCoordinateReferenceSystem srcCrs() const { return mSrcCRS; }
    OrvCoordinateReferenceSystem destCrs() const { return mDestCRS; }
    Precision precision() const { return mPrecision; }
    void setPrecision( Precision precision ) { mPrecision = precision; }
    static QString precisionLabel( Precision precision );

    /**
     * The extent in the destination CRS of \a srcExtent (\a srcXSize x
     * \a srcYSize cells) and a size in cells keeping the cells square and
     * about as many; false when it cannot be transformed.
     */
    bool destExtentSize( const OrvRectangle &srcExtent, int srcXSize, int srcYSize,
                         OrvRectangle &destExtent, int &destXSize, int &destYSize );
    static bool extentSize( const OrvCoordinateTransform *ct, const OrvRectangle &srcExtent, int srcXSize, int srcYSize,
                            OrvRectangle &destExtent, int &destXSize, int &destYSize );

  private:
    OrvCoordinateReferenceSystem mSrcCRS;
    OrvCoordinateReferenceSystem mDestCRS;
    int mSrcDatumTransform = -1;
    int mDestDatumTransform = -1;
    Precision mPrecision = Approximate;
};

#endif
