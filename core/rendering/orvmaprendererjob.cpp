/*
 * Supplies the steps that concrete render jobs put together. prepareJobs() turns the settings'
 * layers into records with a context, a renderer and perhaps an image; renderLayer() draws one
 * record, drawLabeling() puts the labels on top, and cleanupJobs() frees the records and completes
 * the error list. Failures met while drawing wait in mThreadError, mThreadLayerErrors or the
 * renderer until cleanupJobs() moves them to mErrors. Style overrides last from prepareJobs() to
 * cleanupJobs(), so the two calls belong together. A process-wide set of running jobs, under its
 * own mutex, serves cancelAllJobs().
 */
#include "rendering/orvmaprendererjob.h"

#include <QRecursiveMutex>
#include <QSet>
#include <cfloat>
#include <memory>
#include <stdexcept>

#include "runtime/orvcatchall.h"
#include "crs/orvcoordinatetransform.h"
#include "types/orvfeedback.h"
#include "rendering/orvimagememorypool.h"
#include "rendering/orvlabelingengineinterface.h"
#include "rendering/orvlabelingresults.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerrenderer.h"
#include "layers/orvmaplayerstylemanager.h"
#include "rendering/orvmaprenderercache.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // Recursive because cancelAllJobs() holds it while it calls cancel(), which can come back to
  // setRunning() in the same thread; a plain mutex would deadlock there.
  QRecursiveMutex sRunningMutex;
  QSet<OrvMapRendererJob *> sRunning;
}

OrvMapRendererJob::OrvMapRendererJob( const OrvMapSettings &settings )
  : mSettings( settings )
{
}

// The subclass must have ended its threads by now: its part of the object is gone, so cancel() can
// no longer be called from here. The styles are put back for a render that did not get as far as
// cleanupJobs().
OrvMapRendererJob::~OrvMapRendererJob()
{
  setRunning( false );
  restoreStyleOverrides();
  delete mLabelingResults;
}

void OrvMapRendererJob::drawLabeling( QPainter *painter, const OrvRenderContext *stop )
{
  // Results of an earlier labeling that nobody took are still owned by the job and are freed here.
  delete mLabelingResults;
  mLabelingResults = nullptr;
  if ( !mSettings.testFlag( OrvMapSettings::DrawLabeling ) || !painter || !painter->isActive() )
    return;
  // It may run on a render thread: what throws is kept for cleanupJobs().
  QString error;
  // The painter is saved outside the guarded block and restored after it, so its state comes back
  // on an exception as well as on the early returns, which leave just the lambda.
  painter->save();
  const bool ok = orvCatchAll( [&] {
    drawOldStyleLabels( painter, stop );
    // Owns a default engine for this one labeling; an engine set by the caller is used through the
    // plain pointer and not deleted.
    std::unique_ptr<OrvLabelingEngineInterface> ownEngine;
    OrvLabelingEngineInterface *engine = mLabelingEngine;
    if ( !engine )
    {
      // Avoids making a default engine when it would have no labels to place; the old-style labels
      // are already drawn at this point.
      if ( !OrvLabelingEngineInterface::defaultEngineLabels( mSettings ) )
        return;
      ownEngine.reset( OrvLabelingEngineInterface::createDefaultEngine() );
      engine = ownEngine.get();
    }
    if ( !engine )
      return;
    painter->setCompositionMode( QPainter::CompositionMode_SourceOver );
    QString firstFailure;
    QMap<QString, QString> problems;
    const int failed = OrvLabelingEngineInterface::labelMap( engine, mSettings, painter, stop, mFeatureFilterProvider, &firstFailure,
                       &problems );
    // Features left out do not make the labeling fail: the count and the first reason are kept as
    // one message.
    if ( failed > 0 )
      mThreadError = tr( "%1 feature(s) could not be labelled and were left out (%2)." ).arg( failed ).arg( firstFailure );
    // The keys are layer ids, so these errors can be told apart by layer, unlike mThreadError,
    // which is reported with an empty id.
    for ( auto it = problems.constBegin(); it != problems.constEnd(); ++it )
      mThreadLayerErrors.append( Error( it.key(), it.value() ) );
    // Taken before the lambda ends, because a default engine is destroyed there.
    mLabelingResults = engine->takeLabelingResults();
  }, &error );
  painter->restore();
  if ( !ok )
    mThreadError = tr( "Labeling the map failed: %1" ).arg( error );
}

