#ifndef ORVMAPRENDERERCACHE_H
#define ORVMAPRENDERERCACHE_H

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>

#include "runtime/orvo_core_export.h"
#include "types/orvrectangle.h"

/**
 * Images of layers drawn for one extent and scale, keyed by layer id, so
 * that a render of the same view draws only the layers that changed. A new
 * extent or scale (init()) empties the cache; a layer that asks to be
 * repainted or whose data or style changes loses its image. Safe to use
 * from the threads of several render jobs.
 */
class ORVO_CORE_EXPORT OrvMapRendererCache : public QObject
{
    Q_OBJECT

  public:
    OrvMapRendererCache();

    //! Empties the cache.
    void clear();

    /**
     * Keeps the images when \a extent and \a scale are those of the images
     * (true); empties the cache for the new view otherwise (false).
     */
    bool init( const OrvRectangle &extent, double scale );

    //! Stores \a image under \a cacheKey (a layer id) for the current view.
    void setCacheImage( const QString &cacheKey, const QImage &image );

    //! The image under \a cacheKey; a null image when there is none.
    QImage cacheImage( const QString &cacheKey );

    void clearCacheImage( const QString &cacheKey );

    //! As clear(), for a caller that holds the cache's lock.
    void clearInternal();

  public slots:
    //! Drops the image of the layer that sent the signal.
    void layerRequestedRepaint();

  private:
    QMutex mMutex;
    OrvRectangle mExtent;
    double mScale = 0;
    QMap<QString, QImage> mCachedImages;
};

#endif
