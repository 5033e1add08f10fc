/*
 * Saves what a layer had before the first change of a kind and writes it back in the destructor.
 * Selection and opacity are saved before they are set; a subset string or style is recorded only
 * once the layer has taken it. Layers are held as plain pointers, so they must outlive the keeper.
 */
#include "server/orvlayerstatekeeper.h"

#include "layers/orvmaplayerstylemanager.h"
#include "raster/orvrasterlayer.h"
#include "raster/orvrasterrenderer.h"
#include "vector/orvvectorlayer.h"

OrvLayerStateKeeper::~OrvLayerStateKeeper()
{
  for ( OrvMapLayer *layer : qAsConst( mStyled ) )
    layer->styleManager()->restoreOverrideStyle();
  for ( auto it = mSelections.constBegin(); it != mSelections.constEnd(); ++it )
    it.key()->setSelectedFeatures( it.value() );
  for ( auto it = mTransparencies.constBegin(); it != mTransparencies.constEnd(); ++it )
    it.key()->setLayerTransparency( it.value() );
  for ( auto it = mOpacities.constBegin(); it != mOpacities.constEnd(); ++it )
  {
    if ( OrvRasterLayer *raster = qobject_cast<OrvRasterLayer *>( it.key() ) )
    {
      if ( raster->renderer() )
        raster->renderer()->setOpacity( it.value() );
    }
  }
  for ( auto it = mSubsets.constBegin(); it != mSubsets.constEnd(); ++it )
    it.key()->setSubsetString( it.value() );
}

void OrvLayerStateKeeper::setStyle( OrvMapLayer *layer, const QString &xmlStyle )
{
  if ( layer->styleManager()->setOverrideStyle( xmlStyle ) )
    mStyled << layer;
}

void OrvLayerStateKeeper::setSelection( OrvVectorLayer *layer, const OrvFeatureIds &ids )
{
  if ( !mSelections.contains( layer ) )
    mSelections.insert( layer, layer->selectedFeaturesIds() );
  layer->setSelectedFeatures( ids );
}

void OrvLayerStateKeeper::setOpacity( OrvMapLayer *layer, int opacity )
{
  opacity = qBound( 0, opacity, 255 );
  if ( OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer ) )
  {
    if ( !mTransparencies.contains( vector ) )
      mTransparencies.insert( vector, vector->layerTransparency() );
    // Vector layers count transparency in percent, the other way round: 255 gives 0, 0 gives 100,
    // and 128 gives 49.8, rounded to 50.
    vector->setLayerTransparency( qRound( 100.0 - opacity * 100.0 / 255.0 ) );
  }
  else if ( OrvRasterLayer *raster = qobject_cast<OrvRasterLayer *>( layer ) )
  {
    if ( !raster->renderer() )
      return;
    if ( !mOpacities.contains( raster ) )
      mOpacities.insert( raster, raster->renderer()->opacity() );
    raster->renderer()->setOpacity( opacity / 255.0 );
  }
}

bool OrvLayerStateKeeper::addSubset( OrvVectorLayer *layer, const QString &subset )
{
  const QString old = layer->subsetString();
  const QString combined = joinedSubsets( old, subset );
  if ( !layer->setSubsetString( combined ) )
    return false;
  // On a second call old already holds the first subset, so only the first one is kept for the
  // destructor.
  if ( !mSubsets.contains( layer ) )
    mSubsets.insert( layer, old );
  return true;
}

bool OrvLayerStateKeeper::narrowOnce( OrvVectorLayer *layer, const QString &subset )
{
  if ( mNarrowed.contains( layer ) )
    return true;
  if ( !addSubset( layer, subset ) )
    return false;
  // Marked only after success, so a refused subset is tried again, while a layer reached through
  // several joins is not narrowed twice.
  mNarrowed.insert( layer );
  return true;
}

QString OrvLayerStateKeeper::joinedSubsets( const QString &first, const QString &second )
{
  if ( first.isEmpty() )
    return second;
  if ( second.isEmpty() )
    return first;
  // Both go in through one arg() call: chained calls would replace a "%2" inside the first
  // condition, as in LIKE '%2'.
  return QStringLiteral( "(%1\n) AND (%2\n)" ).arg( first, second );
}