void OrvMapRendererJob::drawOldStyleLabels( QPainter *painter, const OrvRenderContext *stop )
{
  QString error;
  if ( !oldStyleLabels( mSettings, painter, stop, mFeatureFilterProvider, error ) )
    mThreadError = tr( "Labeling the layer failed: %1" ).arg( error );
}

// Shared by drawOldStyleLabels(), which stores the failure for cleanupJobs(), and
// drawOldLabeling(), which throws it. A layer that fails turns the result false, but the loop goes
// on to the layers above it.
bool OrvMapRendererJob::oldStyleLabels( const OrvMapSettings &settings, QPainter *painter, const OrvRenderContext *stop,
                                        const OrvFeatureFilterProvider *filter, QString &error )
{
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  const QStringList layerIds = settings.layers();
  bool ok = true;
  // Bottom layer first, so that the labels of the layers above cover its labels.
  for ( int i = layerIds.size() - 1; i >= 0; --i )
  {
    // Looked at once per layer; within a layer, stopping is up to drawLabels().
    if ( stop && stop->renderingStopped() )
      break;
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( registry->mapLayer( layerIds.at( i ) ) );
    if ( !vl || !vl->isValid() || !vl->hasLabelsEnabled() )
      continue;
    if ( vl->hasScaleBasedVisibility() && !vl->isInScaleRange( settings.scale() ) )
      continue;
    OrvRenderContext context = OrvRenderContext::fromMapSettings( settings );
    context.setPainter( painter );
    // The layer labels the features the filter lets through, as the drawing does.
    context.setFeatureFilterProvider( filter );
    const OrvCoordinateTransform *ct = settings.layerTransform( vl );
    context.setCoordinateTransform( ct );
    OrvRectangle extent = settings.renderExtent();
    if ( ct )
    {
      try
      {
        // The map extent is in the map's coordinate system; the reverse direction takes it into
        // the layer's, which the context's extent uses.
        extent = ct->transformBoundingBox( extent, OrvCoordinateTransform::ReverseTransform );
      }
      catch ( const std::exception & )
      {
        extent = OrvRectangle();
      }
    }
    context.setExtent( extent );
    painter->save();
    painter->setCompositionMode( QPainter::CompositionMode_SourceOver );
    if ( !orvCatchAll( [&] { vl->drawLabels( context ); }, &error ) )
      ok = false;
    painter->restore();
  }
  return ok;
}

void OrvMapRendererJob::drawNewLabeling( const OrvMapSettings &settings, OrvRenderContext &renderContext, OrvLabelingEngineInterface *labelingEngine )
{
  QPainter *painter = renderContext.painter();
  if ( !labelingEngine || !settings.testFlag( OrvMapSettings::DrawLabeling ) || !painter || !painter->isActive() )
    return;
  painter->save();
  painter->setCompositionMode( QPainter::CompositionMode_SourceOver );
  QString error;
  // The exception is caught so that the painter can be restored, then thrown again as a
  // std::runtime_error with the message. Callers have to expect it, whereas drawLabeling() stores
  // its failures.
  const bool ok = orvCatchAll( [&] {
    OrvLabelingEngineInterface::labelMap( labelingEngine, settings, painter, &renderContext, renderContext.featureFilterProvider() );
  }, &error );
  painter->restore();
  if ( !ok )
    throw std::runtime_error( tr( "Labeling the map failed: %1" ).arg( error ).toStdString() );
}

