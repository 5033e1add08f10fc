#ifndef ORVSCALECALCULATOR_H
#define ORVSCALECALCULATOR_H

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Map scale (the denominator: 1:n gives n) of an extent shown across a
 * number of pixels at a resolution in dots per inch. The extent's width is
 * measured in its map units; in degrees it is measured on the WGS 84
 * ellipsoid, along the parallel through the middle of the extent.
 */
class ORVO_CORE_EXPORT OrvScaleCalculator
{
  public:
    OrvScaleCalculator( double dpi = 0, Orvo::UnitType mapUnits = Orvo::Meters );

    void setDpi( double dpi ) { mDpi = dpi; }
    double dpi() const { return mDpi; }
    void setMapUnits( Orvo::UnitType mapUnits ) { mMapUnits = mapUnits; }
    Orvo::UnitType mapUnits() const { return mMapUnits; }

    //! The scale of \a mapExtent across \a canvasWidth pixels; 0 when there is none (no width, no resolution).
    double calculate( const OrvRectangle &mapExtent, int canvasWidth ) const;

    /**
     * The length in metres of the parallel through the middle of
     * \a mapExtent (in degrees) between its west and east edges.
     */
    double calculateGeographicDistance( const OrvRectangle &mapExtent ) const;

  private:
    double mDpi;
    Orvo::UnitType mMapUnits;
};

#endif
