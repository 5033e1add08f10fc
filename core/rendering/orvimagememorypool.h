#ifndef ORVIMAGEMEMORYPOOL_H
#define ORVIMAGEMEMORYPOOL_H

#include <QImage>
#include <QSize>

#include "runtime/orvo_core_export.h"

/**
 * Pixel memory of map-sized images, kept when an image is freed for the
 * next image of the same size. A new block of memory costs a page fault at
 * the first write to each of its pages, which for a 1600 x 1200 image adds
 * up to tens of milliseconds, more than composing several such images; a
 * render that follows another of the same size writes into memory the
 * process already has. At most MAX_KEPT_BYTES are kept, the most recently
 * freed first. Thread-safe: an image may be freed in any thread.
 */
class ORVO_CORE_EXPORT OrvImageMemoryPool
{
  public:
    //! The most memory kept for later images, in bytes.
    static const qint64 MAX_KEPT_BYTES = qint64( 64 ) << 20;

    /**
     * An image of \a size and \a format. Its pixels are undefined (what an
     * image freed earlier left there): the caller fills it. Its memory
     * returns to the pool when the image and its last copy are gone. A null
     * image when \a size is empty or the memory cannot be had.
     */
    static QImage image( const QSize &size, QImage::Format format );

    //! A copy of \a source (pixels, resolution, offset and colour table) in the pool's memory.
    static QImage copy( const QImage &source );

    //! The bytes of memory kept now.
    static qint64 keptBytes();

    //! Frees the memory kept.
    static void clear();
};

#endif