void OrvMapRendererJob::drawOldLabeling( const OrvMapSettings &settings, OrvRenderContext &renderContext )
{
  QPainter *painter = renderContext.painter();
  if ( !painter || !painter->isActive() )
    return;
  QString error;
  // Stops and filters by what the given context carries, since a static method has no job members
  // to use.
  if ( !oldStyleLabels( settings, painter, &renderContext, renderContext.featureFilterProvider(), error ) )
    throw std::runtime_error( tr( "Labeling the layer failed: %1" ).arg( error ).toStdString() );
}

void OrvMapRendererJob::setRunning( bool running )
{
  // Adding a job twice or removing one that is absent changes nothing in a set, so the destructor
  // can unregister without checking.
  QMutexLocker locker( &sRunningMutex );
  if ( running )
    sRunning.insert( this );
  else
    sRunning.remove( this );
}

void OrvMapRendererJob::cancelAllJobs()
{
  // Held throughout: a job being cancelled cannot be destroyed meanwhile by
  // another thread (its destructor waits for the lock).
  QMutexLocker locker( &sRunningMutex );
  while ( !sRunning.isEmpty() )
  {
    OrvMapRendererJob *job = *sRunning.begin();
    // Removed before it is cancelled, so the loop comes to an end even if the job is idle or its
    // cancel() does not unregister it.
    sRunning.remove( job );
    if ( job->isActive() )
      job->cancel();
  }
}

