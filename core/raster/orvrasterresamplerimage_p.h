#ifndef ORVRASTERRESAMPLERIMAGE_P_H
#define ORVRASTERRESAMPLERIMAGE_P_H

#include <QImage>

// Shared steps of the resamplers (not part of the API).
namespace OrvRasterResamplerImage
{
  //! The source as premultiplied ARGB (shares the data when it is already).
  inline QImage premultiplied( const QImage &src )
  {
    if ( src.format() == QImage::Format_ARGB32_Premultiplied )
      return src;
    return src.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  }

  //! Puts a premultiplied result into dst, in dst's own format.
  inline void store( QImage &dst, const QImage &result )
  {
    if ( dst.format() == QImage::Format_ARGB32_Premultiplied )
      dst = result;
    else
      dst = result.convertToFormat( dst.format() );
  }

  //! Source coordinate of the centre of destination pixel i (pixel centres at .5).
  inline double sourceCoordinate( int i, int srcSize, int dstSize )
  {
    return ( i + 0.5 ) * srcSize / dstSize - 0.5;
  }
}

#endif
