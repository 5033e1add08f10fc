// The entry points of the gdal provider library.
#include "providers/gdal/orvgdalprovider.h"
#include "providers/orvproviderplugin.h"

#include <QFileInfo>

ORVO_PROVIDER_EXPORT QString providerKey()
{
  return OrvGdalProvider::providerKey();
}

ORVO_PROVIDER_EXPORT QString description()
{
  return OrvGdalProvider::providerDescription();
}

ORVO_PROVIDER_EXPORT bool isProvider()
{
  return true;
}

// A null uri becomes an empty one, so a provider object is made either way. It is allocated with
// new, for the caller to own.
ORVO_PROVIDER_EXPORT OrvDataProvider *classFactory( const QString *uri )
{
  return new OrvGdalProvider( uri ? *uri : QString() );
}

ORVO_PROVIDER_EXPORT int dataCapabilities()
{
  return OrvDataProvider::File | OrvDataProvider::Dir | OrvDataProvider::Net;
}

// Builds the filter text of a Qt file dialog from the registered GDAL drivers: entries of the form
// "name (*.ext ...)" joined by ";;".
ORVO_PROVIDER_EXPORT QString fileRasterFilters()
{
  OrvOgrUtils::registerDrivers();
  QStringList filters;
  for ( int i = 0; i < GDALGetDriverCount(); ++i )
  {
    GDALDriverH driver = GDALGetDriver( i );
    const QString exts = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) );
    // GDAL returns null for a missing metadata item, which fromUtf8() turns into an empty string,
    // so drivers without extensions are skipped along with those that have no raster support.
    if ( !GDALGetMetadataItem( driver, GDAL_DCAP_RASTER, nullptr ) || exts.isEmpty() )
      continue;
    QStringList globs;
    // Both cases are listed because name matching can be case-sensitive: "tif tiff" gives "*.tif
    // *.TIF *.tiff *.TIFF".
    for ( const QString &ext : exts.split( ' ', Qt::SkipEmptyParts ) )
      globs << QStringLiteral( "*.%1" ).arg( ext.toLower() ) << QStringLiteral( "*.%1" ).arg( ext.toUpper() );
    filters << QStringLiteral( "%1 (%2)" ).arg( QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_LONGNAME, nullptr ) ),
                                               globs.join( ' ' ) );
  }
  filters.sort( Qt::CaseInsensitive );
  // Added after the sort, so that it stays the first entry whatever the driver names are.
  filters.prepend( QStringLiteral( "All files (*)" ) );
  return filters.join( QStringLiteral( ";;" ) );
}

// The whole URI is the path, unparsed, so a connection string comes back from encodeUri()
// unchanged.
ORVO_PROVIDER_EXPORT QVariantMap decodeUri( const QString &uri )
{
  QVariantMap parts;
  parts.insert( QStringLiteral( "path" ), uri );
  return parts;
}

ORVO_PROVIDER_EXPORT QString encodeUri( const QVariantMap &parts )
{
  return parts.value( QStringLiteral( "path" ) ).toString();
}

/**
 * A new raster of \a format at \a uri and a provider writing it (in update
 * mode), for the caller to own; null when the driver refuses. The six
 * values of \a geoTransform are set unless all are zero; the CRS is set
 * when valid.
 */
ORVO_PROVIDER_EXPORT OrvRasterDataProvider *createRasterDataProvider( const QString &uri, const QString &format, int nBands,
    Orvo::DataType type, int width, int height, double *geoTransform, const OrvCoordinateReferenceSystem &crs,
    const QStringList &createOptions )
{
  OrvOgrUtils::registerDrivers();
  OrvOgrErrorTrap trap;
  GDALDriverH driver = GDALGetDriverByName( format.toUtf8().constData() );
  const GDALDataType gdalType = OrvGdalProvider::toGdalType( type );
  if ( !driver || gdalType == GDT_Unknown || nBands < 1 || width < 1 || height < 1 )
    return nullptr;
  char **options = OrvOgrUtils::toCsl( createOptions );
  OrvOgrDatasetH ds( GDALCreate( driver, uri.toUtf8().constData(), width, height, nBands, gdalType, options ) );
  // The option list is ours to free, and is freed before the check so that a failed creation
  // doesn't leak it.
  CSLDestroy( options );
  if ( !ds )
    return nullptr;
  if ( geoTransform && std::any_of( geoTransform, geoTransform + 6, []( double v ) { return v != 0; } ) )
    GDALSetGeoTransform( ds.get(), geoTransform );
  if ( crs.isValid() )
  {
    OrvOgrSpatialReferenceH srs( OrvOgrUtils::createSpatialReference( crs ) );
    if ( srs )
      GDALSetSpatialRef( ds.get(), srs.get() );
  }
  // release() hands the dataset to the provider; otherwise ds would close it on leaving the
  // function.
  return new OrvGdalProvider( uri, ds.release() );
}

ORVO_PROVIDER_EXPORT QList<QPair<QString, QString>> pyramidResamplingMethods()
{
  return OrvGdalProvider::resamplingMethods();
}