// Builds the records in drawing order and reports layers that cannot be drawn without giving up on
// the others. Layers outside their scale range are left out without an error. The caller must pass
// the list to cleanupJobs(), which frees the images, painters and renderers made here.
LayerRenderJobs OrvMapRendererJob::prepareJobs( QPainter *painter, bool clearOnDrawingThread )
{
  LayerRenderJobs jobs;
  mErrors.clear();

  if ( !mSettings.hasValidSettings() )
  {
    mErrors.append( Error( QString(), tr( "The map settings are not valid (an extent and an output size with an area are needed): nothing drawn." ) ) );
    return jobs;
  }

  // Must come before the lookups below: for a new view it empties the cache, and an image of the
  // old view would otherwise be reused.
  if ( mCache )
    mCache->init( mSettings.visibleExtent(), mSettings.scale() );
  mGeometryCaches.clear();
  // Renderers copy the layer's style when they are made and labels read it
  // while they are drawn: the overrides stay until cleanupJobs().
  applyStyleOverrides();

  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  const QStringList layerIds = mSettings.layers();
  // Runs backwards through the list: for the layers A, B, C the index goes 2, 1, 0 and the records
  // come out as C, B, A, with A drawn last and on top.
  for ( int i = layerIds.size() - 1; i >= 0; --i )
  {
    const QString &layerId = layerIds.at( i );
    OrvMapLayer *ml = registry->mapLayer( layerId );
    if ( !ml )
    {
      mErrors.append( Error( layerId, tr( "The layer is not in the layer registry." ) ) );
      continue;
    }
    if ( !ml->isValid() )
    {
      mErrors.append( Error( layerId, tr( "The layer is not valid: its data source cannot be read." ) ) );
      continue;
    }
    if ( ml->hasScaleBasedVisibility() && !ml->isInScaleRange( mSettings.scale() ) )
      continue;

    OrvRectangle r1 = mSettings.renderExtent(), r2;
    const OrvCoordinateTransform *ct = mSettings.layerTransform( ml );
    // Without a transformation the layer shares the map's coordinate system and the render extent
    // is used unchanged.
    if ( ct )
      reprojectToLayerExtent( ml, ct, r1, r2 );
    if ( !r1.isFinite() )
    {
      mErrors.append( Error( layerId, tr( "The map extent could not be transformed into the layer's coordinate system." ) ) );
      continue;
    }

    // Just the layers that were asked for and are vector layers get an entry;
    // updateLayerGeometryCaches() hands it over after the render.
    if ( mRequestedGeomCacheForLayers.contains( layerId ) && qobject_cast<OrvVectorLayer *>( ml ) )
      mGeometryCaches[layerId].setCachedGeometriesRect( mSettings.visibleExtent() );

    // The empty record is appended first and then filled in place, so from here on the layer has a
    // record even if no renderer can be made.
    jobs.append( LayerRenderJob() );
    LayerRenderJob &job = jobs.last();
    job.layer = ml;
    job.layerId = layerId;
    // Without the advanced effects flag the layer's own blend mode is ignored and it is simply
    // painted over what lies below.
    job.blendMode = mSettings.testFlag( OrvMapSettings::UseAdvancedEffects ) ? ml->blendMode() : QPainter::CompositionMode_SourceOver;
    job.renderingTime = -1;

    if ( mCache )
    {
      const QImage cached = mCache->cacheImage( layerId );
      if ( !cached.isNull() )
      {
        job.cached = true;
        // The record is finished here: it has no renderer and its context gets no painter, so
        // renderLayer() passes over it and the image is just composed. This QImage is freed in
        // cleanupJobs() like the others.
        job.img = new QImage( cached );
        continue;
      }
    }

    job.context = OrvRenderContext::fromMapSettings( mSettings );
    job.context.setCoordinateTransform( ct );
    job.context.setExtent( r1 );
    job.context.setFeatureFilterProvider( mFeatureFilterProvider );
    job.context.setLabelingEngine( mLabelingEngine );
    job.context.setScriptLane( mScriptLane );

    // With a cache each layer needs its own image, because its pixels could not be separated again
    // once drawn onto the shared painter.
    if ( !painter || mCache || needTemporaryImage( ml ) )
    {
      job.img = new QImage( OrvImageMemoryPool::image( mSettings.outputSize(), QImage::Format_ARGB32_Premultiplied ) );
      // QImage counts dots per metre and an inch is 0.0254 m: 96 dpi gives 96 / 0.0254 = 3779.5,
      // rounded to 3780.
      job.img->setDotsPerMeterX( qRound( mSettings.outputDpi() / 0.0254 ) );
      job.img->setDotsPerMeterY( qRound( mSettings.outputDpi() / 0.0254 ) );
      // Zero is fully transparent in this format, so the layers below show through wherever this
      // one draws nothing.
      if ( !clearOnDrawingThread )
        job.img->fill( 0 );
      // Belongs to the record from here on; cleanupJobs() recognises it by its device being the
      // record's image and deletes it.
      QPainter *own = new QPainter( job.img );
      own->setRenderHint( QPainter::Antialiasing, mSettings.testFlag( OrvMapSettings::Antialiasing ) );
      job.context.setPainter( own );
    }
    else
    {
      job.context.setPainter( painter );
    }

    // Made last, when the context already has its painter, extent, filter and transformation,
    // since the renderer is built from it.
    job.renderer = ml->createMapRenderer( job.context );
    // The record stays in the list without a renderer: renderLayer() skips it, and cleanupJobs()
    // frees its image without caching it.
    if ( !job.renderer )
      mErrors.append( Error( layerId, tr( "The layer gave no renderer: it is not drawn." ) ) );
  }
  return jobs;
}

bool OrvMapRendererJob::renderLayer( LayerRenderJob &job )
{
  const OrvScriptInterrupts::Watch watch( job.interrupts );
  // An interrupt noticed before this layer begins stops it as well.
  if ( job.interrupts.occurred() )
    job.context.setRenderingStopped( true );
  // Skipping is not a failure, hence true for a cached, stopped or renderer-less layer. The
  // rendering time then stays as prepareJobs() set it.
  if ( job.cached || !job.renderer || !job.context.painter() || job.context.renderingStopped() )
    return true;
  QElapsedTimer timer;
  timer.start();
  // No exception leaves a render thread: a renderer that throws has failed.
  bool ok = false;
  QString error;
  // If render() throws, ok is still false and the message goes to the renderer, where
  // cleanupJobs() finds it with the renderer's own errors.
  if ( !orvCatchAll( [&] { ok = job.renderer->render(); }, &error ) )
    job.renderer->appendError( tr( "Drawing the layer failed: %1" ).arg( error ) );
  // Being stopped does not count as failing: a render() that returns false after 40 ms gives 40 if
  // it was stopped, and RENDER_FAILED if not.
  job.renderingTime = ok || job.context.renderingStopped() ? static_cast<int>( timer.elapsed() ) : LayerRenderJob::RENDER_FAILED;
  return ok;
}

