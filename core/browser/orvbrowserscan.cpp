/*
 * Decides how deeply the browser looks at files and what a file name says about its kind. A
 * listing reads its settings with fromSettings() and holds them in an OrvBrowserScanScope;
 * current() then hands out that copy on the same thread, and reads the user's settings when no
 * scope is alive. The file name checks work on names alone and open nothing. The vector and raster
 * ones look up extensions collected once from the GDAL drivers, and expect them in the lower-case
 * form that extension() returns.
 */
#include "browser/orvbrowserscan.h"

#include <QSettings>
#include <mutex>

#include <gdal.h>

#include "providers/orvogrutils.h"

namespace
{
  // Points into the innermost live OrvBrowserScanScope of this thread; null when there is none.
  thread_local const OrvBrowserScan *tCurrent = nullptr;

  struct Extensions
  {
    QSet<QString> vector;
    QSet<QString> multiLayer;
    QSet<QString> raster;
  };

  const Extensions &extensions()
  {
    static Extensions ext;
    static std::once_flag once;
    std::call_once( once, []
    {
      // Drivers must be registered before the loop counts them. The sets are filled once, so a
      // driver registered later adds nothing.
      OrvOgrUtils::registerDrivers();
      for ( int i = 0; i < GDALGetDriverCount(); ++i )
      {
        GDALDriverH driver = GDALGetDriver( i );
        const char *list = GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr );
        if ( !list )
          continue;
        const bool vector = GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr );
        const bool raster = GDALGetMetadataItem( driver, GDAL_DCAP_RASTER, nullptr );
        const bool multi = GDALGetMetadataItem( driver, GDAL_DCAP_MULTIPLE_VECTOR_LAYERS, nullptr );
        for ( const QString &e : QString::fromUtf8( list ).toLower().split( ' ', Qt::SkipEmptyParts ) )
        {
          // Names too common to mean geodata, and archives, which the
          // browser opens itself.
          if ( e == QLatin1String( "xml" ) || e == QLatin1String( "txt" ) || e == QLatin1String( "zip" ) || e.contains( '.' ) )
            continue;
          // A driver with both capabilities puts its extensions in both sets, so one extension can
          // be vector and raster.
          if ( vector )
            ext.vector << e;
          if ( vector && multi )
            ext.multiLayer << e;
          if ( raster )
            ext.raster << e;
        }
      }
    } );
    return ext;
  }

  OrvBrowserScan::Depth depthFrom( const QString &value, OrvBrowserScan::Depth fallback )
  {
    if ( value == QLatin1String( "no" ) )
      return OrvBrowserScan::None;
    if ( value == QLatin1String( "basic" ) || value == QLatin1String( "extension" ) )
      return OrvBrowserScan::Basic;
    if ( value == QLatin1String( "full" ) || value == QLatin1String( "contents" ) )
      return OrvBrowserScan::Full;
    return fallback;
  }
}

OrvBrowserScan OrvBrowserScan::fromSettings()
{
  QSettings settings;
  OrvBrowserScan scan;
  scan.items = depthFrom( settings.value( QStringLiteral( "browser/scanItemsInBrowser" ) ).toString(), Basic );
  // "no" applies to archives only; ordinary files are then judged by extension.
  if ( scan.items == None )
    scan.items = Basic;
  scan.archives = depthFrom( settings.value( QStringLiteral( "browser/scanZipInBrowser" ) ).toString(), Basic );
  scan.hiddenPaths = settings.value( QStringLiteral( "browser/hiddenPaths" ) ).toStringList();
  return scan;
}

OrvBrowserScan OrvBrowserScan::current()
{
  return tCurrent ? *tCurrent : fromSettings();
}

OrvBrowserScanScope::OrvBrowserScanScope( const OrvBrowserScan &scan )
  : mPrevious( tCurrent )
  , mScan( scan )
{
  tCurrent = &mScan;
}

OrvBrowserScanScope::~OrvBrowserScanScope()
{
  // Scopes on one thread nest: the inner one must end first, so that the outer settings come back.
  tCurrent = mPrevious;
}

QString OrvBrowserFiles::extension( const QString &fileName )
{
  const QString name = fileName.section( '/', -1 ).toLower();
  // Double extensions are tried first, else "a.tar.gz" would give "gz".
  for ( const char *two : { "tar.gz", "tar.bz2", "tar.xz" } )
  {
    if ( name.endsWith( QLatin1Char( '.' ) + QLatin1String( two ) ) )
      return QLatin1String( two );
  }
  const int dot = name.lastIndexOf( '.' );
  // A leading dot starts a hidden name, not an extension: ".profile" has its dot at 0 and gives an
  // empty string.
  return dot <= 0 ? QString() : name.mid( dot + 1 );
}

bool OrvBrowserFiles::isVectorExtension( const QString &ext )
{
  return extensions().vector.contains( ext );
}

bool OrvBrowserFiles::isMultiLayerExtension( const QString &ext )
{
  return extensions().multiLayer.contains( ext );
}

bool OrvBrowserFiles::isRasterExtension( const QString &ext )
{
  return extensions().raster.contains( ext );
}

bool OrvBrowserFiles::isArchive( const QString &fileName )
{
  static const QSet<QString> archives { "zip", "tar", "tgz", "tar.gz", "gz" };
  return archives.contains( extension( fileName ) );
}

bool OrvBrowserFiles::isProject( const QString &fileName )
{
  return extension( fileName ) == QLatin1String( "orvp" );
}

bool OrvBrowserFiles::isSidecar( const QString &fileName, const QSet<QString> &names )
{
  const QString lower = fileName.toLower();
  auto hasSibling = [&]( const QString &stem, std::initializer_list<const char *> suffixes )
  {
    for ( const char *s : suffixes )
    {
      // Same case as the file, or the usual lower and upper cases.
      if ( names.contains( stem + QLatin1String( s ) ) || names.contains( stem + QString::fromLatin1( s ).toUpper() ) )
        return true;
    }
    return false;
  };
  // Files a shapefile is made of.
  for ( const char *s : { ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx", ".qpj", ".shp.xml", ".fix" } )
  {
    // The stem keeps the case of fileName: "Roads.DBF" looks for "Roads.shp" or "Roads.SHP".
    // Without either it counts as a file of its own.
    if ( lower.endsWith( QLatin1String( s ) ) )
      return hasSibling( fileName.left( fileName.size() - int( strlen( s ) ) ), { ".shp" } );
  }
  // Auxiliary files of rasters and of databases.
  for ( const char *s : { ".aux.xml", ".ovr", ".msk", "-wal", "-shm", "-journal" } )
  {
    // Here the suffix follows the full name of the main file: "dem.tif.ovr" serves "dem.tif",
    // which must match in case.
    if ( lower.endsWith( QLatin1String( s ) ) )
      return names.contains( fileName.left( fileName.size() - int( strlen( s ) ) ) );
  }
  // The data half of a MapInfo interchange pair.
  if ( lower.endsWith( QLatin1String( ".mid" ) ) )
    return hasSibling( fileName.left( fileName.size() - 4 ), { ".mif" } );
  return false;
}
