/*
 * Runs a labeling pass over the layers of a map and holds the process-wide hooks for the default
 * engine. labelMap() takes the engine from init() to exit(): each layer that passes the checks is
 * prepared, its features are fetched and registered one by one, and a single drawLabeling()
 * follows. The two hooks are shared atomics, set by setDefaultEngineFactory() and read by
 * defaultEngineLabels() and createDefaultEngine().
 */
#include "rendering/orvlabelingengineinterface.h"

#include <QAtomicPointer>

#include "runtime/orvcatchall.h"
#include "crs/orvcoordinatetransform.h"
#include "rendering/orvfeaturefilterprovider.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "layers/orvmaplayerregistry.h"
#include "rendering/orvmapsettings.h"
#include "rendering/orvrendercontext.h"
#include "vector/orvvectorlayer.h"

namespace
{
  QAtomicPointer<void> sFactory;
  QAtomicPointer<void> sUsesLayer;
}

void OrvLabelingEngineInterface::setDefaultEngineFactory( Factory factory, UsesLayer usesLayer )
{
  // The release stores pair with the acquire loads in the readers, so the hooks can be set and
  // read in different threads without a lock.
  sUsesLayer.storeRelease( reinterpret_cast<void *>( usesLayer ) );
  sFactory.storeRelease( reinterpret_cast<void *>( factory ) );
}

bool OrvLabelingEngineInterface::defaultEngineLabels( const OrvMapSettings &settings )
{
  UsesLayer uses = reinterpret_cast<UsesLayer>( sUsesLayer.loadAcquire() );
  if ( !uses )
    return true;
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  for ( const QString &layerId : settings.layers() )
  {
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( registry->mapLayer( layerId ) );
    // The same validity and scale checks as in labelMap(), so layers it would skip do not count;
    // one layer that passes is enough.
    if ( vl && vl->isValid() && ( !vl->hasScaleBasedVisibility() || vl->isInScaleRange( settings.scale() ) ) && uses( vl ) )
      return true;
  }
  return false;
}

OrvLabelingEngineInterface *OrvLabelingEngineInterface::createDefaultEngine()
{
  Factory f = reinterpret_cast<Factory>( sFactory.loadAcquire() );
  return f ? f() : nullptr;
}

int OrvLabelingEngineInterface::labelMap( OrvLabelingEngineInterface *engine, const OrvMapSettings &settings, QPainter *painter,
                                          const OrvRenderContext *stop, const OrvFeatureFilterProvider *filter, QString *firstFailure,
                                          QMap<QString, QString> *layerProblems )
{
  // Returns before init(), so an engine turned away here needs no exit().
  if ( !engine || !painter || !painter->isActive() || !settings.hasValidSettings() )
    return 0;
  engine->init( settings );
  int failed = 0;

  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  const QStringList layerIds = settings.layers();
  // The first layer of the list is on top: its labels are registered first
  // so that they win equal-priority conflicts.
  for ( const QString &layerId : layerIds )
  {
    if ( stop && stop->renderingStopped() )
      break;
    OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( registry->mapLayer( layerId ) );
    if ( !vl || !vl->isValid() )
      continue;
    if ( vl->hasScaleBasedVisibility() && !vl->isInScaleRange( settings.scale() ) )
      continue;
    if ( !engine->willUseLayer( vl ) )
      continue;

    // Each layer gets its own context, as transform and extent differ between layers.
    OrvRenderContext context = OrvRenderContext::fromMapSettings( settings );
    context.setPainter( painter );
    context.setLabelingEngine( engine );
    context.setFeatureFilterProvider( filter );
    const OrvCoordinateTransform *ct = settings.layerTransform( vl );
    context.setCoordinateTransform( ct );
    OrvRectangle extent = settings.renderExtent();
    if ( ct )
    {
      try
      {
        // The map extent goes back into the layer's coordinates, because the feature request is
        // filtered in those.
        extent = ct->transformBoundingBox( extent, OrvCoordinateTransform::ReverseTransform );
      }
      catch ( const std::exception & )
      {
        extent = OrvRectangle();
      }
    }
    context.setExtent( extent );

    QStringList labelAttrs, diagramAttrs;
    const bool labels = engine->prepareLayer( vl, labelAttrs, context ) != 0;
    const bool diagrams = engine->prepareDiagramLayer( vl, diagramAttrs, context ) != 0;
    if ( !labels && !diagrams )
      continue;

    QStringList attrs = labelAttrs;
    // Labels and diagrams share one fetch, so their attributes are merged without repeats: a, b
    // and b, c give a, b, c.
    for ( const QString &a : diagramAttrs )
      if ( !attrs.contains( a ) )
        attrs.append( a );

    OrvFeatureRequest request;
    // An extent that is empty or not finite sets no rectangle, so the request is not limited by
    // area.
    if ( !extent.isEmpty() && extent.isFinite() )
      request.setFilterRect( extent );
    // A "*" in the list asks for every attribute, so no subset is set.
    if ( !attrs.contains( QStringLiteral( "*" ) ) )
      request.setSubsetOfAttributes( attrs, vl->fields() );
    // Attributes the filter withholds read as NULL to labels and diagrams.
    QList<QPair<int, QVariant>> withheld;
    if ( filter )
    {
      // Runs after the rectangle and subset are set, so the filter receives the request with both
      // in place.
      filter->filterFeatures( vl, request );
      withheld = filter->withheldFields( vl );
    }
    OrvFeatureIterator it = vl->getFeatures( request );
    OrvFeature f;
    int n = 0;
    while ( it.nextFeature( f ) )
    {
      // The stop flag is looked at once per 1024 features: the low ten bits of n are zero at 1024,
      // 2048 and so on.
      if ( stop && ( ++n & 1023 ) == 0 && stop->renderingStopped() )
        break;
      // Must come before the feature reaches the expression context and the engine, or both would
      // see the withheld values.
      for ( const QPair<int, QVariant> &w : qAsConst( withheld ) )
        f.setAttribute( w.first, w.second );
      context.expressionContext().setFeature( f );
      QString reason;
      // An exception ends the work on this feature only; if registering its label throws, its
      // diagram is not registered either.
      const bool ok = orvCatchAll( [&] {
        if ( labels )
          engine->registerFeature( layerId, f, context );
        if ( diagrams )
          engine->registerDiagramFeature( layerId, f, context );
      }, &reason );
      // The count rises only on failure, and the reason is stored only when it was still 0, so
      // later failures keep the first message.
      if ( !ok && failed++ == 0 && firstFailure )
        *firstFailure = reason;
    }
  }

  if ( !stop || !stop->renderingStopped() )
  {
    OrvRenderContext context = OrvRenderContext::fromMapSettings( settings );
    context.setPainter( painter );
    context.setLabelingEngine( engine );
    engine->drawLabeling( context );
  }
  // Taken before exit(), and even when the caller passes no map for them, so the engine hands its
  // messages over in each pass.
  const QMap<QString, QString> problems = engine->takeLayerProblems();
  if ( layerProblems )
    *layerProblems = problems;
  engine->exit();
  return failed;
}
