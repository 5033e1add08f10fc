#include "symbology/renderers/orvvectorlayerrenderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QVector>
#include <memory>
#include <typeinfo>

#include "runtime/orvborrowedresults.h"
#include "runtime/orvcpucount.h"
#include "runtime/orvscriptcalls.h"
#include "providers/orvfeatureiterator.h"
#include "runtime/orvcatchall.h"
#include "types/orvfeedback.h"
#include "rendering/orvfeaturefilterprovider.h"
#include "symbology/renderers/orvcategorizedsymbolrendererv2.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "symbology/renderers/orvgraduatedsymbolrendererv2.h"
#include "symbology/renderers/orvkinddefaultrenderer.h"
#include "providers/orvfeaturerequest.h"
#include "rendering/orvpainteffect.h"
#include "rendering/orvpainteffectregistry.h"
#include "providers/orvprefetchfeatureiterator.h"
#include "rendering/orvrendercontext.h"
#include "symbology/renderers/orvrulebasedrendererv2.h"
#include "symbology/renderers/orvsinglesymbolrendererv2.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerfeatureiterator.h"
#include "vector/orvvectorlayerfactories.h"

OrvVectorLayerRenderer::OrvVectorLayerRenderer( OrvVectorLayer *layer, OrvRenderContext &context )
  : OrvMapLayerRenderer( layer->id() )
  , mContext( context )
  , mFeedback( new OrvFeedback )
  , mLayer( layer )
  , mFields( layer->fields() )
  , mSelectedFeatureIds( layer->selectedFeaturesIds() )
  , mGeometryType( layer->geometryType() )
  , mLayerTransparency( layer->layerTransparency() )
  , mFeatureBlendMode( layer->featureBlendMode() )
{
  if ( OrvFeatureRendererV2 *renderer = layer->rendererV2() )
  {
    // A copy, so that the layer's renderer may change while this one draws.
    mRendererCopy.reset( renderer->clone() );
    mRenderer = mRendererCopy.get();
    if ( !mRenderer )
      mErrors << QStringLiteral( "The layer's renderer could not be copied: nothing is drawn." );
  }
  else if ( mGeometryType == Orvo::UnknownGeometry )
  {
    // A layer of no single kind: each feature as its own kind draws by default.
    mRendererCopy.reset( new OrvKindDefaultRenderer );
    mRenderer = mRendererCopy.get();
  }
  else
    mErrors << QStringLiteral( "No renderer for drawing." );
  // The job stops the drawing through the feedback: the context is this renderer's own copy.
  QObject::connect( mFeedback.get(), &OrvFeedback::cancelled, [this] { mContext.setRenderingStopped( true ); } );
  mDrawVertexMarkers = layer->isEditable() && context.drawEditingInformation();
  // The layer's simplification applies only where the map and the layer allow it.
  OrvVectorSimplifyMethod simplify = layer->simplifyMethod();
  if ( !layer->simplifyDrawingCanbeApplied( mContext, OrvVectorSimplifyMethod::GeometrySimplification ) )
    simplify.setSimplifyHints( OrvVectorSimplifyMethod::NoSimplification );
  mContext.setVectorSimplifyMethod( simplify );
  if ( context.featureFilterProvider() )
    mFilterProvider.reset( context.featureFilterProvider()->clone() );
  if ( layer->dataProvider() )
  {
    mSource.reset( new OrvVectorLayerFeatureSource( layer ) );
    mProviderExtent = layer->dataProvider()->extent();
  }
}

OrvVectorLayerRenderer::~OrvVectorLayerRenderer() = default;

OrvFeedback *OrvVectorLayerRenderer::feedback() const
{
  return mFeedback.get();
}

