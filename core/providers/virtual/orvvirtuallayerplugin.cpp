// Entry points of the virtual layer provider plug-in.

#include "providers/orvproviderplugin.h"
#include "providers/orvvirtuallayerdefinition.h"
#include "providers/virtual/orvvirtuallayerprovider.h"

ORVO_PROVIDER_EXPORT QString providerKey()
{
  return OrvVirtualLayerProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvVirtualLayerProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

// A null uri is treated as an empty one. A provider is returned even when opening fails, so the
// caller has to ask it whether it is valid.
ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  return new OrvVirtualLayerProvider( uri ? *uri : QString() );
}

// The source layers of a definition ("layers": per layer its "name" and
// either the "reference" of a project layer or its "provider", "source"
// and "encoding"), the file of its database ("path", when it names one) and
// the whole definition ("definition"), which gives the rest.
ORVO_PROVIDER_EXPORT QVariantMap decodeUri( const QString &uri )
{
  const OrvVirtualLayerDefinition def = OrvVirtualLayerDefinition::fromUrl( QUrl( uri ) );
  QVariantList layers;
  for ( const OrvVirtualLayerDefinition::SourceLayer &l : def.sourceLayers() )
  {
    QVariantMap layer;
    layer.insert( QStringLiteral( "name" ), l.name() );
    // The key "reference" is what encodeUri() later tests to tell the two kinds of layer apart.
    if ( l.isReferenced() )
      layer.insert( QStringLiteral( "reference" ), l.reference() );
    else
    {
      layer.insert( QStringLiteral( "provider" ), l.provider() );
      layer.insert( QStringLiteral( "source" ), l.source() );
      layer.insert( QStringLiteral( "encoding" ), l.encoding() );
    }
    layers << layer;
  }
  QVariantMap parts;
  parts.insert( QStringLiteral( "layers" ), layers );
  if ( !def.filePath().isEmpty() )
    parts.insert( QStringLiteral( "path" ), def.filePath() );
  // Carries along what has no part of its own, such as the query, the uid column and the declared
  // fields, for encodeUri() to take from.
  parts.insert( QStringLiteral( "definition" ), uri );
  return parts;
}

// Builds a definition from two origins: path and layers come from their own parts, the rest from
// "definition". The layers inside "definition" are not used, so one taken out of "layers" is gone
// from the result, and without "layers" there are no sources.
ORVO_PROVIDER_EXPORT QString encodeUri( const QVariantMap &parts )
{
  const OrvVirtualLayerDefinition rest = OrvVirtualLayerDefinition::fromUrl( QUrl( parts.value( QStringLiteral( "definition" ) ).toString() ) );
  OrvVirtualLayerDefinition def( parts.value( QStringLiteral( "path" ) ).toString() );
  def.setQuery( rest.query() );
  def.setUid( rest.uid() );
  def.setGeometryField( rest.geometryField() );
  def.setGeometryWkbType( rest.geometryWkbType() );
  def.setGeometrySrid( rest.geometrySrid() );
  def.setFields( rest.fields() );
  for ( const QVariant &item : parts.value( QStringLiteral( "layers" ) ).toList() )
  {
    const QVariantMap layer = item.toMap();
    const QString name = layer.value( QStringLiteral( "name" ) ).toString();
    // If "reference" is present, it wins over "provider", "source" and "encoding". Otherwise a
    // missing key is passed on as an empty string.
    if ( layer.contains( QStringLiteral( "reference" ) ) )
      def.addSource( name, layer.value( QStringLiteral( "reference" ) ).toString() );
    else
      def.addSource( name, layer.value( QStringLiteral( "source" ) ).toString(), layer.value( QStringLiteral( "provider" ) ).toString(),
                     layer.value( QStringLiteral( "encoding" ) ).toString() );
  }
  return def.toString();
}
