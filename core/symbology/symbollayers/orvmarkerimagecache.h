#ifndef ORVMARKERIMAGECACHE_H
#define ORVMARKERIMAGECACHE_H

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <atomic>
#include <cmath>
#include <list>
#include <vector>

#include "runtime/orvo_core_export.h"

/**
 * Images of one marker, drawn apart at each sixteenth of a pixel across and
 * down (each eighth for markers over SMALL_SIDE pixels), so that a layer
 * drawing the same marker at many points blends a small image at each
 * instead of filling and stroking the shape again. A marker lands at most a
 * thirty-second (a sixteenth) of a pixel from its point, and its edges blend
 * as the shape's would to within the rounding of one more blend.
 *
 * The images hold one look of the marker: the owner clears them when what
 * it draws changes. Copies start empty (images belong to one drawing, and a
 * copy may draw on another thread).
 *
 * The images of all markers together take at most MAX_BYTES: a new image
 * that would pass it drops the images of the markers least recently drawn
 * (drawn again, they are made again, pixel for pixel the same), so memory
 * follows the drawing in hand and not how many markers a style holds.
 */
class ORVO_CORE_EXPORT OrvMarkerImageCache
{
  public:
    //! Images of markers up to this side (margins included) are kept at each sixteenth of a pixel, bigger ones at each eighth.
    static constexpr int SMALL_SIDE = 28;
    //! Markers wider or taller than this are drawn directly.
    static constexpr int MAX_SIDE = 96;
    //! The bytes that the images of all markers take at most.
    static constexpr qint64 MAX_BYTES = qint64( 16 ) << 20;

    OrvMarkerImageCache() = default;
    OrvMarkerImageCache( const OrvMarkerImageCache & ) {}
    OrvMarkerImageCache &operator=( const OrvMarkerImageCache & )
    {
      clear();
      return *this;
    }
    ~OrvMarkerImageCache();

    //! Forgets the images.
    void clear();

    /**
     * Whether blending an image of a marker onto \a painter gives the pixels
     * of drawing the marker there: a raster device at one pixel a pixel, no
     * transform but a move by whole pixels, full opacity, plain blending,
     * antialiasing.
     */
    static bool suits( const QPainter *painter );

    /**
     * Blends the image of the marker at \a point (painter coordinates) onto
     * \a painter, which suits(). \a bounds is the marker's extent about
     * (0, 0) in pixels, ink included; draw( QPainter *, QPointF ) draws the
     * marker directly at a point, and makes an image the first time a phase
     * is met. False, with nothing drawn, when the marker is too big to keep
     * images of or the point is far off the device.
     */
    template<typename Draw>
    bool draw( QPainter *painter, QPointF point, const QRectF &bounds, Draw drawDirect )
    {
      QMutexLocker lock( &mLock );
      if ( !prepare( bounds ) )
        return false;
      const QTransform &t = painter->combinedTransform();
      const double x = ( point.x() + t.dx() ) * mPhases;
      const double y = ( point.y() + t.dy() ) * mPhases;
      if ( !( std::fabs( x ) < 1e12 && std::fabs( y ) < 1e12 ) )
        return false;
      // The pixel and the phase in it.
      const long long qx = std::llround( x ), qy = std::llround( y );
      const long long px = floorDiv( qx ), py = floorDiv( qy );
      const int fx = static_cast<int>( qx - px * mPhases ), fy = static_cast<int>( qy - py * mPhases );
      QImage &image = mImages[fy * mPhases + fx];
      if ( image.isNull() )
      {
        image = QImage( mSide.width(), mSide.height(), QImage::Format_ARGB32_Premultiplied );
        image.fill( Qt::transparent );
        QPainter imagePainter( &image );
        imagePainter.setRenderHints( painter->renderHints() );
        drawDirect( &imagePainter, QPointF( mOrigin.x() + static_cast<double>( fx ) / mPhases, mOrigin.y() + static_cast<double>( fy ) / mPhases ) );
        imagePainter.end();
        made( image.sizeInBytes() );
      }
      else
      {
        mDrawnSinceListed.store( true, std::memory_order_relaxed );
      }
      painter->drawImage( QPointF( static_cast<double>( px - mOrigin.x() ) - t.dx(), static_cast<double>( py - mOrigin.y() ) - t.dy() ), image );
      return true;
    }

  private:
    //! Places the marker in its images from its bounds (once per look); false when they would be too big.
    bool prepare( const QRectF &bounds );
    //! Counts a new image of \a bytes, dropping the images of markers least recently drawn past MAX_BYTES (mLock held).
    void made( qint64 bytes );
    //! Forgets the images, keeping their placement (mLock and the byte count's lock held).
    void dropImages();

    long long floorDiv( long long v ) const
    {
      return v >= 0 ? v / mPhases : -( ( -v + mPhases - 1 ) / mPhases );
    }

    //! One image a phase, made when first met.
    std::vector<QImage> mImages;
    int mPhases = 0;
    //! The marker's (0, 0) in its images, and their size; an empty size until placed.
    QPoint mOrigin;
    QSize mSide;
    bool mTooBig = false;

    //! Guards the images, which another marker's drawing may drop.
    QMutex mLock;
    //! The bytes of the images, and the place of this marker among the markers by last use.
    qint64 mBytes = 0;
    bool mListed = false;
    std::list<OrvMarkerImageCache *>::iterator mPlace;
    //! Drawn from its images since it last moved to the front.
    std::atomic<bool> mDrawnSinceListed { false };
};

#endif
