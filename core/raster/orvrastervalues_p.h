#ifndef ORVRASTERVALUES_P_H
#define ORVRASTERVALUES_P_H

#include <QtGlobal>

#include <algorithm>
#include <cmath>

// Comparisons and conversions of cell values that several raster classes
// share (not part of the API).
namespace OrvRasterValues
{
  //! Whether a and b are equal to within 1e-9 of the larger magnitude (of 1 below it).
  inline bool nearlyEqual( double a, double b )
  {
    return std::fabs( a - b ) <= 1e-9 * std::max( { 1.0, std::fabs( a ), std::fabs( b ) } );
  }

  //! Whether a and b differ by at most 2^-50: how range and histogram bounds compare.
  inline bool boundsEqual( double a, double b )
  {
    const double eps = 8.881784197001252e-16; // 2^-50
    const double d = a - b;
    return d > -eps && d <= eps;
  }

  //! A colour channel of a value: rounded, within 0..255.
  inline int colorChannel( double v )
  {
    return static_cast<int>( qBound( 0.0, std::round( v ), 255.0 ) );
  }
}

#endif