bool OrvVectorLayerRenderer::render()
{
  if ( !mRenderer || !mSource )
    return false;
  QPainter *const painter = mContext.painter();
  if ( !painter )
  {
    mErrors << QStringLiteral( "No painter to draw with." );
    return false;
  }
  // A layer of no single kind draws each feature as its own.
  if ( mGeometryType == Orvo::NoGeometry )
    return true;

  painter->save();
  if ( mLayerTransparency > 0 )
    painter->setOpacity( 1.0 - qBound( 0, mLayerTransparency, 100 ) / 100.0 );
  if ( mFeatureBlendMode != QPainter::CompositionMode_SourceOver )
    painter->setCompositionMode( mFeatureBlendMode );

  // A renderer that asks for raster output draws into an image of the map,
  // which then goes onto a vector device as one picture.
  std::unique_ptr<QImage> raster;
  std::unique_ptr<QPainter> rasterPainter;
  if ( mRenderer->forceRasterRender() && painter->device() && painter->device()->devType() != QInternal::Image
       && painter->device()->devType() != QInternal::Pixmap )
  {
    const OrvMapToPixel &m2p = mContext.mapToPixel();
    const QSize size( m2p.mapWidth(), m2p.mapHeight() );
    if ( size.width() > 0 && size.height() > 0 && static_cast<double>( size.width() ) * size.height() <= 1e8 )
    {
      raster.reset( new QImage( size, QImage::Format_ARGB32_Premultiplied ) );
      if ( raster->isNull() )
        raster.reset();
    }
    if ( raster )
    {
      raster->fill( 0 );
      rasterPainter.reset( new QPainter( raster.get() ) );
      rasterPainter->setRenderHints( painter->renderHints() );
      mContext.setPainter( rasterPainter.get() );
    }
  }

  mRenderer->startRender( mContext, mFields );

  OrvRectangle requestExtent = mContext.extent();
  mRenderer->modifyRequestExtent( requestExtent, mContext );

  OrvFeatureRequest request;
  // A view that holds every feature the provider has asks for all of them:
  // no spatial filter (or index) to go through. Features a stale extent
  // leaves out, or edits added, are still drawn; the painter clips them.
  // A context without an extent draws everything too.
  const bool everything = ( !mProviderExtent.isEmpty() && requestExtent.contains( mProviderExtent ) ) || requestExtent.isNull();
  if ( !everything )
    request.setFilterRect( requestExtent );
  const QStringList attributes = mRenderer->usedAttributes();
  QStringList known;
  for ( const QString &name : attributes )
  {
    if ( mFields.indexFromName( name ) >= 0 )
      known << name;
  }
  request.setSubsetOfAttributes( known, mFields );
  const OrvExpression rendererFilter = mRenderer->requestFilter( mFields );
  if ( rendererFilter.rootNode() || rendererFilter.hasParserError() )
  {
    OrvExpressionContext expressionContext = mContext.expressionContext();
    expressionContext.setFields( mFields );
    request.combineFilterExpression( rendererFilter );
    request.setExpressionContext( expressionContext );
    // The filter may name attributes the symbols do not use.
    request.setFlags( request.flags() & ~OrvFeatureRequest::SubsetOfAttributes );
  }
  if ( mRenderer->orderByEnabled() && !mRenderer->orderBy().isEmpty() )
    request.setOrderBy( mRenderer->orderBy() );
  if ( mFilterProvider && mLayer )
    mFilterProvider->filterFeatures( mLayer, request );

  // With a core to spare, features are read a few batches ahead on a thread
  // of their own while this one draws.
  OrvFeatureIterator fit = OrvCpuCount::available() > 1 ? OrvFeatureIterator( new OrvPrefetchFeatureIterator( mSource.get(), request ) )
                                                           : mSource->getFeatures( request );
  // The renderer's paint effect takes the whole layer's drawing at once.
  OrvPaintEffect *effect = mRenderer->paintEffect();
  const bool throughEffect = effect && effect->enabled();
  if ( throughEffect )
    effect->begin( mContext );
  // The library's own symbol renderers draw only through symbol layers,
  // which set what they use: pens and brushes may stay on the painter from
  // one feature to the next.
  const std::type_info &kind = typeid( *mRenderer );
  mContext.deferredPainterState().setEnabled( kind == typeid( OrvSingleSymbolRendererV2 ) || kind == typeid( OrvCategorizedSymbolRendererV2 )
                                              || kind == typeid( OrvGraduatedSymbolRendererV2 ) || kind == typeid( OrvRuleBasedRendererV2 )
                                              || kind == typeid( OrvKindDefaultRenderer ) );
  // A feature that cannot be drawn is left out (drawFeatures() counts it);
  // what reaches here failed while reading, and ends the layer's features.
  QString readError;
  bool readFailed = !orvCatchAll( [&] {
    if ( mRenderer->usingSymbolLevels() && ( mRenderer->capabilities() & OrvFeatureRendererV2::SymbolLevels ) )
      drawFeaturesInLevels( fit );
    else
      drawFeatures( fit );
  }, &readError );
  // A source that failed ends its features as one that ran out, but says so.
  if ( !readFailed && !fit.readError().isEmpty() )
  {
    readFailed = true;
    readError = fit.readError();
  }
  if ( readFailed )
    mErrors << QStringLiteral( "Reading the layer's features failed (%1): the features read before were drawn." ).arg( readError );
  mContext.deferredPainterState().setEnabled( false );

  // Some renderers draw what they gathered only here: the effect takes that too.
  mRenderer->stopRender( mContext );
  if ( throughEffect )
    effect->end( mContext );
  if ( rasterPainter )
  {
    rasterPainter->end();
    mContext.setPainter( painter );
    painter->drawImage( QPointF( 0, 0 ), *raster );
  }
  painter->restore();
  if ( !mFailedFeatures.isEmpty() )
    mErrors << QStringLiteral( "%1 feature(s) could not be drawn and were left out (%2)." ).arg( mFailedFeatures.size() ).arg( mFirstFailure );
  mErrors << mContext.drawingErrors();
  return !readFailed && !mContext.renderingStopped();
}

