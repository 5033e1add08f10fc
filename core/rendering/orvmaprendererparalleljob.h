#ifndef ORVMAPRENDERERPARALLELJOB_H
#define ORVMAPRENDERERPARALLELJOB_H

#include <QThreadPool>
#include <atomic>
#include <memory>

#include "rendering/orvmaprendererqimagejob.h"

/**
 * Draws every layer into an image of its own, the layers at once on worker
 * threads (as many as the process may run on cores), and composes the
 * images in order when all are drawn. A bottom layer composed plainly
 * (no blend mode, no render cache) draws onto the background instead, in
 * the image that becomes the map. While it draws, renderedImage()
 * composes the layers already drawn.
 */
class ORVO_CORE_EXPORT OrvMapRendererParallelJob : public OrvMapRendererQImageJob
{
    Q_OBJECT

  public:
    explicit OrvMapRendererParallelJob( const OrvMapSettings &settings );
    ~OrvMapRendererParallelJob() override;

    void start() override;
    void cancel() override;
    void cancelWithoutBlocking() override;
    void waitForFinished() override;
    bool waitForDrawing( int msecs ) override;
    bool isActive() const override;
    OrvLabelingResults *takeLabelingResults() override;
    QImage renderedImage() override;

    //! The number of worker threads: the cores the process may run on.
    static int workerCount();

    //! Draws one prepared layer (with a renderer and a painter) in the calling thread.
    static void renderLayerStatic( LayerRenderJob &job );
    static void renderLabelsStatic( OrvMapRendererParallelJob *self );

  public slots:
    //! Composes the layers once all are drawn (it waits for them first) and ends the render.
    void renderLayersFinished();
    void renderingFinished();

  private:
    enum Status
    {
      Idle,
      RenderingLayers,
      Finishing,
    };

    Status mStatus = Idle;
    QImage mFinalImage;
    //! The background the layers are composed on, made by a worker while they draw.
    QImage mBackground;
    //! The bottom layer draws onto the background in its own image, which becomes the final image.
    bool mBottomOnBackground = false;
    LayerRenderJobs mLayerJobs;
    QThreadPool mWorkers;
    std::atomic<int> mPending { 0 };
    //! Per layer of mLayerJobs: drawn, its image no longer written.
    std::unique_ptr<std::atomic<bool>[]> mLayerDrawn;
    //! The layers' script lane: those whose calls into Python are cheap draw one at a time.
    OrvScriptCalls::Lane mLane;
};

#endif
