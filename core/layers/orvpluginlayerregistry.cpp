/*
 * Keeps an owning map from type name to plug-in layer type and makes layers through the type found
 * there. The factories of the base type return null, so a subclass has to override the overload
 * that the registry's createLayer() picks.
 */
#include "layers/orvpluginlayerregistry.h"

#include "layers/orvmaplayerregistry.h"
#include "layers/orvpluginlayer.h"

OrvPluginLayerType::OrvPluginLayerType( const QString &name )
  : mName( name )
{
}

OrvPluginLayer *OrvPluginLayerType::createLayer()
{
  return nullptr;
}

OrvPluginLayer *OrvPluginLayerType::createLayer( const QString &uri )
{
  Q_UNUSED( uri )
  return nullptr;
}

bool OrvPluginLayerType::showLayerProperties( OrvPluginLayer *layer )
{
  Q_UNUSED( layer )
  return false;
}

OrvPluginLayerRegistry *OrvPluginLayerRegistry::instance()
{
  static OrvPluginLayerRegistry *sInstance = new OrvPluginLayerRegistry();
  return sInstance;
}

OrvPluginLayerRegistry::~OrvPluginLayerRegistry()
{
  qDeleteAll( mPluginLayerTypes );
}

bool OrvPluginLayerRegistry::addPluginLayerType( OrvPluginLayerType *type )
{
  // Refusing a taken name keeps insert() from replacing a type the map owns, which nothing would
  // then delete.
  if ( !type || mPluginLayerTypes.contains( type->name() ) )
    return false;
  mPluginLayerTypes.insert( type->name(), type );
  return true;
}

bool OrvPluginLayerRegistry::removePluginLayerType( const QString &typeName )
{
  OrvPluginLayerType *type = mPluginLayerTypes.value( typeName );
  if ( !type )
    return false;

  // Layers of the kind cannot live on without the code that draws them.
  QStringList ids;
  // The ids are gathered first and removed in one call; the type is deleted last, after its
  // layers.
  const QMap<QString, OrvMapLayer *> layers = OrvMapLayerRegistry::instance()->mapLayers();
  for ( OrvMapLayer *layer : layers )
  {
    OrvPluginLayer *pluginLayer = qobject_cast<OrvPluginLayer *>( layer );
    if ( pluginLayer && pluginLayer->pluginLayerType() == typeName )
      ids << pluginLayer->id();
  }
  if ( !ids.isEmpty() )
    OrvMapLayerRegistry::instance()->removeMapLayers( ids );

  mPluginLayerTypes.remove( typeName );
  delete type;
  return true;
}

OrvPluginLayer *OrvPluginLayerRegistry::createLayer( const QString &typeName, const QString &uri )
{
  OrvPluginLayerType *type = mPluginLayerTypes.value( typeName );
  if ( !type )
    return nullptr;
  // An empty uri selects the overload without a source, so the registry calls the other one only
  // with a real uri.
  return uri.isEmpty() ? type->createLayer() : type->createLayer( uri );
}
