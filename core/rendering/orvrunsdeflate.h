#ifndef ORVRUNSDEFLATE_H
#define ORVRUNSDEFLATE_H

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

#include "runtime/orvo_core_export.h"

/**
 * Compresses bytes as a zlib stream whose only matches are runs of one
 * byte (the previous byte repeated), in one block of Huffman codes made for
 * the data: what zlib's run-length strategy makes of them, found with the
 * processor's vector instructions, several times faster. On filtered rows
 * of a flat image (nearly all zeros) it is as small as zlib's default and
 * far faster; on other data it is much larger.
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvRunsDeflate
{
  public:
    /**
     * The zlib stream of the \a size bytes at \a data; its header names
     * zlib's \a level (1 to 9). Empty without memory for it.
     */
    static QByteArray compress( const uchar *data, size_t size, int level );

    //! Writes the two bytes of the header of a zlib stream that names zlib's \a level (1 to 9) to \a out, as zlib writes them.
    static void writeZlibHeader( uchar *out, int level );

    //! Writes the four bytes of the trailer of the zlib stream of the \a size bytes at \a data (their checksum) to \a out.
    static void writeZlibTrailer( uchar *out, const uchar *data, size_t size );
};

#endif // ORVRUNSDEFLATE_H
