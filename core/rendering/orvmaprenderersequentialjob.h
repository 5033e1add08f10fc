#ifndef ORVMAPRENDERERSEQUENTIALJOB_H
#define ORVMAPRENDERERSEQUENTIALJOB_H

#include "orvmaprendererqimagejob.h"

class OrvMapRendererCustomPainterJob;

/**
 * Draws the layers one after another, on one thread of its own, into one
 * image of the settings' output size and format.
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
};

#endif
