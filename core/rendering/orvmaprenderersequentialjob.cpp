/*
 * Renders a map into a single image by handing the work to an inner custom painter job that paints
 * through mPainter onto mImage. start() sets up image, painter and inner job in that order, and
 * the control methods pass their calls on to the inner job while it is active. Between layers a
 * hook copies the image into mPreview under mPreviewMutex, which is what renderedImage() reads
 * meanwhile. When the inner job ends, internalFinished() closes the painter, takes over errors and
 * labeling results and emits this job's own finished().
 */
#include "rendering/orvmaprenderersequentialjob.h"

#include "rendering/orvimagememorypool.h"
#include "rendering/orvlabelingresults.h"
#include "rendering/orvmaprenderercustompainterjob.h"

OrvMapRendererSequentialJob::OrvMapRendererSequentialJob( const OrvMapSettings &settings )
  : OrvMapRendererQImageJob( settings )
{
}

OrvMapRendererSequentialJob::~OrvMapRendererSequentialJob()
{
  // The drawing must have ended before the painter and mImage go away, as the inner job still uses
  // both.
  if ( isActive() )
    cancel();
  dropInternalJob();
}

void OrvMapRendererSequentialJob::dropInternalJob()
{
  // The inner job goes before the painter, because it was given that pointer.
  delete mInternalJob;
  mInternalJob = nullptr;
  if ( mPainter )
  {
    mPainter->end();
    delete mPainter;
    mPainter = nullptr;
  }
}

void OrvMapRendererSequentialJob::start()
{
  if ( isActive() )
    return;
  dropInternalJob();
  mRenderingStart.start();
  mErrors.clear();

  mImage = OrvImageMemoryPool::image( mSettings.outputSize(), mSettings.outputImageFormat() );
  if ( !mImage.isNull() )
  {
    // QImage keeps its resolution in dots per metre, and an inch is 0.0254 m: 96 dpi gives
    // 3779.53, rounded to 3780.
    mImage.setDotsPerMeterX( qRound( mSettings.outputDpi() / 0.0254 ) );
    mImage.setDotsPerMeterY( qRound( mSettings.outputDpi() / 0.0254 ) );
    mImage.fill( 0 );
    mPainter = new QPainter( &mImage );
  }
  // Until the first layer is drawn renderedImage() makes the background
  // the drawing starts with, when asked.
  {
    QMutexLocker locker( &mPreviewMutex );
    mPreview = QImage();
  }

  mInternalJob = new OrvMapRendererCustomPainterJob( mSettings, mPainter );
  // The drawing thread writes into mImage: others see copies taken between
  // layers. None is taken before the first layer (renderedImage() shows the
  // background then) or after the last (the finished image is mImage).
  mInternalJob->setLayerDrawnHook( [this]( int drawn, int total ) {
    if ( drawn == 0 || drawn == total )
      return;
    // The copy is made before locking, so renderedImage() waits at most for an assignment and not
    // for the pixels.
    const QImage snapshot = OrvImageMemoryPool::copy( mImage );
    QMutexLocker locker( &mPreviewMutex );
    mPreview = snapshot;
  } );
  mInternalJob->setCache( mCache );
  mInternalJob->setRequestedGeometryCacheForLayers( mRequestedGeomCacheForLayers );
  connect( mInternalJob, &OrvMapRendererJob::finished, this, &OrvMapRendererSequentialJob::internalFinished );
  setRunning( true );
  mInternalJob->start();
}

void OrvMapRendererSequentialJob::cancel()
{
  if ( isActive() )
    mInternalJob->cancel();
}

void OrvMapRendererSequentialJob::cancelWithoutBlocking()
{
  if ( isActive() )
    mInternalJob->cancelWithoutBlocking();
}

void OrvMapRendererSequentialJob::waitForFinished()
{
  if ( isActive() )
    mInternalJob->waitForFinished();
}

bool OrvMapRendererSequentialJob::waitForDrawing( int msecs )
{
  return !isActive() || mInternalJob->waitForDrawing( msecs );
}

bool OrvMapRendererSequentialJob::isActive() const
{
  return mInternalJob && mInternalJob->isActive();
}

OrvLabelingResults *OrvMapRendererSequentialJob::takeLabelingResults()
{
  OrvLabelingResults *results = mLabelingResults;
  mLabelingResults = nullptr;
  return results;
}

QImage OrvMapRendererSequentialJob::renderedImage()
{
  if ( isActive() )
  {
    QMutexLocker locker( &mPreviewMutex );
    return mPreview.isNull() && !mImage.isNull() ? backgroundImage( mSettings ) : mPreview;
  }
  return mImage;
}

void OrvMapRendererSequentialJob::internalFinished()
{
  // sender() is null on a direct call, so only the signal of the current inner job gets through.
  if ( !mInternalJob || sender() != mInternalJob )
    return;
  if ( mPainter )
  {
    // The painter is closed before finished() goes out, so listeners get an image nobody paints
    // on. The inner job itself stays until the next start() or the destructor, since its signal is
    // still being delivered.
    mPainter->end();
    delete mPainter;
    mPainter = nullptr;
  }
  {
    QMutexLocker locker( &mPreviewMutex );
    mPreview = QImage();
  }
  mErrors = mInternalJob->errors();
  // Results nobody took from the previous render are still owned here and are freed before being
  // replaced.
  delete mLabelingResults;
  mLabelingResults = mInternalJob->takeLabelingResults();
  mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
  setRunning( false );
  emit finished();
}
