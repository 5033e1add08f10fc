#ifndef ORVWMSPALETTE_H
#define ORVWMSPALETTE_H

#include <QImage>

/**
 * The colours of an image reduced to a palette of at most 256 chosen from
 * the image itself (median cut over its colours and their alpha, each
 * weighted by the pixels that have it), for 8-bit PNG. An image of at most
 * 256 colours keeps them exactly.
 */
namespace OrvWmsPalette
{
  //! \a image as an 8-bit indexed image of its own palette.
  QImage indexed( const QImage &image );
}

#endif
