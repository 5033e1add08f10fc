// The entry points of the ogr provider library.
#include "providers/ogr/orvogrimporttarget.h"
#include "providers/ogr/orvogrlayerstyles.h"
#include "providers/ogr/orvogrprovider.h"
#include "providers/ogr/orvogrtransaction.h"
#include "providers/orvproviderplugin.h"
#include "providers/orvproviderstylefunctions.h"

#include <QFileInfo>

ORVO_PROVIDER_EXPORT QString providerKey()
{
  return OrvOgrProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvOgrProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

// A null uri is taken as an empty one, so the provider is built either way; nothing here keeps the
// pointer, which passes to the caller.
ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  return new OrvOgrProvider( uri ? *uri : QString() );
}

// The file is opened when beginTransaction() runs, so a bad path shows up there and not here.
ORVO_PROVIDER_EXPORT OrvTransaction *createTransaction( const QString &connString )
{
  return new OrvOgrTransaction( connString );
}

ORVO_PROVIDER_EXPORT int dataCapabilities()
{
  return OrvDataProvider::File | OrvDataProvider::Dir;
}

// Builds the filter from the drivers GDAL has registered, so it follows the GDAL build in use.
// They must be registered before they are counted.
ORVO_PROVIDER_EXPORT QString fileVectorFilters()
{
  OrvOgrUtils::registerDrivers();
  QStringList filters;
  for ( int i = 0; i < GDALGetDriverCount(); ++i )
  {
    GDALDriverH driver = GDALGetDriver( i );
    const QString exts = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) );
    // A driver without extensions would give an entry with no pattern.
    if ( !GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr ) || exts.isEmpty() )
      continue;
    QStringList globs;
    // Both cases are listed for file systems that tell them apart: "gpkg" gives "*.gpkg *.GPKG".
    for ( const QString &ext : exts.split( ' ', Qt::SkipEmptyParts ) )
      globs << QStringLiteral( "*.%1" ).arg( ext.toLower() ) << QStringLiteral( "*.%1" ).arg( ext.toUpper() );
    filters << QStringLiteral( "%1 (%2)" ).arg( QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_LONGNAME, nullptr ) ),
                                               globs.join( ' ' ) );
  }
  filters.sort( Qt::CaseInsensitive );
  // Added after the sort, so that it stays first whatever the drivers are called.
  filters.prepend( QStringLiteral( "All files (*)" ) );
  return filters.join( QStringLiteral( ";;" ) );
}

// Optional parts are left out when unset, so a caller can test for the key. Layer id 0 is a real
// layer; a negative id means none.
ORVO_PROVIDER_EXPORT QVariantMap decodeUri( const QString &uri )
{
  const OrvOgrUri u = OrvOgrUri::parse( uri );
  QVariantMap parts;
  parts.insert( QStringLiteral( "path" ), u.path );
  if ( !u.layerName.isEmpty() )
    parts.insert( QStringLiteral( "layerName" ), u.layerName );
  if ( u.layerId >= 0 )
    parts.insert( QStringLiteral( "layerId" ), u.layerId );
  if ( !u.subset.isEmpty() )
    parts.insert( QStringLiteral( "subset" ), u.subset );
  if ( !u.geometryType.isEmpty() )
    parts.insert( QStringLiteral( "geometryType" ), u.geometryType );
  return parts;
}

ORVO_PROVIDER_EXPORT QString encodeUri( const QVariantMap &parts )
{
  OrvOgrUri u;
  u.path = parts.value( QStringLiteral( "path" ) ).toString();
  u.layerName = parts.value( QStringLiteral( "layerName" ) ).toString();
  // The default matters: a missing id read as 0 would select the first layer.
  u.layerId = parts.value( QStringLiteral( "layerId" ), -1 ).toInt();
  u.subset = parts.value( QStringLiteral( "subset" ) ).toString();
  u.geometryType = parts.value( QStringLiteral( "geometryType" ) ).toString();
  return u.toString();
}

ORVO_PROVIDER_IMPORT_FUNCTIONS( OrvOgrImportTarget )

ORVO_PROVIDER_STYLE_FUNCTIONS( OrvOgrLayerStyles )
