/*
 * Keeps one image per layer id for a single extent and scale, and forgets an image once its layer
 * announces a change. A render calls init() first, then looks up each layer with cacheImage() and
 * stores what it drew with setCacheImage(). The view and the images change together under one
 * mutex, while the signals connected in setCacheImage() lead back through layerRequestedRepaint()
 * to the removal.
 */
#include "rendering/orvmaprenderercache.h"

#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"

OrvMapRendererCache::OrvMapRendererCache()
{
  clear();
}

void OrvMapRendererCache::clear()
{
  QMutexLocker lock( &mMutex );
  clearInternal();
}

// Takes no lock itself: clear() and init() already hold mMutex, which is not recursive, so locking
// it again here would deadlock.
void OrvMapRendererCache::clearInternal()
{
  mExtent.setMinimal();
  mScale = 0;
  // Stop listening to the layers whose images go.
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  // Must run before the map is emptied, since its keys are what names the layers to disconnect.
  for ( auto it = mCachedImages.constBegin(); it != mCachedImages.constEnd(); ++it )
  {
    if ( OrvMapLayer *layer = registry->mapLayer( it.key() ) )
      disconnect( layer, nullptr, this, nullptr );
  }
  mCachedImages.clear();
}

bool OrvMapRendererCache::init( const OrvRectangle &extent, double scale )
{
  QMutexLocker lock( &mMutex );
  // The comparison has no tolerance of its own for the scale: going from 1000 to 1000.5 empties
  // the cache.
  if ( extent == mExtent && scale == mScale )
    return true;
  clearInternal();
  mExtent = extent;
  mScale = scale;
  return false;
}

void OrvMapRendererCache::setCacheImage( const QString &cacheKey, const QImage &image )
{
  QMutexLocker lock( &mMutex );
  const bool known = mCachedImages.contains( cacheKey );
  mCachedImages[cacheKey] = image;
  if ( known )
    return;
  if ( OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( cacheKey ) )
  {
    // Queued when a render thread stores the image: the cache's own thread drops it.
    connect( layer, &OrvMapLayer::repaintRequested, this, &OrvMapRendererCache::layerRequestedRepaint, Qt::UniqueConnection );
    // clearCacheImage() leaves these connections in place, so the next image of the same layer
    // gets here again with known false; Qt::UniqueConnection then keeps one signal from calling
    // the slot twice.
    connect( layer, &OrvMapLayer::dataChanged, this, &OrvMapRendererCache::layerRequestedRepaint, Qt::UniqueConnection );
    connect( layer, &OrvMapLayer::styleChanged, this, &OrvMapRendererCache::layerRequestedRepaint, Qt::UniqueConnection );
    connect( layer, &OrvMapLayer::rendererChanged, this, &OrvMapRendererCache::layerRequestedRepaint, Qt::UniqueConnection );
    connect( layer, &OrvMapLayer::layerCrsChanged, this, &OrvMapRendererCache::layerRequestedRepaint, Qt::UniqueConnection );
  }
}

QImage OrvMapRendererCache::cacheImage( const QString &cacheKey )
{
  QMutexLocker lock( &mMutex );
  // For an unknown key value() gives a null QImage and, unlike operator[], adds no entry.
  return mCachedImages.value( cacheKey );
}

void OrvMapRendererCache::clearCacheImage( const QString &cacheKey )
{
  QMutexLocker lock( &mMutex );
  mCachedImages.remove( cacheKey );
}

void OrvMapRendererCache::layerRequestedRepaint()
{
  // Called directly rather than by a signal, sender() is null and nothing is dropped.
  if ( OrvMapLayer *layer = qobject_cast<OrvMapLayer *>( sender() ) )
    clearCacheImage( layer->id() );
}