void OrvVectorLayerRenderer::featureFailed( OrvFeatureId id, const QString &reason )
{
  if ( mFailedFeatures.isEmpty() )
    mFirstFailure = reason;
  mFailedFeatures.insert( id );
}

namespace
{
  // Features read, then drawn, at a time. Once a batch has called a script
  // (a renderer, symbol layer or expression function written in Python),
  // the next one holds the script runtime's lock while it draws, rather
  // than take it at each call in turn with the layers drawn beside. A batch
  // that held it and took long per call (wide antialiased lines: the
  // drawing costs more than passing the lock) lets the next ones take it
  // call by call, which keeps their drawing beside the others'; one batch
  // in eight tries holding it again. In a job that draws layers side by
  // side, a layer holds it in the job's script lane, and stays there while
  // its held batches are quick per call: the other layers that call a
  // script cheaply wait their turn, since on several threads they would
  // pass the lock to and fro and draw no sooner than one after another.
  // The first try waits for the lane; later ones take it only when it is
  // free, and wait for it once they prove quick.
  const int sDrawBatch = 128;
  const int sFirstBatch = 8;
  const qint64 sHeldPerCallNs = 100000;
}

void OrvVectorLayerRenderer::drawFeatures( OrvFeatureIterator &fit )
{
  // The batch's features stay from one batch to the next: each feature read
  // changes places with the one drawn in its place before, so the reading
  // fills a feature of its own, not one the batch shares.
  QVector<OrvFeature> batch( sDrawBatch );
  OrvFeature feature;
  bool hold = false;
  int unheld = 0;
  bool more = true;
  OrvScriptCalls::Seat lane( mContext.scriptLane() );
  // A few features first tell whether the layer calls a script at all.
  int batchSize = lane.lane() ? sFirstBatch : sDrawBatch;
  while ( more && !mContext.renderingStopped() )
  {
    int count = 0;
    while ( count < batchSize && ( more = fit.nextFeature( feature ) ) )
    {
      if ( feature.constGeometry() )
        batch[count++].swap( feature );
    }
    const quint64 calls = OrvScriptCalls::count();
    QElapsedTimer timer;
    {
      std::unique_ptr<OrvScriptCalls::Batch> held( hold ? new OrvScriptCalls::Batch : nullptr );
      // The time per call leaves out the wait for the runtime's lock.
      timer.start();
      for ( int i = 0; i < count; ++i )
      {
        OrvFeature &f = batch[i];
        if ( mContext.renderingStopped() )
          break;
        mContext.expressionContext().setFeature( f );
        const bool selected = mContext.showSelection() && mSelectedFeatureIds.contains( f.id() );
        QString reason;
        if ( !orvCatchAll( [&] { mRenderer->renderFeature( f, mContext, -1, selected, mDrawVertexMarkers ); }, &reason ) )
          featureFailed( f.id(), reason );
      }
    }
    const qint64 made = static_cast<qint64>( OrvScriptCalls::count() - calls );
    const bool held = hold;
    if ( made == 0 )
      hold = false;
    else if ( hold )
      hold = timer.nsecsElapsed() < made * sHeldPerCallNs;
    else
      hold = ++unheld % 8 == 1;
    if ( !hold )
      lane.leave();
    else if ( held || unheld == 1 )
      lane.take();
    else
      lane.tryTake();
    batchSize = sDrawBatch;
  }
}

