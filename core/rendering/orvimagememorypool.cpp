#include "rendering/orvimagememorypool.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPixelFormat>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>

namespace
{
  // Each block starts with its size, in a header that keeps the pixels on
  // a cache line's boundary.
  const qint64 HEADER = 64;

  struct Pool
  {
    QMutex mutex;
    //! Kept blocks, the most recently given back first.
    std::list<void *> blocks;
    qint64 bytes = 0;
  };

  // Never destroyed: images may still be freed while the process exits.
  Pool &pool()
  {
    static Pool *p = new Pool;
    return *p;
  }

  qint64 &blockSize( void *block )
  {
    return *static_cast<qint64 *>( block );
  }

  //! A block of \a bytes of pixels: a kept one, or a new one (null when there is no memory).
  void *takeBlock( qint64 bytes )
  {
    Pool &p = pool();
    {
      QMutexLocker locker( &p.mutex );
      for ( auto it = p.blocks.begin(); it != p.blocks.end(); ++it )
      {
        if ( blockSize( *it ) == bytes )
        {
          void *block = *it;
          p.blocks.erase( it );
          p.bytes -= bytes;
          return block;
        }
      }
    }
    // aligned_alloc() wants a multiple of the alignment.
    const qint64 total = ( HEADER + bytes + HEADER - 1 ) / HEADER * HEADER;
    void *block = std::aligned_alloc( HEADER, static_cast<size_t>( total ) );
    if ( block )
      blockSize( block ) = bytes;
    return block;
  }

  //! The images' cleanup function: keeps \a block, freeing the oldest kept past the limit.
  void giveBack( void *block )
  {
    const qint64 bytes = blockSize( block );
    std::list<void *> freed;
    Pool &p = pool();
    {
      QMutexLocker locker( &p.mutex );
      p.blocks.push_front( block );
      p.bytes += bytes;
      while ( p.bytes > OrvImageMemoryPool::MAX_KEPT_BYTES )
      {
        p.bytes -= blockSize( p.blocks.back() );
        freed.splice( freed.end(), p.blocks, std::prev( p.blocks.end() ) );
      }
    }
    for ( void *b : freed )
      std::free( b );
  }
}

QImage OrvImageMemoryPool::image( const QSize &size, QImage::Format format )
{
  const int depth = QImage::toPixelFormat( format ).bitsPerPixel();
  if ( size.isEmpty() || format == QImage::Format_Invalid || depth <= 0 )
    return QImage();
  // Rows as QImage lays them out itself, and no larger than QImage takes.
  const qint64 bytesPerLine = ( qint64( size.width() ) * depth + 31 ) / 32 * 4;
  const qint64 bytes = bytesPerLine * size.height();
  if ( bytesPerLine > std::numeric_limits<int>::max() || bytes > std::numeric_limits<int>::max() - HEADER )
    return QImage();
  void *block = takeBlock( bytes );
  if ( !block )
    return QImage();
  QImage image( static_cast<uchar *>( block ) + HEADER, size.width(), size.height(), static_cast<int>( bytesPerLine ), format, giveBack, block );
  if ( image.isNull() )
    giveBack( block );
  return image;
}

QImage OrvImageMemoryPool::copy( const QImage &source )
{
  QImage image = OrvImageMemoryPool::image( source.size(), source.format() );
  if ( image.isNull() )
    return source.copy();
  const size_t row = static_cast<size_t>( std::min( source.bytesPerLine(), image.bytesPerLine() ) );
  for ( int y = 0; y < source.height(); ++y )
    std::memcpy( image.scanLine( y ), source.constScanLine( y ), row );
  image.setDotsPerMeterX( source.dotsPerMeterX() );
  image.setDotsPerMeterY( source.dotsPerMeterY() );
  image.setOffset( source.offset() );
  if ( source.colorCount() > 0 )
    image.setColorTable( source.colorTable() );
  return image;
}

qint64 OrvImageMemoryPool::keptBytes()
{
  Pool &p = pool();
  QMutexLocker locker( &p.mutex );
  return p.bytes;
}

void OrvImageMemoryPool::clear()
{
  std::list<void *> freed;
  Pool &p = pool();
  {
    QMutexLocker locker( &p.mutex );
    freed.swap( p.blocks );
    p.bytes = 0;
  }
  for ( void *b : freed )
    std::free( b );
}
