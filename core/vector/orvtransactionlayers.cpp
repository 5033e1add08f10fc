// The layer-facing members of OrvTransaction.
#include "providers/orvtransaction.h"

#include "providers/orvdatasourceuri.h"
#include "layers/orvmaplayerregistry.h"
#include "providers/orvvectordataprovider.h"
#include "vector/orvvectorlayer.h"

#include <QFileInfo>

namespace
{
  //! The connection part of a data source, for comparing connections.
  QString connectionOf( const QString &source )
  {
    return OrvDataSourceURI( source ).connectionInfo( false );
  }

  // Makes two spellings of one file compare equal by resolving links and relative parts. Qt gives
  // an empty canonical path for a file that does not exist, which would make all missing files
  // look the same, so those use the absolute path.
  QString canonicalFile( const QString &path )
  {
    const QFileInfo info( path );
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
  }
}

QString OrvTransaction::connectionKey( const QString &providerKey, const QString &source )
{
  if ( providerKey == QLatin1String( "spatialite" ) )
    return canonicalFile( source.contains( QLatin1String( "dbname=" ) ) ? OrvDataSourceURI( source ).database() : source );
  // Layers of one file share a key: "/data/a.gpkg|layername=roads" and
  // "/data/a.gpkg|layername=rivers" both give "/data/a.gpkg".
  if ( providerKey == QLatin1String( "ogr" ) )
    return canonicalFile( source.section( QLatin1Char( '|' ), 0, 0 ) );
  const QString info = connectionOf( source );
  // A source without connection details is its own key, so it matches only an identical source.
  return info.isEmpty() ? source : info;
}

bool OrvTransaction::addLayer( const QString &layerId )
{
  return addLayer( qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layerId ) ) );
}

// True also for a layer already held, which is neither inserted nor connected a second time.
bool OrvTransaction::addLayer( OrvVectorLayer *layer )
{
  if ( !layer || !supportsTransaction( layer ) )
    return false;
  if ( layer->providerType() != mProviderKey )
    return false;
  // One connection: the layer's must be the transaction's.
  if ( connectionKey( mProviderKey, layer->source() ) != connectionKey( mProviderKey, mConnString ) )
    return false;
  if ( mLayers.contains( layer ) )
    return true;
  mLayers.insert( layer );
  connect( layer, &QObject::destroyed, this, &OrvTransaction::layerDestroyed );
  // A layer that joins while the transaction runs needs its provider told at once;
  // setProvidersTransaction() reaches just the layers held when it is called.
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

// All or nothing: the first layer fixes connection and provider, and one id that addLayer()
// refuses deletes the transaction. An id listed twice does no harm. The caller owns the result.
OrvTransaction *OrvTransaction::create( const QStringList &layerIds )
{
  if ( layerIds.isEmpty() )
    return nullptr;
  OrvVectorLayer *first = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layerIds.first() ) );
  if ( !first || !supportsTransaction( first ) )
    return nullptr;
  OrvTransaction *t = create( connectionKey( first->providerType(), first->source() ), first->providerType() );
  if ( !t )
    return nullptr;
  for ( const QString &id : layerIds )
  {
    if ( !t->addLayer( id ) )
    {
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

void OrvTransaction::providersDataChanged()
{
  for ( OrvVectorLayer *layer : qAsConst( mLayers ) )
  {
    if ( OrvVectorDataProvider *provider = layer->dataProvider() )
      provider->clearMinMaxCache();
  }
}

// Keeps the loops over mLayers from meeting a dangling pointer. By the time QObject emits
// destroyed() the derived part is gone, so qobject_cast would give null and remove nothing.
void OrvTransaction::layerDestroyed( QObject *layer )
{
  // The layer is half gone: only its address is used.
  mLayers.remove( static_cast<OrvVectorLayer *>( layer ) );
}
