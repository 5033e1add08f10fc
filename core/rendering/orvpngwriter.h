#ifndef ORVPNGWRITER_H
#define ORVPNGWRITER_H

#include <QByteArray>
#include <QImage>
#include <QString>

#include "runtime/orvo_core_export.h"

class QIODevice;

/**
 * Writes images as PNG through libpng: the file Qt's own PNG writer makes
 * of the image (its colour type, bit depth and every value), written
 * faster and never bigger.
 *
 * Each QImage format keeps Qt's form: RGBA for images with an alpha
 * channel (straight alpha, converted from premultiplied pixels as Qt
 * converts them), RGB for opaque formats, grey for Grayscale8 and for an
 * Indexed8 image whose colour table is the grey ramp, a palette for the
 * Mono formats (1 bit) and for any other Indexed8 image (8 bits): an
 * Indexed8 image is how a caller asks for a paletted file. The offset,
 * resolution and text keys are written as Qt writes them (OrvPngTextChunks);
 * an image with a text key that makes no PNG keyword is refused, as Qt's
 * writer refuses it.
 *
 * The speed comes from the compression, which is free where the file's
 * size is not bigger than Qt's: Qt's writer filters each row by libpng's
 * adaptive choice (found here with vector instructions) and compresses the
 * rows with zlib at the quality's level. A sample of the rows, spread over
 * the whole image, decides whether a faster way is no bigger: for a flat
 * image, the filtered rows as runs of one byte (OrvRunsDeflate, several
 * times faster than zlib and smaller on such rows), tried first; or
 * unfiltered rows compressed whole by libdeflate at a fast level (images of
 * fine repeated patterns) where they are clearly smaller; otherwise the
 * rows are compressed as Qt compresses them. Where a faster way makes more
 * of the whole image, row for row, than of the sample (the rows it did not
 * see are busier), or the image is small, the rows are compressed as Qt
 * compresses them too and the smaller is written. encode() and save() (the map
 * server's images, the checkers') write the same file at the default
 * quality.
 */
class ORVO_CORE_EXPORT OrvPngWriter
{
  public:
    /**
     * Writes \a image to \a device (open for writing); false and the reason
     * in \a error if it fails. \a quality is as Qt takes it for PNG: 0
     * smallest (zlib's level 9) to 100 largest (level 0), -1 the default.
     * Images of more than 8 bits a channel are written at 8 bits: Qt's own
     * writer keeps those.
     */
    static bool write( const QImage &image, QIODevice *device, QString *error = nullptr, int quality = -1 );

    //! The PNG file of \a image; empty (and the reason in \a error) if it cannot be made.
    static QByteArray encode( const QImage &image, QString *error = nullptr );

    //! Writes \a image to the file at \a path whole or not at all; false and the reason in \a error if it fails.
    static bool save( const QImage &image, const QString &path, QString *error = nullptr );
};

#endif // ORVPNGWRITER_H
