// The layer-facing members of OrvTransaction.
#include "orvtransaction.h"

#include "orvdatasourceuri.h"
#include "orvmaplayerregistry.h"
#include "orvvectordataprovider.h"
#include "orvvectorlayer.h"

namespace
{
  //! The connection part of a data source, for comparing connections.
  QString connectionOf( const QString &source )
  {
    return OrvDataSourceURI( source ).connectionInfo( false );
  }
}

bool OrvTransaction::addLayer( const QString &layerId )
{
  // An unknown id, or one of a layer that is not a vector layer, gives a null pointer here, which
  // the overload below refuses.
  return addLayer( qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layerId ) ) );
}

bool OrvTransaction::addLayer( OrvVectorLayer *layer )
{
  // supportsTransaction() is false without a data provider, so the later dataProvider() call needs
  // no check of its own.
  if ( !layer || !supportsTransaction( layer ) )
    return false;
  if ( layer->providerType() != mProviderKey )
    return false;
  // One connection: the layer's must be the transaction's.
  const QString own = connectionOf( mConnString );
  // When no connection part can be read from the transaction's string, the layer's connection is
  // compared with the raw string instead.
  if ( connectionOf( layer->source() ) != ( own.isEmpty() ? mConnString : own ) )
    return false;
  // Success, with no second signal connection; create() with the same id twice therefore still
  // works.
  if ( mLayers.contains( layer ) )
    return true;
  mLayers.insert( layer );
  // Takes a deleted layer out of mLayers, so that setProvidersTransaction() does not reach through
  // a dangling pointer.
  connect( layer, &QObject::destroyed, this, &OrvTransaction::layerDestroyed );
  if ( mTransactionActive )
    layer->dataProvider()->setTransaction( this );
  return true;
}

bool OrvTransaction::supportsTransaction( const OrvVectorLayer *layer )
{
  if ( !layer || !layer->dataProvider() )
    return false;
  return layer->dataProvider()->capabilities() & OrvVectorDataProvider::TransactionSupport;
}

OrvTransaction *OrvTransaction::create( const QStringList &layerIds )
{
  if ( layerIds.isEmpty() )
    return nullptr;
  OrvVectorLayer *first = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layerIds.first() ) );
  if ( !first || !supportsTransaction( first ) )
    return nullptr;
  // The first layer sets connection and provider; the loop then holds every layer to them, the
  // first included.
  OrvTransaction *t = create( connectionOf( first->source() ), first->providerType() );
  if ( !t )
    return nullptr;
  for ( const QString &id : layerIds )
  {
    if ( !t->addLayer( id ) )
    {
      // One refused layer ends the whole creation, so a transaction never comes back with only
      // some of its layers.
      delete t;
      return nullptr;
    }
  }
  return t;
}

void OrvTransaction::setProvidersTransaction( OrvTransaction *transaction )
{
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
  {
    if ( OrvVectorDataProvider *provider = layer->dataProvider() )
      provider->setTransaction( transaction );
  }
}

void OrvTransaction::layerDestroyed( QObject *layer )
{
  // The layer is half gone: only its address is used.
  mLayers.remove( static_cast<OrvVectorLayer *>( layer ) );
}
