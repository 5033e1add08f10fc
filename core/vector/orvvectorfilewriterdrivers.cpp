// The file writer's questions about drivers and data sets: every answer
// comes from GDAL's own driver metadata and capability flags.
#include "vector/orvvectorfilewriter.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QTextCodec>

#include "providers/orvogrutils.h"
#include "runtime/orvxmlutils.h"

namespace
{
  // Both flags must be present, so raster-only drivers and those that can only read or copy are
  // left out. GDAL returns null for a missing item, and the value itself is not looked at.
  bool createsVectors( GDALDriverH driver )
  {
    return GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr ) && GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr );
  }

  // A missing item comes back from GDAL as null, which fromUtf8() turns into a null string, so
  // callers can test the result with isEmpty().
  QString item( GDALDriverH driver, const char *key )
  {
    return QString::fromUtf8( GDALGetMetadataItem( driver, key, nullptr ) );
  }

  //! The options of one of GDAL's creation option lists (XML).
  QMap<QString, OrvVectorFileWriter::Option *> readOptions( const QString &xml )
  {
    // The options are allocated here and handed to the caller with the map. Missing or unreadable
    // XML gives an empty map, the same as a driver without options.
    QMap<QString, OrvVectorFileWriter::Option *> options;
    QDomDocument doc;
    if ( xml.isEmpty() || !OrvXmlUtils::setContent( doc, xml, false ) )
      return options;
    for ( QDomElement e = doc.documentElement().firstChildElement( QStringLiteral( "Option" ) ); !e.isNull();
          e = e.nextSiblingElement( QStringLiteral( "Option" ) ) )
    {
      const QString name = e.attribute( QStringLiteral( "name" ) );
      // The first option of a name wins. Skipping a repeat before anything is allocated also keeps
      // insert() below from replacing a pointer that nothing else holds.
      if ( name.isEmpty() || options.contains( name ) )
        continue;
      const QString type = e.attribute( QStringLiteral( "type" ) ).toLower();
      const QString doc = e.attribute( QStringLiteral( "description" ) );
      const QString def = e.attribute( QStringLiteral( "default" ) );
      // Defaults are normalised by type: a boolean "ON" becomes "YES" and a missing one "NO",
      // while an integer default that is missing or not a number becomes 0.
      OrvVectorFileWriter::Option *option;
      if ( type == QLatin1String( "boolean" ) )
        option = new OrvVectorFileWriter::BoolOption( doc, def.isEmpty() ? false : QStringList { "YES", "TRUE", "ON", "1" }.contains( def.toUpper() ) );
      else if ( type == QLatin1String( "string-select" ) )
      {
        QStringList values;
        for ( QDomElement v = e.firstChildElement( QStringLiteral( "Value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "Value" ) ) )
          values << v.text().trimmed();
        // A choice for which the driver states no default may be left unset, hence allowNone.
        option = new OrvVectorFileWriter::SetOption( doc, values, def, def.isEmpty() );
      }
      else if ( type == QLatin1String( "int" ) || type == QLatin1String( "integer" ) )
        option = new OrvVectorFileWriter::IntOption( doc, def.toInt() );
      else
        option = new OrvVectorFileWriter::StringOption( doc, def );
      options.insert( name, option );
    }
    return options;
  }

  //! Drivers that write text in UTF-8 and nothing else.
  bool utf8Only( const QString &driverName )
  {
    static const QStringList drivers { "GeoJSON", "GeoJSONSeq", "GPKG", "KML", "LIBKML", "GPX", "FlatGeobuf", "GML",
                                       "SQLite", "MVT", "JSONFG", "ODS", "XLSX", "OpenFileGDB" };
    return drivers.contains( driverName );
  }

  QString filterOf( GDALDriverH driver )
  {
    // GDAL lists extensions separated by spaces. Each is given in both cases for file systems that
    // tell them apart: "shp dbf" becomes "*.shp *.SHP *.dbf *.DBF".
    const QStringList exts = item( driver, GDAL_DMD_EXTENSIONS ).split( ' ', Qt::SkipEmptyParts );
    QStringList globs;
    for ( const QString &ext : exts )
      globs << QStringLiteral( "*.%1" ).arg( ext.toLower() ) << QStringLiteral( "*.%1" ).arg( ext.toUpper() );
    if ( globs.isEmpty() )
      globs << QStringLiteral( "*" );
    // The three texts are filled in by one arg() call, so a percent sign in a long name is not
    // taken for a place marker.
    return QStringLiteral( "%1 [%2] (%3)" ).arg( item( driver, GDAL_DMD_LONGNAME ), QString::fromUtf8( GDALGetDriverShortName( driver ) ),
                                                   globs.join( ' ' ) );
  }
}

QMap<QString, QString> OrvVectorFileWriter::ogrDriverList()
{
  // Registration comes first because GDAL counts and finds only registered drivers.
  OrvOgrUtils::registerDrivers();
  QMap<QString, QString> drivers;
  for ( int i = 0; i < GDALGetDriverCount(); ++i )
  {
    GDALDriverH driver = GDALGetDriver( i );
    if ( createsVectors( driver ) )
      drivers.insert( item( driver, GDAL_DMD_LONGNAME ), QString::fromUtf8( GDALGetDriverShortName( driver ) ) );
  }
  return drivers;
}

QMap<QString, QString> OrvVectorFileWriter::supportedFiltersAndFormats()
{
  OrvOgrUtils::registerDrivers();
  QMap<QString, QString> filters;
  for ( int i = 0; i < GDALGetDriverCount(); ++i )
  {
    GDALDriverH driver = GDALGetDriver( i );
    // A driver without extensions has no pattern to offer in a dialog, so it is missing here
    // though ogrDriverList() still lists it.
    if ( createsVectors( driver ) && !item( driver, GDAL_DMD_EXTENSIONS ).isEmpty() )
      filters.insert( filterOf( driver ), QString::fromUtf8( GDALGetDriverShortName( driver ) ) );
  }
  return filters;
}

QString OrvVectorFileWriter::fileFilterString()
{
  return supportedFiltersAndFormats().keys().join( QStringLiteral( ";;" ) );
}

QString OrvVectorFileWriter::filterForDriver( const QString &driverName )
{
  OrvOgrUtils::registerDrivers();
  GDALDriverH driver = GDALGetDriverByName( driverName.toUtf8().constData() );
  if ( !driver || !createsVectors( driver ) || item( driver, GDAL_DMD_EXTENSIONS ).isEmpty() )
    return QString();
  return filterOf( driver );
}

bool OrvVectorFileWriter::driverMetadata( const QString &driverName, MetaData &driverMetadata )
{
  OrvOgrUtils::registerDrivers();
  // Built once per driver; the options live as long as the process, so the
  // maps handed out never point to freed options.
  static QMutex lock;
  static QMap<QString, MetaData> *cache = new QMap<QString, MetaData>;
  // Held through lookup, build and copy, so two threads asking for the same driver cannot both
  // build its options.
  QMutexLocker locker( &lock );
  auto it = cache->constFind( driverName );
  // An unknown driver is not cached: it is looked up again on each call, and the caller's record
  // stays untouched.
  if ( it == cache->constEnd() )
  {
    GDALDriverH driver = GDALGetDriverByName( driverName.toUtf8().constData() );
    if ( !driver || !createsVectors( driver ) )
      return false;
    const QString ext = OrvOgrUtils::defaultExtension( driver );
    const QString longName = item( driver, GDAL_DMD_LONGNAME );
    MetaData md( longName, longName, ext.isEmpty() ? QStringLiteral( "*" ) : QStringLiteral( "*.%1" ).arg( ext ), ext,
                 readOptions( item( driver, GDAL_DMD_CREATIONOPTIONLIST ) ),
                 readOptions( item( driver, GDAL_DS_LAYER_CREATIONOPTIONLIST ) ),
                 utf8Only( driverName ) ? QStringLiteral( "UTF-8" ) : QString() );
    it = cache->insert( driverName, md );
  }
  // The copy shares its Option pointers with the cache, so a change made through one caller's maps
  // shows in those of every other.
  driverMetadata = *it;
  return true;
}

OrvVectorFileWriter::EditionCapabilities OrvVectorFileWriter::editionCapabilities( const QString &datasetName )
{
  OrvOgrUtils::registerDrivers();
  EditionCapabilities caps;
  OrvOgrErrorTrap trap;
  // Opening for update is itself the first test: a data set that is absent or can only be read
  // gives no capabilities at all.
  OrvOgrDatasetH ds( GDALOpenEx( datasetName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr ) );
  if ( !ds )
    return caps;
  if ( GDALDatasetTestCapability( ds.get(), ODsCCreateLayer ) )
    caps |= CanAddNewLayer;
  if ( GDALDatasetTestCapability( ds.get(), ODsCDeleteLayer ) )
    caps |= CanDeleteLayer;
  // The first layer answers for the whole data set. With no layers, neither of the two layer flags
  // is set.
  if ( GDALDatasetGetLayerCount( ds.get() ) > 0 )
  {
    OGRLayerH layer = GDALDatasetGetLayer( ds.get(), 0 );
    if ( OGR_L_TestCapability( layer, OLCSequentialWrite ) )
      caps |= CanAppendToExistingLayer;
    if ( OGR_L_TestCapability( layer, OLCCreateField ) )
      caps |= CanAddNewFieldsToExistingLayer;
  }
  return caps;
}

bool OrvVectorFileWriter::targetLayerExists( const QString &datasetName, const QString &layerName )
{
  OrvOgrUtils::registerDrivers();
  OrvOgrErrorTrap trap;
  OrvOgrDatasetH ds( GDALOpenEx( datasetName.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr ) );
  // False means either that the data set could not be opened or that it has no such layer.
  return ds && GDALDatasetGetLayerByName( ds.get(), layerName.toUtf8().constData() );
}

QString OrvVectorFileWriter::convertCodecNameForEncodingOption( const QString &codecName )
{
  if ( codecName.compare( QLatin1String( "System" ), Qt::CaseInsensitive ) == 0 )
    return QString::fromLatin1( QTextCodec::codecForLocale()->name() );
  // The pattern is anchored at both ends: "windows-1252" and "cp1252" both give "CP1252", while
  // "UTF-8" passes through unchanged.
  const QRegularExpression windows( QStringLiteral( "^(?:windows-|cp)(\\d+)$" ), QRegularExpression::CaseInsensitiveOption );
  const QRegularExpressionMatch m = windows.match( codecName );
  if ( m.hasMatch() )
    return QStringLiteral( "CP%1" ).arg( m.captured( 1 ) );
  return codecName;
}

bool OrvVectorFileWriter::deleteShapeFile( const QString &fileName )
{
  const QFileInfo info( fileName );
  QDir dir = info.absoluteDir();
  static const QStringList extensions { "shp", "shx", "dbf", "prj", "cpg", "qix", "sbn", "sbx", "qpj", "shp.xml", "atx", "ind" };
  // Only the last suffix is cut, so "roads.v2.shp" has the stem "roads.v2".
  const QString stem = info.completeBaseName();
  bool ok = true, found = false;
  for ( const QString &name : dir.entryList( QDir::Files | QDir::Hidden ) )
  {
    // The dot belongs to the match: without it, the stem "roads" would also take in "roads2.shp".
    if ( !name.startsWith( stem + '.', Qt::CaseInsensitive ) )
      continue;
    // The whole rest of the name must be a listed extension: "roads.shp.xml" leaves "shp.xml" and
    // is removed, "roads.old.shp" leaves "old.shp" and stays.
    if ( !extensions.contains( name.mid( stem.size() + 1 ), Qt::CaseInsensitive ) )
      continue;
    found = true;
    // remove() stands before ok so that the remaining files are still tried after one fails.
    ok = dir.remove( name ) && ok;
  }
  // Finding nothing to delete counts as failure too.
  return found && ok;
}
