#ifndef ORVPNGWRITER_H
#define ORVPNGWRITER_H

#include <QByteArray>
#include <QImage>
#include <QString>

#include "runtime/orvo_core_export.h"

class QIODevice;

/**
 * Writes images as PNG through libpng, for map images above all: written
 * fast and small, and always lossless.
 *
 * The file takes the smallest lossless form that is quick to find: an
 * image of at most 256 colours (transparent ones included) is written with
 * a palette (of 1, 2, 4 or 8 bits a pixel), an opaque one as RGB and
 * anything else as RGBA with straight (not premultiplied) alpha. An image
 * that already has a colour table (QImage::Format_Indexed8) keeps it: that
 * is how a caller asks for a paletted file of a reduced image. The rows are
 * written unfiltered at one of zlib's fast levels: on map images (thin
 * lines, antialiased edges, flat fills) the filters cost more time than
 * they save bytes. The image's resolution and text keys are written too.
 */
class ORVO_CORE_EXPORT OrvPngWriter
{
  public:
    /**
     * Writes \a image to \a device (open for writing); false and the reason
     * in \a error if it fails. \a level is zlib's level (0 to 9) where a
     * caller asks for one; -1 is the writer's own fast level.
     */
    static bool write( const QImage &image, QIODevice *device, QString *error = nullptr, int level = -1 );

    //! The PNG file of \a image; empty (and the reason in \a error) if it cannot be made.
    static QByteArray encode( const QImage &image, QString *error = nullptr );

    //! Writes \a image to the file at \a path whole or not at all; false and the reason in \a error if it fails.
    static bool save( const QImage &image, const QString &path, QString *error = nullptr );
};

#endif // ORVPNGWRITER_H
