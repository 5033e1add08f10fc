#ifndef ORVMAPRENDERERSEQUENTIALJOB_H
#define ORVMAPRENDERERSEQUENTIALJOB_H

#include <QMutex>

#include "rendering/orvmaprendererqimagejob.h"

class OrvMapRendererCustomPainterJob;

/**
 * Draws the layers one after another, on one thread of its own, into one
 * image of the settings' output size and format. While it draws,
 * renderedImage() gives the map as it was after the last whole layer.
 */
class ORVO_CORE_EXPORT OrvMapRendererSequentialJob : public OrvMapRendererQImageJob
{
    Q_OBJECT

  public:
    explicit OrvMapRendererSequentialJob( const OrvMapSettings &settings );
    ~OrvMapRendererSequentialJob() override;

    void start() override;
    void cancel() override;
    void cancelWithoutBlocking() override;
    void waitForFinished() override;
    bool waitForDrawing( int msecs ) override;
    bool isActive() const override;
    OrvLabelingResults *takeLabelingResults() override;
    QImage renderedImage() override;

  public slots:
    void internalFinished();

  private:
    void dropInternalJob();

    OrvMapRendererCustomPainterJob *mInternalJob = nullptr;
    QImage mImage;
    QPainter *mPainter = nullptr;
    //! A copy of the image after the last layer drawn, taken on the drawing thread.
    QMutex mPreviewMutex;
    QImage mPreview;
};

#endif
