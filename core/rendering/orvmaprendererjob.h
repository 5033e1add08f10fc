#ifndef ORVMAPRENDERERJOB_H
#define ORVMAPRENDERERJOB_H

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QStringList>

#include "vector/orvgeometrycache.h"
#include "rendering/orvmapsettings.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvscriptinterrupts.h"
#include "rendering/orvrendercontext.h"

class OrvCoordinateTransform;
class OrvFeatureFilterProvider;
class OrvLabelingEngineInterface;
class OrvLabelingResults;
class OrvMapLayer;
class OrvMapLayerRenderer;
class OrvMapRendererCache;

/**
 * One layer's share of a render: its context, the image it draws into (null
 * when it draws straight onto the job's painter), its renderer and how its
 * image is composed. The record owns neither the image nor the renderer:
 * the job that prepared it frees both in cleanupJobs().
 */
struct ORVO_CORE_EXPORT LayerRenderJob
{
  OrvRenderContext context;
  QImage *img = nullptr;
  OrvMapLayerRenderer *renderer = nullptr;
  QPainter::CompositionMode blendMode = QPainter::CompositionMode_SourceOver;
  //! The layer drawn; only for the job that prepared the record, on its thread.
  OrvMapLayer *layer = nullptr;
  //! The image came from the renderer cache: nothing to draw.
  bool cached = false;
  QString layerId;
  //! Milliseconds the renderer took; -1 before it ran, RENDER_FAILED when it failed.
  int renderingTime = 0;
  //! The render's mark: interrupted in an override of any of its layers, the render stops.
  OrvScriptInterrupts interrupts;

  static const int RENDER_FAILED = -2;
};

typedef QList<LayerRenderJob> LayerRenderJobs;

/**
 * Base of the map render jobs: built from a copy of the map settings,
 * started, cancelled or waited for; emits finished() once per start (on the
 * job's thread, or from waitForFinished() or cancel()), and then hands out
 * its errors and the time the render took.
 *
 * Layers are drawn in the reverse order of the settings' layer list (the
 * first layer ends on top). A layer missing from the layer registry, one
 * whose extent cannot be reprojected, one without a renderer and one whose
 * renderer fails are reported in errors(); the other layers are drawn.
 * No exception leaves a render thread: a renderer or labeling that throws
 * is reported in errors() like any other failure.
 *
 * Every job that is running is known to cancelAllJobs(), which an embedding
 * runtime calls before it shuts down so that no render thread is left.
 */
class ORVO_CORE_EXPORT OrvMapRendererJob : public QObject
{
    Q_OBJECT

  public:
    explicit OrvMapRendererJob( const OrvMapSettings &settings );
    ~OrvMapRendererJob() override;

    virtual void start() = 0;
    //! Stops the render and waits until its threads are done; finished() is emitted.
    virtual void cancel() = 0;
    //! Asks the render to stop and returns at once; finished() follows.
    virtual void cancelWithoutBlocking() = 0;
    virtual void waitForFinished() = 0;
    /**
     * Waits at most \a msecs for the job's drawing threads; true once they
     * are done (or none run), so that waitForFinished() returns without
     * waiting for them. The bindings wait in such steps, so that a script's
     * Ctrl-C is seen while the job draws.
     */
    virtual bool waitForDrawing( int msecs ) { Q_UNUSED( msecs ) return true; }
    virtual bool isActive() const = 0;
    //! The labeling results of the last render, once; the caller owns them.
    virtual OrvLabelingResults *takeLabelingResults() = 0;

    struct Error
    {
      Error( const QString &lid, const QString &msg )
        : layerID( lid )
        , message( msg )
      {}

      QString layerID;
      QString message;
    };
    typedef QList<Error> Errors;

    Errors errors() const { return mErrors; }

    //! Layer images are taken from and stored in \a cache (not owned; null for none).
    void setCache( OrvMapRendererCache *cache ) { mCache = cache; }

    //! Milliseconds the last render took.
    int renderingTime() const { return mRenderingTime; }
    const OrvMapSettings &mapSettings() const { return mSettings; }

    void setRequestedGeometryCacheForLayers( const QStringList &layerIds ) { mRequestedGeomCacheForLayers = layerIds; }

    /**
     * Labels the map with \a engine (not owned; it must outlive the render)
     * instead of a new default engine; null for the default.
     */
    void setLabelingEngine( OrvLabelingEngineInterface *engine ) { mLabelingEngine = engine; }
    OrvLabelingEngineInterface *labelingEngine() const { return mLabelingEngine; }

    /**
     * Narrows the features that the layers draw and label with \a provider
     * (not owned; it must outlive the render); null for none.
     */
    void setFeatureFilterProvider( const OrvFeatureFilterProvider *provider ) { mFeatureFilterProvider = provider; }
    const OrvFeatureFilterProvider *featureFilterProvider() const { return mFeatureFilterProvider; }

    //! Cancels every job that is running, in every thread, and waits for them.
    static void cancelAllJobs();

    // For subclasses, also those written in Python.

