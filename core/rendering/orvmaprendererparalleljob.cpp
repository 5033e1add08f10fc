#include "rendering/orvmaprendererparalleljob.h"

#include "runtime/orvcpucount.h"

#include <QMetaObject>

#include "runtime/orvcatchall.h"
#include "runtime/orvworkhandover.h"
#include "rendering/orvimagememorypool.h"

OrvMapRendererParallelJob::OrvMapRendererParallelJob( const OrvMapSettings &settings )
  : OrvMapRendererQImageJob( settings )
{
  mWorkers.setMaxThreadCount( workerCount() );
  mScriptLane = &mLane;
}

OrvMapRendererParallelJob::~OrvMapRendererParallelJob()
{
  if ( isActive() )
    cancel();
  mWorkers.waitForDone();
}

int OrvMapRendererParallelJob::workerCount()
{
  return OrvCpuCount::available();
}

void OrvMapRendererParallelJob::start()
{
  if ( isActive() )
    return;
  mRenderingStart.start();
  mStatus = RenderingLayers;
  setRunning( true );
  // The last image is the caller's now: its memory may serve this render once the caller lets it go.
  mFinalImage = QImage();
  // Every layer has an image of its own, cleared by the worker that draws it.
  mLayerJobs = prepareJobs( nullptr, true );
  watchInterrupts( mLayerJobs );

  mPending = mLayerJobs.size();
  if ( mLayerJobs.isEmpty() )
  {
    QMetaObject::invokeMethod( this, "renderLayersFinished", Qt::QueuedConnection );
    return;
  }
  mLayerDrawn.reset( new std::atomic<bool>[mLayerJobs.size()] );
  for ( int i = 0; i < mLayerJobs.size(); ++i )
    mLayerDrawn[i] = false;
  mBackground = QImage();
  // A bottom layer composed plainly draws straight onto the background, as
  // the sequential job draws it: its image becomes the composition's.
  const LayerRenderJob &bottom = mLayerJobs.first();
  mBottomOnBackground = bottom.img && !bottom.cached && !mCache && bottom.blendMode == QPainter::CompositionMode_SourceOver
                        && mSettings.outputImageFormat() == bottom.img->format();
  const QColor background = mSettings.backgroundColor();
  const OrvWorkHandOver handed;
  for ( int i = 0; i < mLayerJobs.size(); ++i )
  {
    LayerRenderJob *record = &mLayerJobs[i];
    const bool onBackground = i == 0 && mBottomOnBackground;
    // The workers work for the job's caller: the drawing's expressions are
    // held to its time budget, its read errors and interrupts are its own
    // (and a map server's request is the one being served).
    mWorkers.start( [this, record, i, onBackground, background, handed] {
      const OrvWorkHandOver::Scope scope( handed );
      // renderLayer() reports what the renderer throws; nothing else may end the worker early.
      orvCatchAll( [record, onBackground, background] {
        if ( record->img && !record->cached )
        {
          if ( onBackground )
            record->img->fill( background );
          else
            record->img->fill( 0 );
        }
        renderLayerStatic( *record );
      } );
      mLayerDrawn[i] = true;
      if ( --mPending == 0 )
        QMetaObject::invokeMethod( this, "renderLayersFinished", Qt::QueuedConnection );
    } );
  }
  // Otherwise the background is made while the layers draw, by the first
  // worker free; renderLayersFinished() reads it after waiting for all.
  if ( !mBottomOnBackground )
    mWorkers.start( [this, handed] {
      const OrvWorkHandOver::Scope scope( handed );
      orvCatchAll( [this] { mBackground = backgroundImage( mSettings ); } );
    } );
}

void OrvMapRendererParallelJob::cancel()
{
  if ( !isActive() )
    return;
  stopLayers( mLayerJobs );
  mWorkers.waitForDone();
  renderLayersFinished();
}

void OrvMapRendererParallelJob::cancelWithoutBlocking()
{
  if ( isActive() )
    stopLayers( mLayerJobs );
}

