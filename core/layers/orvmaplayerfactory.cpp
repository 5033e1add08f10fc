/*
 * Creates layers from XML elements and writes them back. Makers register in a hash guarded by one
 * mutex; createFromXml() picks the plug-in registry or a maker by the element's type, lets the new
 * layer read the element itself, and hands it over once it reports itself valid. writeToXml()
 * stores the plug-in type under the attribute that createFromXml() looks it up by.
 */
#include "layers/orvmaplayerfactory.h"

#include <QHash>
#include <QMutex>

#include "layers/orvmaplayer.h"
#include "layers/orvpluginlayer.h"
#include "layers/orvpluginlayerregistry.h"

namespace
{
  // Function statics: makers register from static initialisers of other files.
  QMutex &makersMutex()
  {
    static QMutex sMutex;
    return sMutex;
  }

  QHash<QString, OrvMapLayerFactory::Maker> &makers()
  {
    static QHash<QString, OrvMapLayerFactory::Maker> sMakers;
    return sMakers;
  }
}

void OrvMapLayerFactory::registerLayerType( const QString &typeName, Maker maker )
{
  QMutexLocker locker( &makersMutex() );
  // A second registration under the same name replaces the first maker.
  makers().insert( typeName, maker );
}

OrvMapLayer *OrvMapLayerFactory::createFromXml( const QDomElement &layerElement, const QString &relativeBasePath, QString &error )
{
  const QString type = layerElement.attribute( QStringLiteral( "type" ) );
  OrvMapLayer *layer = nullptr;
  if ( type == QLatin1String( "plugin" ) )
  {
    const QString kind = layerElement.attribute( QStringLiteral( "name" ) );
    layer = OrvPluginLayerRegistry::instance()->createLayer( kind );
    if ( !layer )
    {
      error = QStringLiteral( "No plug-in layer type \"%1\"" ).arg( kind );
      return nullptr;
    }
  }
  else
  {
    Maker maker = nullptr;
    {
      QMutexLocker locker( &makersMutex() );
      // The lock covers the lookup alone, so the maker runs without it and may call back into this
      // class; the mutex is not recursive. An unknown type yields a null maker.
      maker = makers().value( type );
    }
    layer = maker ? maker() : nullptr;
    if ( !layer )
    {
      error = QStringLiteral( "Unknown layer type \"%1\"" ).arg( type );
      return nullptr;
    }
  }

  const bool read = layer->readLayerXML( layerElement, relativeBasePath );
  if ( !read || !layer->isValid() )
  {
    // The message is put together before the delete, as name, source and error all come from the
    // layer.
    const QString reason = layer->error().isEmpty() ? QString() : QStringLiteral( ": " ) + layer->error().summary();
    error = QStringLiteral( "Layer \"%1\" could not be read from \"%2\"%3" ).arg( layer->name(), layer->source(), reason );
    delete layer;
    return nullptr;
  }
  return layer;
}

QDomElement OrvMapLayerFactory::writeToXml( OrvMapLayer *layer, QDomDocument &document, const QString &relativeBasePath )
{
  QDomElement element = document.createElement( QStringLiteral( "maplayer" ) );
  layer->writeLayerXML( element, document, relativeBasePath );
  // Set after writeLayerXML(), so this value wins over a "name" attribute written there.
  if ( OrvPluginLayer *pluginLayer = qobject_cast<OrvPluginLayer *>( layer ) )
    element.setAttribute( QStringLiteral( "name" ), pluginLayer->pluginLayerType() );
  return element;
}
