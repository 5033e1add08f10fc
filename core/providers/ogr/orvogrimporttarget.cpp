/*
 * Builds a new layer in a staged OGR data set, fills it with features and puts it in place at the
 * end. create() picks the driver, chooses between copying the existing file and starting anew, and
 * makes the layer and its fields; addFeatures() may then run many times, and commit() ends the
 * import. A failed write or index sets mFailed, after which these calls refuse, so a partly filled
 * layer cannot be committed. Attributes find their OGR fields by position through mIndexes.
 */
#include "providers/ogr/orvogrimporttarget.h"

#include <QFileInfo>
#include <QObject>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfields.h"
#include "geometry/orvwkbtypes.h"
#include "providers/ogr/orvogruri.h"

namespace
{
  //! The driver that writes files named like \a path; GeoPackage when none does.
  GDALDriverH driverForPath( const QString &path, const QString &wanted )
  {
    // An unknown driver name gives null here and is not replaced by a guess from the extension;
    // create() reports it.
    if ( !wanted.isEmpty() )
      return GDALGetDriverByName( wanted.toUtf8().constData() );
    const QString suffix = QFileInfo( path ).suffix().toLower();
    for ( int i = 0; i < GDALGetDriverCount() && !suffix.isEmpty(); ++i )
    {
      GDALDriverH driver = GDALGetDriver( i );
      // Formats that cannot hold vector layers or cannot be created are passed over, even if they
      // list the extension. The first match in registration order wins.
      if ( !GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr ) || !GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) )
        continue;
      const QStringList exts = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) ).toLower().split( ' ' );
      if ( exts.contains( suffix ) )
        return driver;
    }
    return GDALGetDriverByName( "GPKG" );
  }
}

OrvOgrImportTarget *OrvOgrImportTarget::create( const QString &uri, const OrvFields &fields, OrvWKBTypes::Type wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap, int *errorCode,
    QString *errorMessage, const QMap<QString, QVariant> *options )
{
  auto fail = [&]( int code, const QString &message ) -> OrvOgrImportTarget * {
    if ( errorCode )
      *errorCode = code;
    if ( errorMessage )
      *errorMessage = message;
    return nullptr;
  };
  OrvOgrUtils::registerDrivers();
  OrvOgrErrorTrap trap;
  const OrvOgrUri u = OrvOgrUri::parse( uri );
  const QString driverName = options ? options->value( QStringLiteral( "driverName" ) ).toString() : QString();
  GDALDriverH driver = driverForPath( u.path, driverName );
  if ( !driver )
    return fail( ErrDriverNotFound, QObject::tr( "no OGR driver '%1'" ).arg( driverName ) );
  // completeBaseName() drops the last suffix only: "a.b.gpkg" gives the layer "a.b".
  const QString layerName = !u.layerName.isEmpty() ? u.layerName
                            : options && options->contains( QStringLiteral( "layerName" ) ) ? options->value( QStringLiteral( "layerName" ) ).toString()
                            : QFileInfo( u.path ).completeBaseName();
  // Owned here until release(), so each early return below destroys the target along with what it
  // staged.
  std::unique_ptr<OrvOgrImportTarget> target( new OrvOgrImportTarget );
  target->mShapefile = QString::fromUtf8( GDALGetDriverShortName( driver ) ) == QLatin1String( "ESRI Shapefile" );

  // A layer goes into a copy of the existing file, unless the whole file is
  // replaced (an overwrite that names no layer, or a shapefile).
  const bool exists = QFileInfo::exists( u.path );
  // For an existing GeoPackage: without overwrite it is copied and the layer added; with overwrite
  // and "|layername=b" it is copied and only b replaced; with overwrite and no layer in the URI it
  // starts empty, even if the "layerName" option is set.
  const bool copy = exists && !( overwrite && u.layerName.isEmpty() ) && !target->mShapefile;
  const QString refused = QObject::tr( "%1 exists and may not be overwritten" ).arg( u.path );
  // Without overwrite, copy is false for an existing file only when it is a shapefile, so this
  // refuses just that case.
  if ( exists && !copy && !overwrite )
    return fail( ErrCreateDataSource, refused );
  QString error;
  if ( !target->mOut.open( driver, u.path, copy, QStringList(), &error ) )
  {
    if ( !copy )
      return fail( ErrCreateDataSource, error );
    // A file the driver cannot open is replaced when that is allowed.
    if ( !overwrite )
      return fail( ErrCreateDataSource, refused );
    target->mOut.discard();
    if ( !target->mOut.open( driver, u.path, false, QStringList(), &error ) )
      return fail( ErrCreateDataSource, error );
  }
  GDALDatasetH ds = target->mOut.dataset();

  const QByteArray name = layerName.toUtf8();
  for ( int i = 0; i < GDALDatasetGetLayerCount( ds ); ++i )
  {
    if ( QString::fromUtf8( OGR_L_GetName( GDALDatasetGetLayer( ds, i ) ) ) != layerName )
      continue;
    // The deletion happens in the staged data set, so the target file keeps its old layer until
    // commit().
    if ( !overwrite || GDALDatasetDeleteLayer( ds, i ) != OGRERR_NONE )
      return fail( ErrCreateLayer, QObject::tr( "layer %1 exists in %2" ).arg( layerName, u.path ) );
    break;
  }
  OrvOgrSpatialReferenceH ogrSrs( OrvOgrUtils::createSpatialReference( srs ) );
  OGRLayerH layer = GDALDatasetCreateLayer( ds, name.constData(), ogrSrs.get(),
                    OrvOgrUtils::toOgrType( wkbType ), nullptr );
  if ( !layer )
    return fail( ErrCreateLayer, QObject::tr( "cannot create layer %1: %2" ).arg( layerName, target->mOut.cause( trap ) ) );
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  for ( int i = 0; i < fields.count(); ++i )
  {
    OrvOgrFieldDefnH fd( OrvOgrUtils::createFieldDefn( fields.at( i ), GDALGetDatasetDriver( ds ) ) );
    if ( !fd )
      return fail( ErrAttributeTypeUnsupported, QObject::tr( "unsupported type for field %1" ).arg( fields.at( i ).name() ) );
    // TRUE lets the driver adapt a definition it cannot store exactly, such as a long name in a
    // shapefile, so fields are tracked by index and not by name.
    if ( OGR_L_CreateField( layer, fd.get(), TRUE ) != OGRERR_NONE )
      return fail( ErrAttributeCreationFailed, QObject::tr( "creation of field %1 failed: %2" ).arg( fields.at( i ).name(), target->mOut.cause( trap ) ) );
    // The new field is the last one. If the driver gave the layer one field of its own, source
    // field 0 gets index 1.
    target->mIndexes << OGR_FD_GetFieldCount( defn ) - 1;
    if ( oldToNewAttrIdxMap )
      oldToNewAttrIdxMap->insert( i, target->mIndexes.last() );
  }
  target->mOut.layer = layer;
  target->mOut.startTransaction();
  if ( errorCode )
    *errorCode = NoError;
  return target.release();
}