void OrvMapRendererParallelJob::waitForFinished()
{
  if ( !isActive() )
    return;
  mWorkers.waitForDone();
  renderLayersFinished();
}

bool OrvMapRendererParallelJob::waitForDrawing( int msecs )
{
  return !isActive() || mWorkers.waitForDone( msecs );
}

bool OrvMapRendererParallelJob::isActive() const
{
  return mStatus != Idle;
}

OrvLabelingResults *OrvMapRendererParallelJob::takeLabelingResults()
{
  OrvLabelingResults *results = mLabelingResults;
  mLabelingResults = nullptr;
  return results;
}

QImage OrvMapRendererParallelJob::renderedImage()
{
  if ( mStatus == RenderingLayers )
  {
    // Only the images that no worker writes any more; a bottom layer drawn
    // on the background is the background of the others.
    const bool onBottom = mBottomOnBackground && mLayerDrawn[0];
    LayerRenderJobs drawn;
    for ( int i = onBottom ? 1 : 0; i < mLayerJobs.size(); ++i )
    {
      if ( !mLayerDrawn[i] )
        continue;
      LayerRenderJob image;
      image.img = mLayerJobs.at( i ).img;
      image.blendMode = mLayerJobs.at( i ).blendMode;
      drawn.append( image );
    }
    if ( onBottom )
      return composeImage( mSettings, drawn, OrvImageMemoryPool::copy( *mLayerJobs.first().img ) );
    return composeImage( mSettings, drawn );
  }
  return mFinalImage;
}

void OrvMapRendererParallelJob::renderLayersFinished()
{
  if ( mStatus != RenderingLayers )
    return;
  mWorkers.waitForDone();
  QImage base;
  if ( mBottomOnBackground && !mLayerJobs.isEmpty() )
  {
    // The bottom layer's image holds the background: the others go on it.
    LayerRenderJob &bottom = mLayerJobs.first();
    QPainter *own = bottom.context.painter();
    own->end();
    delete own;
    bottom.context.setPainter( nullptr );
    base = std::move( *bottom.img );
    delete bottom.img;
    bottom.img = nullptr;
  }
  else
  {
    base = mBackground.isNull() ? backgroundImage( mSettings ) : std::move( mBackground );
  }
  // Moved, never shared: a shared image would be copied before it is drawn on.
  mFinalImage = composeImage( mSettings, mLayerJobs, std::move( base ) );
  mBackground = QImage();
  mBottomOnBackground = false;
  const bool stopped = !mLayerJobs.isEmpty() && mLayerJobs.first().context.renderingStopped();
  if ( !stopped && !mFinalImage.isNull() )
  {
    // Labels are drawn over the composed layers, once all are done.
    const OrvScriptInterrupts::Watch watch( mInterrupts );
    QPainter painter( &mFinalImage );
    painter.setRenderHint( QPainter::Antialiasing, mSettings.testFlag( OrvMapSettings::Antialiasing ) );
    drawLabeling( &painter, mLayerJobs.isEmpty() ? nullptr : &mLayerJobs.first().context );
    painter.end();
  }
  cleanupJobs( mLayerJobs );
  if ( !stopped )
    updateLayerGeometryCaches();
  mStatus = Finishing;
  renderingFinished();
}

void OrvMapRendererParallelJob::renderingFinished()
{
  // Called early, it waits for the layers first.
  if ( mStatus == RenderingLayers )
  {
    renderLayersFinished();
    return;
  }
  if ( mStatus == Idle )
    return;
  mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
  mStatus = Idle;
  setRunning( false );
  emit finished();
}

void OrvMapRendererParallelJob::renderLayerStatic( LayerRenderJob &job )
{
  renderLayer( job );
}

void OrvMapRendererParallelJob::renderLabelsStatic( OrvMapRendererParallelJob *self )
{
  // Labels are drawn over the finished image by renderLayersFinished().
  Q_UNUSED( self );
}
