/*
 * Draws a map onto the caller's painter in three steps: prepare() fills the background and builds
 * the layer records, doRender() draws and composes them and adds the labels, and cleanupJobs()
 * frees them and gathers the errors. start() runs the middle step on a pool of one thread, and
 * futureFinished() does the last step, reached by a queued call from that thread or directly from
 * cancel() and waitForFinished(). mActive marks the time between start() and futureFinished().
 * renderSynchronously() runs all three steps in the calling thread.
 */
#include "rendering/orvmaprenderercustompainterjob.h"

#include <QMetaObject>

#include "runtime/orvcatchall.h"
#include "runtime/orvworkhandover.h"

OrvMapRendererCustomPainterJob::OrvMapRendererCustomPainterJob( const OrvMapSettings &settings, QPainter *painter )
  : OrvMapRendererJob( settings )
  , mPainter( painter )
{
}

// The drawing thread uses this object, so it has to be done before the members go; cancelling an
// active render here still emits finished().
OrvMapRendererCustomPainterJob::~OrvMapRendererCustomPainterJob()
{
  if ( mActive )
    cancel();
  if ( mThread )
    mThread->waitForDone();
}

bool OrvMapRendererCustomPainterJob::prepare()
{
  // Cleared here as well as in prepareJobs(), which is not reached when the painter is unusable.
  mErrors.clear();
  if ( !mPainter || !mPainter->isActive() )
  {
    mErrors.append( Error( QString(), tr( "The painter is missing or not active: nothing drawn." ) ) );
    return false;
  }
  const QSize size = mSettings.outputSize();
  if ( size.width() > 0 && size.height() > 0 )
    mPainter->fillRect( 0, 0, size.width(), size.height(), mSettings.backgroundColor() );
  mPainter->setRenderHint( QPainter::Antialiasing, mSettings.testFlag( OrvMapSettings::Antialiasing ) );
  mLayerJobs = prepareJobs( mPainter );
  // The interrupt callback keeps a reference to the list it is given, hence the member and not a
  // local list, and the call comes before drawing starts.
  watchInterrupts( mLayerJobs );
  return true;
}

void OrvMapRendererCustomPainterJob::start()
{
  if ( mActive )
    return;
  mRenderingStart.start();
  mActive = true;
  setRunning( true );
  // Even with nothing to draw the thread is started, so that the error is followed by finished()
  // in the usual way.
  if ( !prepare() )
    mLayerJobs.clear();
  if ( !mThread )
  {
    // Made on first use: making a pool reads the machine's processor count.
    mThread.reset( new QThreadPool );
    mThread->setMaxThreadCount( 1 );
  }
  // The drawing thread works for the job's caller: the drawing's
  // expressions are held to its time budget, its read errors and interrupts
  // are its own (and a map server's request is the one being served).
  mThread->start( [this, handed = OrvWorkHandOver()] {
    const OrvWorkHandOver::Scope scope( handed );
    // Layers and labels report their own failures; the end is always signalled.
    QString error;
    if ( !orvCatchAll( [this] { staticRender( this ); }, &error ) )
      mThreadError = tr( "Drawing the map failed: %1" ).arg( error );
    // Queued, so that the cleanup runs in the thread the job lives in; that needs an event loop
    // there, or else a call of waitForFinished() or cancel().
    QMetaObject::invokeMethod( this, "futureFinished", Qt::QueuedConnection );
  } );
}

void OrvMapRendererCustomPainterJob::cancel()
{
  if ( !mActive )
    return;
  // Asking the layers to stop comes first; otherwise the wait would last for the whole drawing.
  stopLayers( mLayerJobs );
  if ( mThread )
    mThread->waitForDone();
  futureFinished();
}

void OrvMapRendererCustomPainterJob::cancelWithoutBlocking()
{
  if ( mActive )
    stopLayers( mLayerJobs );
}

void OrvMapRendererCustomPainterJob::waitForFinished()
{
  if ( !mActive )
    return;
  if ( mThread )
    mThread->waitForDone();
  futureFinished();
}

bool OrvMapRendererCustomPainterJob::waitForDrawing( int msecs )
{
  // True means that the drawing is over, not that the job is: mActive stays set until
  // futureFinished() has run.
  return !mActive || !mThread || mThread->waitForDone( msecs );
}

bool OrvMapRendererCustomPainterJob::isActive() const
{
  return mActive;
}

OrvLabelingResults *OrvMapRendererCustomPainterJob::takeLabelingResults()
{
  OrvLabelingResults *results = mLabelingResults;
  mLabelingResults = nullptr;
  return results;
}

void OrvMapRendererCustomPainterJob::renderSynchronously()
{
  if ( mActive )
    return;
  mRenderingStart.start();
  if ( prepare() )
    doRender();
  cleanupJobs( mLayerJobs );
  mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
}

void OrvMapRendererCustomPainterJob::waitForFinishedWithEventLoop( QEventLoop::ProcessEventsFlags flags )
{
  // An idle job emits no finished(), so the loop below would have nothing to end it.
  if ( !mActive )
    return;
  QEventLoop loop;
  connect( this, &OrvMapRendererJob::finished, &loop, &QEventLoop::quit );
  loop.exec( flags );
}

void OrvMapRendererCustomPainterJob::futureFinished()
{
  // A queued call that arrives after cancel() or waitForFinished() has ended the render finds the
  // job idle and does nothing.
  if ( !mActive )
    return;
  if ( mThread )
    mThread->waitForDone();
  // Read before cleanupJobs() empties the list. stopLayers() marks every record, so the first one
  // speaks for all.
  const bool stopped = !mLayerJobs.isEmpty() && mLayerJobs.first().context.renderingStopped();
  cleanupJobs( mLayerJobs );
  if ( !stopped )
    updateLayerGeometryCaches();
  mRenderingTime = static_cast<int>( mRenderingStart.elapsed() );
  // Reset before the signal, so that a slot connected to finished() can call start() again.
  mActive = false;
  setRunning( false );
  emit finished();
}

void OrvMapRendererCustomPainterJob::staticRender( OrvMapRendererCustomPainterJob *self )
{
  if ( self )
    self->doRender();
}

void OrvMapRendererCustomPainterJob::doRender()
{
  const OrvScriptInterrupts::Watch watch( mInterrupts );
  const int total = mLayerJobs.size();
  int drawn = 0;
  if ( mLayerDrawn )
    mLayerDrawn( drawn, total );
  // With three layers the hook sees 0, 1, 2 and 3 of 3; a stopped render breaks off the count.
  for ( LayerRenderJob &job : mLayerJobs )
  {
    if ( job.context.renderingStopped() )
      break;
    renderLayer( job );
    // Images from the cache are composed here too, as renderLayer() leaves them untouched.
    if ( job.img && mPainter && mPainter->isActive() )
    {
      // A layer with an image of its own is composed as soon as it is drawn.
      mPainter->save();
      // The save and restore around this keep the blend mode from reaching later layers that draw
      // straight onto the painter.
      mPainter->setCompositionMode( job.blendMode );
      mPainter->drawImage( 0, 0, *job.img );
      mPainter->restore();
    }
    if ( mLayerDrawn )
      mLayerDrawn( ++drawn, total );
  }
  // Labels go over every layer.
  const bool stopped = !mLayerJobs.isEmpty() && mLayerJobs.first().context.renderingStopped();
  if ( !stopped && mPainter && mPainter->isActive() )
    drawLabeling( mPainter, mLayerJobs.isEmpty() ? nullptr : &mLayerJobs.first().context );
}
