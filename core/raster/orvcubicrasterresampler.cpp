/*
 * Scales an image by summing 16 weighted source pixels for each destination pixel. The kernel is
 * separable, so weights are worked out per column and per row and multiplied in the inner loop.
 * The sums run over premultiplied channels into a separate image, which is passed to store() with
 * the destination at the end.
 */
#include "raster/orvcubicrasterresampler.h"

#include <cmath>
#include <vector>

#include <QImage>
#include <QtGlobal>

#include "raster/orvrasterresamplerimage_p.h"

OrvCubicRasterResampler::OrvCubicRasterResampler()
  : mA( -0.5 )
{
}

OrvCubicRasterResampler *OrvCubicRasterResampler::clone() const
{
  return new OrvCubicRasterResampler( *this );
}

double OrvCubicRasterResampler::kernel( double x ) const
{
  x = std::fabs( x );
  if ( x <= 1 )
    return ( mA + 2 ) * x * x * x - ( mA + 3 ) * x * x + 1;
  if ( x < 2 )
    return mA * x * x * x - 5 * mA * x * x + 8 * mA * x - 4 * mA;
  return 0;
}

void OrvCubicRasterResampler::resample( const QImage &srcImage, QImage &dstImage )
{
  if ( srcImage.isNull() || dstImage.isNull() )
    return;
  const QImage src = OrvRasterResamplerImage::premultiplied( srcImage );
  const int sw = src.width();
  const int sh = src.height();
  const int dw = dstImage.width();
  const int dh = dstImage.height();
  QImage out( dw, dh, QImage::Format_ARGB32_Premultiplied );

  // For each destination column (and row): the four source columns and weights.
  struct Taps
  {
    int index[4];
    double weight[4];
  };
  auto taps = [this]( int i, int srcSize, int dstSize ) {
    Taps t;
    const double s = OrvRasterResamplerImage::sourceCoordinate( i, srcSize, dstSize );
    // Floor and not truncation, so that f stays within 0 to 1 below zero too: -0.25 gives base -1
    // and f 0.75.
    const int base = static_cast<int>( std::floor( s ) );
    const double f = s - base;
    for ( int k = 0; k < 4; ++k )
    {
      t.index[k] = qBound( 0, base - 1 + k, srcSize - 1 );
      // The distances are f + 1, f, 1 - f and 2 - f. At f = 0.5 the weights are -0.0625, 0.5625,
      // 0.5625 and -0.0625, which add up to 1.
      t.weight[k] = kernel( f - ( k - 1 ) );
    }
    return t;
  };
  // Column taps are the same for each row, so they are computed once.
  std::vector<Taps> cols( dw );
  for ( int x = 0; x < dw; ++x )
    cols[x] = taps( x, sw, dw );

  for ( int y = 0; y < dh; ++y )
  {
    const Taps row = taps( y, sh, dh );
    QRgb *outRow = reinterpret_cast<QRgb *>( out.scanLine( y ) );
    for ( int x = 0; x < dw; ++x )
    {
      double c[4] = { 0, 0, 0, 0 };
      for ( int j = 0; j < 4; ++j )
      {
        const QRgb *srcRow = reinterpret_cast<const QRgb *>( src.constScanLine( row.index[j] ) );
        for ( int k = 0; k < 4; ++k )
        {
          const double w = row.weight[j] * cols[x].weight[k];
          const QRgb p = srcRow[cols[x].index[k]];
          c[0] += w * qAlpha( p );
          c[1] += w * qRed( p );
          c[2] += w * qGreen( p );
          c[3] += w * qBlue( p );
        }
      }
      // Negative weights can push a sum below 0 or above 255. Alpha is settled first because it is
      // the upper bound for the premultiplied colours.
      const int a = qBound( 0, static_cast<int>( std::lround( c[0] ) ), 255 );
      const int r = qBound( 0, static_cast<int>( std::lround( c[1] ) ), a );
      const int g = qBound( 0, static_cast<int>( std::lround( c[2] ) ), a );
      const int b = qBound( 0, static_cast<int>( std::lround( c[3] ) ), a );
      outRow[x] = qRgba( r, g, b, a );
    }
  }
  OrvRasterResamplerImage::store( dstImage, out );
}
