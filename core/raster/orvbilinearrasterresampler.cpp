/*
 * Scales an image by mixing four source pixels for each destination pixel. resample() takes the
 * premultiplied form of the source, works out the column positions and weights once, then blends
 * row by row into a premultiplied buffer, which the shared helper stores into dstImage. The size
 * of dstImage sets the scale, so the caller must allocate it beforehand; a null image on either
 * side leaves it untouched.
 */
#include "raster/orvbilinearrasterresampler.h"

#include <cmath>
#include <vector>

#include <QImage>
#include <QtGlobal>

#include "raster/orvrasterresamplerimage_p.h"

OrvBilinearRasterResampler *OrvBilinearRasterResampler::clone() const
{
  return new OrvBilinearRasterResampler();
}

void OrvBilinearRasterResampler::resample( const QImage &srcImage, QImage &dstImage )
{
  if ( srcImage.isNull() || dstImage.isNull() )
    return;
  const QImage src = OrvRasterResamplerImage::premultiplied( srcImage );
  const int sw = src.width();
  const int sh = src.height();
  const int dw = dstImage.width();
  const int dh = dstImage.height();
  QImage out( dw, dh, QImage::Format_ARGB32_Premultiplied );

  // Column positions and weights are the same on every row.
  std::vector<int> x0( dw ), x1( dw );
  std::vector<double> fx( dw );
  for ( int x = 0; x < dw; ++x )
  {
    // The clamp is what repeats the border: with sw = 4, a coordinate of 3.4 becomes 3, so x0 and
    // x1 are both 3 and fx is 0.
    const double sx = qBound( 0.0, OrvRasterResamplerImage::sourceCoordinate( x, sw, dw ), sw - 1.0 );
    x0[x] = static_cast<int>( std::floor( sx ) );
    x1[x] = std::min( x0[x] + 1, sw - 1 );
    fx[x] = sx - x0[x];
  }

  for ( int y = 0; y < dh; ++y )
  {
    const double sy = qBound( 0.0, OrvRasterResamplerImage::sourceCoordinate( y, sh, dh ), sh - 1.0 );
    const int y0 = static_cast<int>( std::floor( sy ) );
    const int y1 = std::min( y0 + 1, sh - 1 );
    const double fy = sy - y0;
    const QRgb *row0 = reinterpret_cast<const QRgb *>( src.constScanLine( y0 ) );
    const QRgb *row1 = reinterpret_cast<const QRgb *>( src.constScanLine( y1 ) );
    QRgb *outRow = reinterpret_cast<QRgb *>( out.scanLine( y ) );
    for ( int x = 0; x < dw; ++x )
    {
      const QRgb p00 = row0[x0[x]], p01 = row0[x1[x]], p10 = row1[x0[x]], p11 = row1[x1[x]];
      // The four weights sum to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and 0.125.
      const double w00 = ( 1 - fx[x] ) * ( 1 - fy ), w01 = fx[x] * ( 1 - fy ), w10 = ( 1 - fx[x] ) * fy, w11 = fx[x] * fy;
      auto mix = [&]( int shift ) {
        const double v = w00 * ( ( p00 >> shift ) & 0xff ) + w01 * ( ( p01 >> shift ) & 0xff )
                         + w10 * ( ( p10 >> shift ) & 0xff ) + w11 * ( ( p11 >> shift ) & 0xff );
        return static_cast<unsigned>( std::lround( v ) );
      };
      const unsigned a = mix( 24 );
      // Premultiplied: no channel above alpha (rounding could push one over).
      const unsigned r = std::min( mix( 16 ), a ), g = std::min( mix( 8 ), a ), b = std::min( mix( 0 ), a );
      outRow[x] = ( a << 24 ) | ( r << 16 ) | ( g << 8 ) | b;
    }
  }
  OrvRasterResamplerImage::store( dstImage, out );
}
