/*
 * Keeps a map from layer id to layer, a set of the layers to delete on removal, and signals that
 * tell listeners about each change. Additions go through addMapLayers(), and removals by id or
 * pointer end in the list overload of removeMapLayers(). A layer deleted elsewhere arrives in
 * layerDestroyed() through its destroyed() signal instead. Legend additions that nobody hears are
 * remembered as guarded pointers until announceUnheardLegendLayers() is called.
 */
#include "layers/orvmaplayerregistry.h"

#include <QCoreApplication>
#include <QMetaMethod>

#include <algorithm>

#include "layers/orvmaplayer.h"

OrvMapLayerRegistry *OrvMapLayerRegistry::instance()
{
  // Never deleted: layers written in Python must not outlive the
  // interpreter's shutdown in a static destructor.
  static OrvMapLayerRegistry *sInstance = new OrvMapLayerRegistry();
  return sInstance;
}

OrvMapLayerRegistry::OrvMapLayerRegistry( QObject *parent )
  : QObject( parent )
{
}

OrvMapLayerRegistry::~OrvMapLayerRegistry()
{
  removeAllMapLayers();
}

OrvMapLayer *OrvMapLayerRegistry::mapLayer( const QString &theLayerId ) const
{
  // An unknown id gives null, the default value of a pointer in QMap.
  return mMapLayers.value( theLayerId );
}

QList<OrvMapLayer *> OrvMapLayerRegistry::mapLayersByName( const QString &layerName ) const
{
  QList<OrvMapLayer *> layers;
  // Names need not be unique, so all matches are collected; they come out in id order, the order
  // of the map.
  for ( OrvMapLayer *layer : mMapLayers )
  {
    if ( layer->name() == layerName )
      layers << layer;
  }
  return layers;
}

QList<OrvMapLayer *> OrvMapLayerRegistry::addMapLayers( const QList<OrvMapLayer *> &theMapLayers, bool addToLegend, bool takeOwnership )
{
  QList<OrvMapLayer *> added;
  for ( OrvMapLayer *layer : theMapLayers )
  {
    // The check on the list of added layers skips a pointer given twice in one call.
    if ( !layer || !layer->isValid() || added.contains( layer ) )
      continue;
    if ( mMapLayers.contains( layer->id() ) )
      continue;
    // The layer is in the map before any signal goes out, so a slot can already find it by id.
    mMapLayers.insert( layer->id(), layer );
    if ( takeOwnership )
      mOwnedLayers.insert( layer );
    // Owned layers are watched too, since other code can still delete them. The unique connection
    // keeps a layer from being reported twice.
    connect( layer, &QObject::destroyed, this, &OrvMapLayerRegistry::layerDestroyed, Qt::UniqueConnection );
    added << layer;
    emit layerWasAdded( layer );
  }
  if ( !added.isEmpty() )
  {
    emit layersAdded( added );
    if ( addToLegend )
    {
      // With no listener the signal below would reach nobody, so the layers are noted for a later
      // announcement.
      if ( !isSignalConnected( QMetaMethod::fromSignal( &OrvMapLayerRegistry::legendLayersAdded ) ) )
      {
        // Layers gone meanwhile leave the list once it outgrows the registry.
        if ( mUnheardLegendLayers.size() > 2 * mMapLayers.size() + 16 )
        {
          // An entry stays if its layer is alive and still registered under its id. With 10
          // registered layers the list may hold 2 * 10 + 16 = 36 entries, and the sweep starts at
          // 37.
          mUnheardLegendLayers.erase( std::remove_if( mUnheardLegendLayers.begin(), mUnheardLegendLayers.end(),
                                                      [this]( const QPointer<OrvMapLayer> &l ) { return !l || mMapLayers.value( l->id() ) != l; } ),
                                      mUnheardLegendLayers.end() );
        }
        for ( OrvMapLayer *layer : qAsConst( added ) )
          mUnheardLegendLayers << layer;
      }
      emit legendLayersAdded( added );
    }
  }
  return added;
}

OrvMapLayer *OrvMapLayerRegistry::addMapLayer( OrvMapLayer *theMapLayer, bool addToLegend, bool takeOwnership )
{
  const QList<OrvMapLayer *> added = addMapLayers( QList<OrvMapLayer *>() << theMapLayer, addToLegend, takeOwnership );
  return added.isEmpty() ? nullptr : added.first();
}

