#include "symbology/symbollayers/orvmarkerimagecache.h"

#include <QPaintDevice>
#include <QPaintEngine>

#include <algorithm>

namespace
{
  //! The markers with images, most recently drawn first, and the bytes of all their images.
  struct ImageBytes
  {
    QMutex lock;
    std::list<OrvMarkerImageCache *> markers;
    qint64 bytes = 0;
  };

  ImageBytes &imageBytes()
  {
    static ImageBytes counted;
    return counted;
  }
}

// Locks are taken in one order: a marker's own, then the byte count's; a
// marker dropping another's images only tries the other's lock, and passes
// over it when busy.

OrvMarkerImageCache::~OrvMarkerImageCache()
{
  ImageBytes &counted = imageBytes();
  QMutexLocker lock( &counted.lock );
  if ( mListed )
  {
    counted.markers.erase( mPlace );
    counted.bytes -= mBytes;
    mListed = false;
  }
}

void OrvMarkerImageCache::dropImages()
{
  ImageBytes &counted = imageBytes();
  if ( mListed )
  {
    counted.markers.erase( mPlace );
    mListed = false;
  }
  counted.bytes -= mBytes;
  mBytes = 0;
  for ( QImage &image : mImages )
    image = QImage();
}

void OrvMarkerImageCache::made( qint64 bytes )
{
  ImageBytes &counted = imageBytes();
  QMutexLocker lock( &counted.lock );
  if ( mListed )
    counted.markers.splice( counted.markers.begin(), counted.markers, mPlace );
  else
    counted.markers.push_front( this );
  mPlace = counted.markers.begin();
  mListed = true;
  mDrawnSinceListed.store( false, std::memory_order_relaxed );
  mBytes += bytes;
  counted.bytes += bytes;

  // Least recently drawn first; one drawn from its images since it moved
  // to the front gets another turn.
  size_t turns = 2 * counted.markers.size();
  while ( counted.bytes > MAX_BYTES && turns-- > 0 && counted.markers.back() != this )
  {
    OrvMarkerImageCache *last = counted.markers.back();
    if ( last->mDrawnSinceListed.exchange( false, std::memory_order_relaxed ) || !last->mLock.tryLock() )
    {
      counted.markers.splice( counted.markers.begin(), counted.markers, last->mPlace );
      last->mPlace = counted.markers.begin();
      continue;
    }
    last->dropImages();
    last->mLock.unlock();
  }
}

void OrvMarkerImageCache::clear()
{
  QMutexLocker own( &mLock );
  {
    QMutexLocker lock( &imageBytes().lock );
    dropImages();
  }
  mImages.clear();
  mPhases = 0;
  mOrigin = QPoint();
  mSide = QSize();
  mTooBig = false;
}

bool OrvMarkerImageCache::suits( const QPainter *painter )
{
  if ( !painter || !painter->isActive() )
    return false;
  const QPaintEngine *engine = painter->paintEngine();
  const QPaintDevice *device = painter->device();
  if ( !engine || engine->type() != QPaintEngine::Raster || !device || device->devicePixelRatioF() != 1.0 )
    return false;
  if ( painter->opacity() < 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver )
    return false;
  // Without antialiasing a shape's edge pixels turn on or off at a sampling
  // point: a sub-pixel move may add or drop whole pixels.
  if ( !painter->testRenderHint( QPainter::Antialiasing ) )
    return false;
  // A move by whole pixels keeps each image on the pixel grid.
  const QTransform &t = painter->combinedTransform();
  return t.type() <= QTransform::TxTranslate && t.dx() == std::floor( t.dx() ) && t.dy() == std::floor( t.dy() );
}

bool OrvMarkerImageCache::prepare( const QRectF &bounds )
{
  if ( mTooBig )
    return false;
  if ( mSide.isValid() )
    return true;
  if ( !bounds.isValid() || !std::isfinite( bounds.left() ) || !std::isfinite( bounds.top() ) || !std::isfinite( bounds.right() )
       || !std::isfinite( bounds.bottom() ) || bounds.width() > MAX_SIDE || bounds.height() > MAX_SIDE
       || std::fabs( bounds.left() ) > MAX_SIDE || std::fabs( bounds.top() ) > MAX_SIDE )
  {
    mTooBig = true;
    return false;
  }
  // Two pixels around the ink take antialiased edges and sharp joins.
  const int margin = 2;
  mOrigin = QPoint( static_cast<int>( std::ceil( -bounds.left() ) ) + margin, static_cast<int>( std::ceil( -bounds.top() ) ) + margin );
  mSide = QSize( mOrigin.x() + static_cast<int>( std::ceil( bounds.right() ) ) + margin + 1,
                 mOrigin.y() + static_cast<int>( std::ceil( bounds.bottom() ) ) + margin + 1 );
  if ( mSide.width() <= 0 || mSide.height() <= 0 || mSide.width() > MAX_SIDE + 2 * margin + 2 || mSide.height() > MAX_SIDE + 2 * margin + 2 )
  {
    mSide = QSize();
    mTooBig = true;
    return false;
  }
  mPhases = std::max( mSide.width(), mSide.height() ) <= SMALL_SIDE ? 16 : 8;
  mImages.assign( static_cast<size_t>( mPhases * mPhases ), QImage() );
  return true;
}