// Marks every record, also those not yet begun, which renderLayer() then skips. A renderer at work
// can notice the flag in its context or, if it offers a feedback object, the cancelled feedback.
// Nothing is waited for here.
void OrvMapRendererJob::stopLayers( LayerRenderJobs &jobs )
{
  for ( LayerRenderJob &job : jobs )
  {
    job.context.setRenderingStopped( true );
    if ( job.renderer )
    {
      if ( OrvFeedback *feedback = job.renderer->feedback() )
        feedback->cancel();
    }
  }
}

void OrvMapRendererJob::watchInterrupts( LayerRenderJobs &jobs )
{
  // Called on the interrupted thread while the layers draw: the layers are
  // asked to stop, as another thread may ask them.
  mInterrupts = OrvScriptInterrupts( [&jobs] { stopLayers( jobs ); } );
  // Each record gets the mark because renderLayer() is static and cannot reach the job's member.
  for ( LayerRenderJob &job : jobs )
    job.interrupts = mInterrupts;
}

// Call it once no thread is drawing any more, as it deletes what the threads use. An empty list is
// fine: errors are still collected and styles put back.
void OrvMapRendererJob::cleanupJobs( LayerRenderJobs &jobs )
{
  // Moved and then cleared, so that the next render of the same job does not report it again.
  if ( !mThreadError.isEmpty() )
  {
    mErrors.append( Error( QString(), mThreadError ) );
    mThreadError.clear();
  }
  if ( mInterrupts.occurred() )
  {
    mErrors.append( Error( QString(), tr( "The drawing was interrupted by the user (in a function of the script): the map is not drawn whole." ) ) );
    // A fresh mark replaces the used one, so the interrupt is reported for this render alone.
    mInterrupts = OrvScriptInterrupts();
  }
  mErrors.append( mThreadLayerErrors );
  mThreadLayerErrors.clear();
  for ( LayerRenderJob &job : jobs )
  {
    if ( job.img )
    {
      // A layer with an image of its own drew with its own painter.
      if ( !job.cached && job.context.painter() && job.context.painter()->device() == job.img )
      {
        QPainter *own = job.context.painter();
        own->end();
        delete own;
        job.context.setPainter( nullptr );
      }
      // Stores just images that were drawn whole: a time of -1 (not run) or -2 (failed) is
      // refused, and so is a stopped layer, whose partial image would otherwise be shown again for
      // the same view.
      if ( mCache && !job.cached && job.renderer && !job.context.renderingStopped() && job.renderingTime >= 0 )
        mCache->setCacheImage( job.layerId, *job.img );
      delete job.img;
      job.img = nullptr;
    }

    if ( job.renderer )
    {
      // Read whether or not the layer succeeded, so a renderer can report problems and still have
      // its image used.
      const QStringList errors = job.renderer->errors();
      for ( const QString &message : errors )
        mErrors.append( Error( job.renderer->layerID(), message ) );
      // The general message is a fallback for a renderer that failed without saying why.
      if ( errors.isEmpty() && job.renderingTime == LayerRenderJob::RENDER_FAILED )
        mErrors.append( Error( job.layerId, tr( "The layer's renderer failed: the layer is not drawn." ) ) );
      delete job.renderer;
      job.renderer = nullptr;
    }
  }
  jobs.clear();
  // Comes after the renderers are deleted, so that none of them lives on past the styles it was
  // made for.
  restoreStyleOverrides();
}