void OrvMapLayerRegistry::removeMapLayers( const QStringList &theLayerIds )
{
  // Ids become pointers here; unknown ids and repeated ones drop out, and the other overload does
  // the removal.
  QList<OrvMapLayer *> layers;
  for ( const QString &id : theLayerIds )
  {
    if ( OrvMapLayer *layer = mMapLayers.value( id ) )
    {
      if ( !layers.contains( layer ) )
        layers << layer;
    }
  }
  removeMapLayers( layers );
}

void OrvMapLayerRegistry::removeMapLayers( const QList<OrvMapLayer *> &layers )
{
  // Only registered layers, each once; a pointer that is not registered is
  // never dereferenced.
  QList<OrvMapLayer *> toRemove;
  QStringList ids;
  // The walk goes over the map, so layers are removed in id order whatever order the caller gave.
  // The two lists stay parallel: the id at index i belongs to the layer at index i.
  for ( auto it = mMapLayers.constBegin(); it != mMapLayers.constEnd(); ++it )
  {
    if ( layers.contains( it.value() ) )
    {
      toRemove << it.value();
      ids << it.key();
    }
  }
  if ( toRemove.isEmpty() )
    return;

  // Both forms go out while every layer of the batch is still registered and alive, so slots can
  // still use them.
  emit layersWillBeRemoved( ids );
  emit layersWillBeRemoved( toRemove );

  for ( int i = 0; i < toRemove.size(); ++i )
  {
    OrvMapLayer *layer = toRemove.at( i );
    const QString &id = ids.at( i );
    emit layerWillBeRemoved( id );
    emit layerWillBeRemoved( layer );
    mMapLayers.remove( id );
    // Cut before the delete, or destroyed() would reach layerDestroyed() for a layer this loop
    // reports itself. For a layer that is not owned, it ends the watch on it.
    disconnect( layer, &QObject::destroyed, this, &OrvMapLayerRegistry::layerDestroyed );
    // Removing from the set tells whether the layer was owned; one that was not stays alive and
    // belongs to its owner.
    if ( mOwnedLayers.remove( layer ) )
      delete layer;
    // Just the id is passed on, as the layer may be gone by now.
    emit layerRemoved( id );
  }
  emit layersRemoved( ids );
}

void OrvMapLayerRegistry::removeMapLayer( const QString &theLayerId )
{
  removeMapLayers( QStringList() << theLayerId );
}

void OrvMapLayerRegistry::removeMapLayer( OrvMapLayer *layer )
{
  if ( layer )
    removeMapLayers( QList<OrvMapLayer *>() << layer );
}

void OrvMapLayerRegistry::removeAllMapLayers()
{
  emit removeAll();
  removeMapLayers( mMapLayers.keys() );
  mMapLayers.clear();
}

void OrvMapLayerRegistry::reloadAllLayers()
{
  for ( OrvMapLayer *layer : mMapLayers )
    layer->reload();
}

void OrvMapLayerRegistry::layerDestroyed( QObject *layer )
{
  // The layer is half destroyed: it is found by address, never called.
  for ( auto it = mMapLayers.begin(); it != mMapLayers.end(); )
  {
    if ( static_cast<QObject *>( it.value() ) == layer )
    {
      // Copied first, because erasing the entry destroys the key that the iterator refers to.
      const QString id = it.key();
      mOwnedLayers.remove( it.value() );
      it = mMapLayers.erase( it );
      // It is too late for the "will be removed" signals, so listeners get the two final ones
      // alone.
      emit layerRemoved( id );
      emit layersRemoved( QStringList() << id );
    }
    else
      ++it;
  }
}

void OrvMapLayerRegistry::announceUnheardLegendLayers()
{
  QList<OrvMapLayer *> layers;
  for ( const QPointer<OrvMapLayer> &layer : qAsConst( mUnheardLegendLayers ) )
  {
    if ( layer && mMapLayers.value( layer->id() ) == layer )
      layers << layer;
  }
  // Emptied before the signal, so a slot that calls this again does not announce the same layers
  // twice.
  mUnheardLegendLayers.clear();
  if ( !layers.isEmpty() )
    emit legendLayersAdded( layers );
}

void OrvMapLayerRegistry::connectNotify( const QMetaMethod &signal )
{
  // Connecting to legendLayersAdded() does not by itself deliver the remembered layers; that takes
  // a call of announceUnheardLegendLayers().
  QObject::connectNotify( signal );
}