bool OrvOgrImportTarget::addFeatures( const OrvFeatureList &features, QString &error )
{
  if ( mFailed || mCommitted || !mOut.layer )
  {
    error = QObject::tr( "The import has ended" );
    return false;
  }
  OrvOgrErrorTrap trap;
  OGRLayerH layer = mOut.layer;
  for ( const OrvFeature &f : features )
  {
    OrvOgrFeatureH out( OGR_F_Create( OGR_L_GetLayerDefn( layer ) ) );
    const OrvAttributes attrs = f.attributes();
    QString message;
    bool ok = true;
    // Attribute i goes to field mIndexes[i]. With indexes 1 and 2 and three attributes, the third
    // is ignored; with one attribute, field 2 stays unset.
    for ( int i = 0; i < mIndexes.size() && i < attrs.size() && ok; ++i )
      ok = OrvOgrUtils::writeValue( out.get(), mIndexes.at( i ), attrs.at( i ), &message );
    const OrvGeometry *g = f.constGeometry();
    // A missing or empty geometry is no error: the feature is stored without one.
    if ( ok && g && !g->isEmpty() )
    {
      OGRGeometryH og = OrvOgrUtils::createGeometry( *g, &message );
      ok = og;
      // The feature takes ownership of og, which must not be destroyed here.
      if ( og )
        OGR_F_SetGeometryDirectly( out.get(), og );
    }
    if ( ok && OrvOgrUtils::storeFeature( OrvOgrUtils::driverName( mOut.dataset() ), layer, out.get(), false, &message ) != OGRERR_NONE )
    {
      ok = false;
      if ( message.isEmpty() )
        message = mOut.cause( trap );
    }
    if ( !ok )
    {
      // Earlier features of the batch are already in the staged layer, so one failure ends the
      // whole import.
      mFailed = true;
      error = QObject::tr( "Feature %1: %2" ).arg( f.id() ).arg( message );
      return false;
    }
  }
  return true;
}

bool OrvOgrImportTarget::createSpatialIndex( QString &error )
{
  if ( mFailed || mCommitted || !mOut.layer )
  {
    error = QObject::tr( "The import has ended" );
    return false;
  }
  // A GeoPackage layer has its index from the start; a shapefile gets one
  // in a file of its own.
  if ( !mShapefile )
    return true;
  OrvOgrErrorTrap trap;
  const QString sql = QStringLiteral( "CREATE SPATIAL INDEX ON %1" )
                      .arg( OrvOgrUtils::quotedIdentifier( QString::fromUtf8( OGR_L_GetName( mOut.layer ) ) ) );
  OGRLayerH result = GDALDatasetExecuteSQL( mOut.dataset(), sql.toUtf8().constData(), nullptr, nullptr );
  if ( result )
    GDALDatasetReleaseResultSet( mOut.dataset(), result );
  // A null result does not tell failure from a statement that returns no rows, so the GDAL error
  // state decides.
  if ( CPLGetLastErrorType() >= CE_Failure )
  {
    mFailed = true;
    error = QObject::tr( "Creating a spatial index failed: %1" ).arg( trap.message() );
    return false;
  }
  return true;
}

bool OrvOgrImportTarget::commit( QString &error )
{
  if ( mFailed || mCommitted )
  {
    error = QObject::tr( "The import has ended" );
    return false;
  }
  // Set before the attempt, so a commit that fails cannot be tried again on this target.
  mCommitted = true;
  return mOut.commit( &error );
}
