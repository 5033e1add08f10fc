#ifndef ORVMAPRENDERERCUSTOMPAINTERJOB_H
#define ORVMAPRENDERERCUSTOMPAINTERJOB_H

#include <QEventLoop>
#include <QThreadPool>

#include <memory>
#include <functional>

#include "rendering/orvmaprendererjob.h"

/**
 * Draws the map onto a painter the caller gives (and keeps alive while the
 * job runs): the background over the settings' output size, then the layers
 * in order, on a thread of the job's own, or in the calling thread with
 * renderSynchronously(). A job without an active painter draws nothing and
 * reports it as an error.
 */
class ORVO_CORE_EXPORT OrvMapRendererCustomPainterJob : public OrvMapRendererJob
{
    Q_OBJECT

  public:
    OrvMapRendererCustomPainterJob( const OrvMapSettings &settings, QPainter *painter );
    ~OrvMapRendererCustomPainterJob() override;

    void start() override;
    void cancel() override;
    void cancelWithoutBlocking() override;
    void waitForFinished() override;
    bool waitForDrawing( int msecs ) override;
    bool isActive() const override;
    OrvLabelingResults *takeLabelingResults() override;

    //! Draws the map in the calling thread and returns when it is drawn; finished() is not emitted.
    void renderSynchronously();

    //! Waits as waitForFinished() does while running an event loop with \a flags.
    void waitForFinishedWithEventLoop( QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents );

    //! Draws the prepared layers, composing those with images of their own.
    void doRender();
    /**
     * Called on the drawing thread before the first layer and after each
     * layer is drawn (the painter then holds whole layers), with the count
     * of layers drawn so far and of all layers.
     */
    void setLayerDrawnHook( const std::function<void( int drawn, int total )> &hook ) { mLayerDrawn = hook; }
    static void staticRender( OrvMapRendererCustomPainterJob *self );

  public slots:
    //! Ends a render whose thread is done (it waits for the thread first).
    void futureFinished();

  private:
    //! Fills the background and prepares the layers; false when there is nothing to draw on.
    bool prepare();

    QPainter *mPainter = nullptr;
    LayerRenderJobs mLayerJobs;
    std::unique_ptr<QThreadPool> mThread;
    bool mActive = false;
    bool mRenderSynchronously = false;
    std::function<void( int, int )> mLayerDrawn;
};

#endif