void OrvMapRendererJob::applyStyleOverrides()
{
  // Undoes what an earlier call left, so that overrides do not pile up when jobs are prepared
  // twice without a cleanup.
  restoreStyleOverrides();
  const QMap<QString, QString> overrides = mSettings.layerStyleOverrides();
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  for ( auto it = overrides.constBegin(); it != overrides.constEnd(); ++it )
  {
    OrvMapLayer *layer = registry->mapLayer( it.key() );
    // Just the layers that accepted the override are remembered, and restoring later touches no
    // others.
    if ( layer && layer->styleManager() && layer->styleManager()->setOverrideStyle( it.value() ) )
      mOverriddenLayers << layer;
  }
}

void OrvMapRendererJob::restoreStyleOverrides()
{
  for ( const QPointer<OrvMapLayer> &layer : qAsConst( mOverriddenLayers ) )
  {
    // The QPointer turns null when its layer is deleted during the render, and that layer is then
    // skipped.
    if ( layer && layer->styleManager() )
      layer->styleManager()->restoreOverrideStyle();
  }
  mOverriddenLayers.clear();
}

QImage OrvMapRendererJob::backgroundImage( const OrvMapSettings &settings )
{
  QImage image = OrvImageMemoryPool::image( settings.outputSize(), settings.outputImageFormat() );
  // A null image is handed on as it is; composeImage() checks for it and returns it too.
  if ( image.isNull() )
    return image;
  image.setDotsPerMeterX( qRound( settings.outputDpi() / 0.0254 ) );
  image.setDotsPerMeterY( qRound( settings.outputDpi() / 0.0254 ) );
  image.fill( settings.backgroundColor() );
  return image;
}

QImage OrvMapRendererJob::composeImage( const OrvMapSettings &settings, const LayerRenderJobs &jobs )
{
  return composeImage( settings, jobs, backgroundImage( settings ) );
}

QImage OrvMapRendererJob::composeImage( const OrvMapSettings &, const LayerRenderJobs &jobs, QImage image )
{
  if ( image.isNull() )
    return image;
  // The image is passed by value, so a caller's copy keeps its pixels: QImage detaches when it is
  // painted on.
  QPainter painter( &image );
  for ( const LayerRenderJob &job : jobs )
  {
    // Records without an image are passed over; what they drew, if anything, went straight to a
    // painter.
    if ( !job.img )
      continue;
    painter.setCompositionMode( job.blendMode );
    painter.drawImage( 0, 0, *job.img );
  }
  // Ended explicitly so that the painter has let go of the image before it is returned.
  painter.end();
  return image;
}

bool OrvMapRendererJob::needTemporaryImage( OrvMapLayer *layer )
{
  // A blend mode takes effect when the layer's image is composed, and a layer drawn straight onto
  // the painter has no such step; plain painting over needs none.
  return layer && mSettings.testFlag( OrvMapSettings::UseAdvancedEffects )
         && layer->blendMode() != QPainter::CompositionMode_SourceOver;
}

bool OrvMapRendererJob::reprojectToLayerExtent( const OrvMapLayer *layer, const OrvCoordinateTransform *ct, OrvRectangle &extent, OrvRectangle &r2 )
{
  Q_UNUSED( layer );
  r2 = OrvRectangle();
  if ( !ct )
    return false;
  try
  {
    // Rewrites the caller's rectangle: it goes in with map coordinates and comes out as the
    // bounding box in the layer's coordinates.
    extent = ct->transformBoundingBox( extent, OrvCoordinateTransform::ReverseTransform );
  }
  catch ( const std::exception & )
  {
    // Part of the map lies outside the layer CRS's domain: draw all there is.
    extent = OrvRectangle( -DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX );
  }
  return false;
}

void OrvMapRendererJob::updateLayerGeometryCaches()
{
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  for ( auto it = mGeometryCaches.constBegin(); it != mGeometryCaches.constEnd(); ++it )
  {
    // The layer is looked up again by id, since it may have left the registry while the map was
    // drawn; its geometries are then dropped.
    if ( OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( registry->mapLayer( it.key() ) ) )
      *vl->cache() = it.value();
  }
  // Emptied so that a second call does not overwrite the layers' caches with the same old
  // geometries.
  mGeometryCaches.clear();
}
