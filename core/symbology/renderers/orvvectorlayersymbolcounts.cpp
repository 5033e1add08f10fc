// The vector layer's per-symbol feature counts, taken with its renderer.
#include "vector/orvvectorlayer.h"

#include <QImage>
#include <QPainter>

#include "expressions/orvexpressioncontext.h"
#include "symbology/renderers/orvfeaturerendererv2.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbolv2.h"

long OrvVectorLayer::featureCount( OrvSymbolV2 *symbol )
{
  if ( !mSymbolFeatureCounted )
    return -1;
  return mSymbolFeatureCountMap.value( symbol, 0 );
}

void OrvVectorLayer::invalidateSymbolCountedFlag()
{
  mSymbolFeatureCounted = false;
}

bool OrvVectorLayer::countSymbolFeatures( bool showProgress )
{
  // The library has no dialog to show progress in.
  Q_UNUSED( showProgress )
  if ( mSymbolFeatureCounted )
    return true;
  mSymbolFeatureCountMap.clear();
  if ( !mRenderer || !dataProvider() )
    return false;

  // Symbols prepare with a painter at hand, as they do for drawing.
  QImage scratch( 1, 1, QImage::Format_ARGB32_Premultiplied );
  QPainter painter( &scratch );
  OrvRenderContext context;
  context.setPainter( &painter );
  context.expressionContext().setFields( fields() );

  mRenderer->startRender( context, fields() );
  const OrvSymbolV2List symbols = mRenderer->symbols( context );
  for ( OrvSymbolV2 *symbol : symbols )
    mSymbolFeatureCountMap.insert( symbol, 0 );

  // Every attribute and the geometry: symbol expressions may use any of them.
  OrvFeatureIterator it = getFeatures( OrvFeatureRequest() );
  OrvFeature feature;
  while ( it.nextFeature( feature ) )
  {
    context.expressionContext().setFeature( feature );
    const OrvSymbolV2List used = mRenderer->originalSymbolsForFeature( feature, context );
    for ( OrvSymbolV2 *symbol : used )
      mSymbolFeatureCountMap[symbol] += 1;
  }
  mRenderer->stopRender( context );
  if ( !it.readError().isEmpty() )
  {
    // Counts of part of the features would pass for the layer's.
    mSymbolFeatureCountMap.clear();
    return false;
  }
  mSymbolFeatureCounted = true;
  return true;
}
