// The entry points of the ogr provider library.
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

ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  return new OrvOgrProvider( uri ? *uri : QString() );
}

ORVO_PROVIDER_EXPORT OrvTransaction *createTransaction( const QString &connString )
{
  return new OrvOgrTransaction( connString );
}

ORVO_PROVIDER_EXPORT int dataCapabilities()
{
  return OrvDataProvider::File | OrvDataProvider::Dir;
}

ORVO_PROVIDER_EXPORT QString fileVectorFilters()
{
  OrvOgrUtils::registerDrivers();
  QStringList filters;
  for ( int i = 0; i < GDALGetDriverCount(); ++i )
  {
    GDALDriverH driver = GDALGetDriver( i );
    const QString exts = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) );
    if ( !GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr ) || exts.isEmpty() )
      continue;
    QStringList globs;
    for ( const QString &ext : exts.split( ' ', Qt::SkipEmptyParts ) )
      globs << QStringLiteral( "*.%1" ).arg( ext.toLower() ) << QStringLiteral( "*.%1" ).arg( ext.toUpper() );
    filters << QStringLiteral( "%1 (%2)" ).arg( QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_LONGNAME, nullptr ) ),
                                               globs.join( ' ' ) );
  }
  filters.sort( Qt::CaseInsensitive );
  filters.prepend( QStringLiteral( "All files (*)" ) );
  return filters.join( QStringLiteral( ";;" ) );
}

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
  u.layerId = parts.value( QStringLiteral( "layerId" ), -1 ).toInt();
  u.subset = parts.value( QStringLiteral( "subset" ) ).toString();
  u.geometryType = parts.value( QStringLiteral( "geometryType" ) ).toString();
  return u.toString();
}

namespace
{
  //! The driver that writes files named like \a path; GeoPackage when none does.
  GDALDriverH driverForPath( const QString &path, const QString &wanted )
  {
    if ( !wanted.isEmpty() )
      return GDALGetDriverByName( wanted.toUtf8().constData() );
    const QString suffix = QFileInfo( path ).suffix().toLower();
    for ( int i = 0; i < GDALGetDriverCount() && !suffix.isEmpty(); ++i )
    {
      GDALDriverH driver = GDALGetDriver( i );
      if ( !GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr ) || !GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) )
        continue;
      const QStringList exts = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) ).toLower().split( ' ' );
      if ( exts.contains( suffix ) )
        return driver;
    }
    return GDALGetDriverByName( "GPKG" );
  }
}

// Error codes as the vector layer importer numbers them.
ORVO_PROVIDER_EXPORT int createEmptyLayer( const QString &uri, const OrvFields &fields, Orvo::WkbType wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap,
    QString *errorMessage, const QMap<QString, QVariant> *options )
{
  enum { NoError = 0, ErrDriverNotFound = 1, ErrCreateDataSource = 2, ErrCreateLayer = 3, ErrAttributeTypeUnsupported = 4,
         ErrAttributeCreationFailed = 5 };
  auto fail = [&]( int code, const QString &message ) {
    if ( errorMessage )
      *errorMessage = message;
    return code;
  };
  OrvOgrUtils::registerDrivers();
  OrvOgrErrorTrap trap;
  const OrvOgrUri u = OrvOgrUri::parse( uri );
  const QString driverName = options ? options->value( QStringLiteral( "driverName" ) ).toString() : QString();
  GDALDriverH driver = driverForPath( u.path, driverName );
  if ( !driver )
    return fail( ErrDriverNotFound, QObject::tr( "no OGR driver '%1'" ).arg( driverName ) );
  const QString layerName = !u.layerName.isEmpty() ? u.layerName
                            : options && options->contains( QStringLiteral( "layerName" ) ) ? options->value( QStringLiteral( "layerName" ) ).toString()
                            : QFileInfo( u.path ).completeBaseName();
  const QByteArray path = u.path.toUtf8();
  OrvOgrDatasetH ds;
  const bool exists = QFileInfo::exists( u.path );
  const bool shapefile = QString::fromUtf8( GDALGetDriverShortName( driver ) ) == QLatin1String( "ESRI Shapefile" );
  if ( exists && !( overwrite && u.layerName.isEmpty() ) && !shapefile )
    ds.reset( GDALOpenEx( path.constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr ) );
  if ( !ds )
  {
    if ( exists && !overwrite )
      return fail( ErrCreateDataSource, QObject::tr( "%1 exists and may not be overwritten" ).arg( u.path ) );
    if ( exists )
      GDALDeleteDataset( driver, path.constData() );
    ds.reset( GDALCreate( driver, path.constData(), 0, 0, 0, GDT_Unknown, nullptr ) );
    if ( !ds )
      return fail( ErrCreateDataSource, QObject::tr( "cannot create %1: %2" ).arg( u.path, trap.message() ) );
  }
  const QByteArray name = layerName.toUtf8();
  for ( int i = 0; i < GDALDatasetGetLayerCount( ds.get() ); ++i )
  {
    if ( QString::fromUtf8( OGR_L_GetName( GDALDatasetGetLayer( ds.get(), i ) ) ) != layerName )
      continue;
    if ( !overwrite || GDALDatasetDeleteLayer( ds.get(), i ) != OGRERR_NONE )
      return fail( ErrCreateLayer, QObject::tr( "layer %1 exists in %2" ).arg( layerName, u.path ) );
    break;
  }
  OrvOgrSpatialReferenceH ogrSrs( OrvOgrUtils::createSpatialReference( srs ) );
  OGRLayerH layer = GDALDatasetCreateLayer( ds.get(), name.constData(), ogrSrs.get(),
                    OrvOgrUtils::toOgrType( OrvWKBTypes::fromOldWkbType( wkbType ) ), nullptr );
  if ( !layer )
    return fail( ErrCreateLayer, QObject::tr( "cannot create layer %1: %2" ).arg( layerName, trap.message() ) );
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  for ( int i = 0; i < fields.count(); ++i )
  {
    OrvOgrFieldDefnH fd( OrvOgrUtils::createFieldDefn( fields.at( i ) ) );
    if ( !fd )
      return fail( ErrAttributeTypeUnsupported, QObject::tr( "unsupported type for field %1" ).arg( fields.at( i ).name() ) );
    if ( OGR_L_CreateField( layer, fd.get(), TRUE ) != OGRERR_NONE )
      return fail( ErrAttributeCreationFailed, QObject::tr( "creation of field %1 failed: %2" ).arg( fields.at( i ).name(), trap.message() ) );
    if ( oldToNewAttrIdxMap )
      oldToNewAttrIdxMap->insert( i, OGR_FD_GetFieldCount( defn ) - 1 );
  }
  ds.reset();
  return NoError;
}

ORVO_PROVIDER_STYLE_FUNCTIONS( OrvOgrLayerStyles )