    //! The background with the layer images composed on it in order.
    static QImage composeImage( const OrvMapSettings &settings, const LayerRenderJobs &jobs );
    //! As composeImage(), on \a background: an image the settings' size and format, filled with their background colour.
    static QImage composeImage( const OrvMapSettings &settings, const LayerRenderJobs &jobs, QImage background );
    //! An image the settings' size, format and resolution, filled with their background colour.
    static QImage backgroundImage( const OrvMapSettings &settings );

    //! Whether \a layer must be drawn into an image of its own.
    bool needTemporaryImage( OrvMapLayer *layer );

    /**
     * The part of the map's \a extent (rewritten in the layer's CRS) that
     * \a ct's reverse transformation reaches; \a r2 is a second part where
     * the extent splits (returned true), empty otherwise.
     */
    static bool reprojectToLayerExtent( const OrvMapLayer *layer, const OrvCoordinateTransform *ct, OrvRectangle &extent, OrvRectangle &r2 );

    //! Hands the geometry caches filled during the render to their vector layers.
    void updateLayerGeometryCaches();

    /**
     * Labels the map with the job's label engine (or a new default one) when the settings ask for
     * labels: drawn with \a painter over the composed layers; the results are
     * kept for takeLabelingResults(). \a stop, when given, ends it early.
     */
    void drawLabeling( QPainter *painter, const OrvRenderContext *stop = nullptr );

    //! Draws the old-style labels of the vector layers that have them switched on (part of drawLabeling()).
    void drawOldStyleLabels( QPainter *painter, const OrvRenderContext *stop );

    /**
     * Labels the map of \a settings with \a labelingEngine (nothing without
     * one, or when the settings ask for no labels) on the painter of \a
     * renderContext, which also tells when to stop.
     */
    static void drawNewLabeling( const OrvMapSettings &settings, OrvRenderContext &renderContext, OrvLabelingEngineInterface *labelingEngine );
    //! Draws the old-style labels of the settings' vector layers on the painter of \a renderContext.
    static void drawOldLabeling( const OrvMapSettings &settings, OrvRenderContext &renderContext );

  signals:
    void finished();

  protected:
    /**
     * The records of the layers to draw, bottom first. With a \a painter the
     * layers draw onto it unless they need an image of their own (a blend
     * mode, a cache); without one every layer gets its own image. Such an
     * image is cleared here, or with \a clearOnDrawingThread by the caller on
     * the thread that draws the layer, before it draws (the first writes to
     * a new image's memory cost page faults, which then happen in parallel).
     */
    LayerRenderJobs prepareJobs( QPainter *painter, bool clearOnDrawingThread = false );
    //! Collects the renderers' errors, fills the cache, frees renderers and images, and puts the layers' own styles back.
    void cleanupJobs( LayerRenderJobs &jobs );

    //! Draws one prepared layer in the calling thread; false when it failed.
    static bool renderLayer( LayerRenderJob &job );

    //! Asks every layer of \a jobs to stop.
    static void stopLayers( LayerRenderJobs &jobs );

    /**
     * Gives the layers of \a jobs (the job's own list, kept until
     * cleanupJobs()) the render's new mark: an interrupt in an override any
     * of them calls stops every layer.
     */
    void watchInterrupts( LayerRenderJobs &jobs );

    //! The mark of the render under way.
    OrvScriptInterrupts mInterrupts;

    //! Records the job as running (for cancelAllJobs()) or done.
    void setRunning( bool running );

  private:
    /**
     * Draws the old-style labels of the settings' layers, of the features
     * \a filter (null for none) lets through; false, with the last failure
     * in \a error, when a layer's failed.
     */
    static bool oldStyleLabels( const OrvMapSettings &settings, QPainter *painter, const OrvRenderContext *stop,
                                const OrvFeatureFilterProvider *filter, QString &error );

  protected:

    OrvMapSettings mSettings;
    Errors mErrors;
    QStringList mRequestedGeomCacheForLayers;
    //! Per layer id, the geometries kept while the layer was drawn.
    QMap<QString, OrvGeometryCache> mGeometryCaches;
    int mRenderingTime = 0;
    OrvMapRendererCache *mCache = nullptr;
    QElapsedTimer mRenderingStart;
    //! What the last labeling placed, until takeLabelingResults() (owned).
    OrvLabelingResults *mLabelingResults = nullptr;
    OrvLabelingEngineInterface *mLabelingEngine = nullptr;
    const OrvFeatureFilterProvider *mFeatureFilterProvider = nullptr;
    //! A failure on the render thread outside the layers (labeling), reported by cleanupJobs().
    QString mThreadError;
    //! Errors of layers met on the thread that labels (kept for cleanupJobs(), as mThreadError).
    Errors mThreadLayerErrors;
    //! Where layers drawn side by side make their script calls, given to each layer's context (null: none).
    OrvScriptCalls::Lane *mScriptLane = nullptr;

  private:
    //! Gives each layer the settings' override style, for the render's length.
    void applyStyleOverrides();
    //! Puts the own style back on the layers applyStyleOverrides() changed.
    void restoreStyleOverrides();

    QList<QPointer<OrvMapLayer>> mOverriddenLayers;
};

#endif