void OrvVectorLayerRenderer::drawFeaturesInLevels( OrvFeatureIterator &fit )
{
  // The symbols of every feature are held until all are drawn: those a
  // script hands out without keeping them must live as long.
  OrvBorrowedResults heldSymbols;
  // Each symbol's features, then every symbol layer pass in order.
  QHash<OrvSymbolV2 *, QList<OrvFeature>> features;
  QList<OrvSymbolV2 *> order;
  OrvFeature feature;
  // Once the features call a script, the rest of the layer is drawn in the job's script lane.
  OrvScriptCalls::Seat lane( mContext.scriptLane() );
  const quint64 callsBefore = OrvScriptCalls::count();
  int gathered = 0;
  while ( fit.nextFeature( feature ) )
  {
    if ( mContext.renderingStopped() )
      return;
    if ( ++gathered % sDrawBatch == 0 && OrvScriptCalls::count() != callsBefore )
      lane.take();
    if ( !feature.constGeometry() )
      continue;
    mContext.expressionContext().setFeature( feature );
    OrvSymbolV2List symbols;
    QString reason;
    if ( !orvCatchAll( [&] { symbols = mRenderer->symbolsForFeature( feature, mContext ); }, &reason ) )
    {
      featureFailed( feature.id(), reason );
      continue;
    }
    for ( OrvSymbolV2 *symbol : symbols )
    {
      if ( !symbol )
        continue;
      if ( !features.contains( symbol ) )
        order << symbol;
      features[symbol].append( feature );
    }
  }

  if ( OrvScriptCalls::count() != callsBefore )
    lane.take();
  QMap<int, QList<QPair<OrvSymbolV2 *, int>>> levels;
  for ( OrvSymbolV2 *symbol : order )
  {
    for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
      levels[symbol->symbolLayer( i )->renderingPass()].append( qMakePair( symbol, i ) );
  }
  for ( auto level = levels.constBegin(); level != levels.constEnd(); ++level )
  {
    for ( const auto &item : level.value() )
    {
      for ( OrvFeature &f : features[item.first] )
      {
        if ( mContext.renderingStopped() )
          return;
        mContext.expressionContext().setFeature( f );
        const bool selected = mContext.showSelection() && mSelectedFeatureIds.contains( f.id() );
        QString reason;
        if ( !orvCatchAll( [&] { item.first->renderFeature( f, mContext, item.second, selected, mDrawVertexMarkers ); }, &reason ) )
          featureFailed( f.id(), reason );
      }
    }
  }
}

namespace
{
  // What vector layers, which sit below the renderers, ask of them.
  class LayerRendererFactory : public OrvVectorLayerRendererFactory
  {
    public:
      void deleteRenderer( OrvFeatureRendererV2 *renderer ) override
      {
        delete renderer;
      }

      OrvFeatureRendererV2 *defaultRenderer( Orvo::GeometryType geometryType ) override
      {
        return OrvFeatureRendererV2::defaultRenderer( geometryType );
      }

      QDomElement saveRenderer( OrvFeatureRendererV2 *renderer, QDomDocument &doc ) override
      {
        return renderer ? renderer->save( doc ) : QDomElement();
      }

      OrvFeatureRendererV2 *loadRenderer( const QDomElement &symbologyElement, QString &errorMessage ) override
      {
        QDomElement rendererElement = symbologyElement.firstChildElement( QStringLiteral( "renderer-v2" ) );
        if ( rendererElement.isNull() )
        {
          errorMessage = QStringLiteral( "No renderer-v2 element" );
          return nullptr;
        }
        OrvFeatureRendererV2 *r = OrvFeatureRendererV2::load( rendererElement );
        if ( !r )
          errorMessage = QStringLiteral( "The renderer of type \"%1\" could not be read" ).arg( rendererElement.attribute( QStringLiteral( "type" ) ) );
        return r;
      }

      QDomElement writeSld( const OrvFeatureRendererV2 *renderer, QDomDocument &doc, const OrvVectorLayer &layer, const OrvStringMap &props ) override
      {
        if ( props.isEmpty() )
          return renderer->writeSld( doc, layer );
        QDomElement namedLayer = doc.createElement( QStringLiteral( "NamedLayer" ) );
        QDomElement name = doc.createElement( QStringLiteral( "se:Name" ) );
        name.appendChild( doc.createTextNode( layer.name() ) );
        namedLayer.appendChild( name );
        namedLayer.appendChild( renderer->writeSld( doc, layer.name(), props ) );
        return namedLayer;
      }

      OrvFeatureRendererV2 *loadSld( const QDomNode &namedLayer, Orvo::GeometryType geometryType, QString &errorMessage ) override
      {
        return OrvFeatureRendererV2::loadSld( namedLayer, geometryType, errorMessage );
      }

      OrvMapLayerRenderer *createMapRenderer( OrvVectorLayer *layer, OrvRenderContext &context ) override
      {
        return new OrvVectorLayerRenderer( layer, context );
      }
  };
}

void OrvVectorLayerRenderer::registerLayerFactory()
{
  static LayerRendererFactory factory;
  OrvVectorLayerRendererFactory::registerFactory( &factory );
}
