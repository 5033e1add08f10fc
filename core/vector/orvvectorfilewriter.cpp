/*
 * Writes features to a vector file through GDAL so that the target changes only when the whole
 * write succeeds. The constructors hand over to init(), which opens a staged data set, finds or
 * creates the layer and maps each source field to a field of the driver. writeFeature() then
 * converts values, transforms and fits the geometry and stores the feature, and finish() commits
 * the staged data. The first fault is kept in mError; from then on no feature is taken and
 * finish() discards the work. A caller who needs the outcome calls finish() before the writer is
 * destroyed.
 */
#include "vector/orvvectorfilewriter.h"

#include <algorithm>

#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

#include "app/orvmessagelog.h"
#include "crs/orvcoordinatetransform.h"
#include "geometry/orvabstractgeometryv2.h"
#include "providers/orvogrutils.h"
#include "providers/orvogrstageddataset.h"
#include "runtime/orvexception.h"
#include "runtime/orvoverridefailures.h"

namespace
{
  /**
   * Makes \a g a geometry of the layer's declared \a type, as a value is
   * made one of its field's type: multi-part for a multi type, its curves
   * straightened for a linear type, Z and M added (as 0) or dropped as the
   * type has them. A geometry of another kind (a line for polygons) stands
   * for none of the type's: false, with \a why set.
   */
  bool fitToType( OrvGeometry &g, OrvWKBTypes::Type type, QString &why )
  {
    const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( type );
    // A layer of unknown type takes any geometry as it is, and one without geometry needs no
    // fitting.
    if ( flat == OrvWKBTypes::Unknown || flat == OrvWKBTypes::NoGeometry || !g.constGet() )
      return true;
    const OrvWKBTypes::Type given = g.constGet()->wkbType();
    const OrvWKBTypes::GeometryType kind = OrvWKBTypes::geometryType( type );
    // A declared type with no single kind of its own skips this test, so points, lines and
    // polygons all pass.
    if ( kind != OrvWKBTypes::UnknownGeometry && OrvWKBTypes::geometryType( given ) != kind )
    {
      why = QStringLiteral( "a %1 is no geometry of the layer's type %2" ).arg( OrvWKBTypes::displayString( given ), OrvWKBTypes::displayString( type ) );
      return false;
    }
    if ( OrvWKBTypes::isCurvedType( given ) && !OrvWKBTypes::isCurvedType( type ) )
      g.convertToStraightSegment();
    if ( ( OrvWKBTypes::isMultiType( type ) || flat == OrvWKBTypes::GeometryCollection ) && !g.isMultipart() )
      g.convertToMultiType();
    // Fetched only now, because the conversions above may replace the geometry object and leave an
    // earlier pointer dangling.
    OrvAbstractGeometryV2 *a = g.geometry();
    // Z and M are settled separately: a PointZ for a PointM layer loses its Z here and gains an M
    // of 0 below.
    if ( OrvWKBTypes::hasZ( type ) && !OrvWKBTypes::hasZ( a->wkbType() ) )
      a->addZValue( 0 );
    else if ( !OrvWKBTypes::hasZ( type ) && OrvWKBTypes::hasZ( a->wkbType() ) )
      a->dropZValue();
    if ( OrvWKBTypes::hasM( type ) && !OrvWKBTypes::hasM( a->wkbType() ) )
      a->addMValue( 0 );
    else if ( !OrvWKBTypes::hasM( type ) && OrvWKBTypes::hasM( a->wkbType() ) )
      a->dropMValue();
    return true;
  }
}

OrvVectorFileWriter::SaveVectorOptions::SaveVectorOptions()
  : driverName( QStringLiteral( "GPKG" ) )
  , actionOnExistingFile( CreateOrOverwriteFile )
  , fileEncoding( QStringLiteral( "UTF-8" ) )
  , ct( nullptr )
  , onlySelectedFeatures( false )
  , skipAttributeCreation( false )
  , symbologyExport( NoSymbology )
  , symbologyScale( 1.0 )
  , overrideGeometryType( OrvWKBTypes::Unknown )
  , forceMulti( false )
  , includeZ( false )
  , fieldValueConverter( nullptr )
{
}

OrvVectorFileWriter::OrvVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
                                          Orvo::WkbType geometryType, const OrvCoordinateReferenceSystem *srs,
                                          const QString &driverName, const QStringList &datasourceOptions,
                                          const QStringList &layerOptions, QString *newFilename, SymbologyExport symbologyExport )
  : mSymbologyExport( symbologyExport )
  , mUncaught( std::uncaught_exceptions() )
{
  init( vectorFileName, fileEncoding, fields, OrvWKBTypes::fromOldWkbType( geometryType ), srs, driverName,
        datasourceOptions, layerOptions, newFilename, QString(), CreateOrOverwriteFile );
}

OrvVectorFileWriter::OrvVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
                                          OrvWKBTypes::Type geometryType, const OrvCoordinateReferenceSystem *srs,
                                          const QString &driverName, const QStringList &datasourceOptions,
                                          const QStringList &layerOptions, QString *newFilename, SymbologyExport symbologyExport )
  : mSymbologyExport( symbologyExport )
  , mUncaught( std::uncaught_exceptions() )
{
  init( vectorFileName, fileEncoding, fields, geometryType, srs, driverName, datasourceOptions, layerOptions, newFilename,
        QString(), CreateOrOverwriteFile );
}

// The converter has to be stored before init() runs, since init() asks it for the definition of
// each field.
OrvVectorFileWriter::OrvVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
                                          OrvWKBTypes::Type geometryType, const OrvCoordinateReferenceSystem *srs,
                                          const QString &driverName, const QStringList &datasourceOptions,
                                          const QStringList &layerOptions, QString *newFilename, SymbologyExport symbologyExport,
                                          FieldValueConverter *converter, const QString &layerName, ActionOnExistingFile action )
  : mSymbologyExport( symbologyExport )
  , mConverter( converter )
  , mUncaught( std::uncaught_exceptions() )
{
  init( vectorFileName, fileEncoding, fields, geometryType, srs, driverName, datasourceOptions, layerOptions, newFilename,
        layerName, action );
}

// The count of exceptions in flight is compared with the one taken at construction. A writer made
// with 0 and destroyed with 1 is being unwound and discards; one made and destroyed with 1, inside
// some other cleanup, still finishes. After finish() mOut is gone, so discarding then does not
// undo a commit.
OrvVectorFileWriter::~OrvVectorFileWriter()
{
  // Only a write that went through without a fault reaches the target.
  if ( std::uncaught_exceptions() > mUncaught || mError != NoError )
    discard();
  else if ( !mFinished && !finish() )
  {
    // The driver refused the data set as it closed (a PDF of features that
    // span no area): nothing reached the target, and nobody asks for the
    // outcome any more, so the log says why.
    OrvMessageLog::logMessage( QObject::tr( "Cannot write %1: %2" ).arg( mFileName, mErrorMessage ), QStringLiteral( "OGR" ) );
  }
}

// Keeps the first fault only, as later ones tend to be its consequences. Setting mError is also
// what stops writeFeature() and makes finish() discard.
void OrvVectorFileWriter::fail( WriterError error, const QString &message )
{
  if ( mError == NoError )
  {
    mError = error;
    mErrorMessage = message;
  }
}

// Each failure after the data set is opened resets mOut, which writeFeature() and finish() read as
// nothing to write to. The layer is handed to mOut as the last step but one, so a layer with only
// part of its fields takes no features.
void OrvVectorFileWriter::init( const QString &vectorFileName, const QString &fileEncoding, const OrvFields &fields,
                                OrvWKBTypes::Type geometryType, const OrvCoordinateReferenceSystem *srs,
                                const QString &driverName, const QStringList &datasourceOptions,
                                const QStringList &layerOptions, QString *newFilename, const QString &layerName,
                                ActionOnExistingFile action )
{
  OrvOgrUtils::registerDrivers();
  // Has to outlive the driver calls below, because cause() reads the reason for their failures
  // from it.
  OrvOgrErrorTrap trap;
  // A write of the driver's that did not reach the disk is the cause of
  // what the driver says next (a file "unreadable, or corrupt").
  auto cause = [&]() { return mOut ? mOut->cause( trap ) : trap.cause(); };
  GDALDriverH driver = GDALGetDriverByName( driverName.toUtf8().constData() );
  // GDAL also has raster drivers and drivers that only read, so finding the name is not enough.
  if ( !driver || !GDALGetMetadataItem( driver, GDAL_DCAP_VECTOR, nullptr )
       || !GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) )
  {
    fail( ErrDriverNotFound, QStringLiteral( "OGR driver for '%1' not found or it cannot create vector files" ).arg( driverName ) );
    return;
  }
  if ( vectorFileName.isEmpty() )
  {
    fail( ErrCreateDataSource, QStringLiteral( "no file name given" ) );
    return;
  }

  // The driver's extension is added to a name that has none of its own.
  mFileName = vectorFileName;
  const QString extensions = QString::fromUtf8( GDALGetMetadataItem( driver, GDAL_DMD_EXTENSIONS, nullptr ) );
  const QStringList exts = extensions.split( ' ', Qt::SkipEmptyParts );
  if ( !exts.isEmpty() )
  {
    const QString suffix = QFileInfo( mFileName ).suffix();
    // Case is ignored, so ROADS.GPKG stays as it is. A dot within the name does not count as an
    // extension: "roads.v2" written as GeoPackage becomes "roads.v2.gpkg".
    if ( !exts.contains( suffix, Qt::CaseInsensitive ) )
      mFileName += '.' + OrvOgrUtils::defaultExtension( driver );
  }
  if ( newFilename )
    *newFilename = mFileName;

  // Tested on the completed name, the one that is opened. Where no such file exists, the append
  // and overwrite-layer actions make a new file too.
  const bool intoExisting = action != CreateOrOverwriteFile && QFileInfo::exists( mFileName );
  mOut.reset( new OrvOgrStagedDataset );
  QString error;
  if ( !mOut->open( driver, mFileName, intoExisting, datasourceOptions, &error ) )
  {
    fail( ErrCreateDataSource, error );
    mOut.reset();
    return;
  }
  GDALDatasetH ds = mOut->dataset();

  // Only the last extension is cut off, so "roads.v2.gpkg" gives the layer name "roads.v2".
  const QString name = layerName.isEmpty() ? QFileInfo( mFileName ).completeBaseName() : layerName;
  const QByteArray nameUtf8 = name.toUtf8();
  OGRLayerH existing = intoExisting ? GDALDatasetGetLayerByName( ds, nameUtf8.constData() ) : nullptr;
  if ( existing && action == CreateOrOverwriteLayer )
  {
    for ( int i = 0; i < GDALDatasetGetLayerCount( ds ); ++i )
    {
      // GDAL deletes a layer by its index, so the index is found by comparing handles.
      if ( GDALDatasetGetLayer( ds, i ) == existing )
      {
        if ( GDALDatasetDeleteLayer( ds, i ) != OGRERR_NONE )
        {
          fail( ErrCreateLayer, QStringLiteral( "cannot replace layer '%1': %2" ).arg( name, cause() ) );
          mOut.reset();
          return;
        }
        break;
      }
    }
    // The handle is dead once the layer is deleted; null makes the code below create the layer and
    // its fields anew.
    existing = nullptr;
  }

  OrvOgrSpatialReferenceH ogrSrs;
  // Without a valid reference system the handle stays empty and a new layer is created without
  // one. An existing layer keeps its own.
  if ( srs && srs->isValid() )
  {
    ogrSrs.reset( OrvOgrUtils::createSpatialReference( *srs ) );
    if ( !ogrSrs )
    {
      fail( ErrProjection, QStringLiteral( "the coordinate reference system %1 cannot be given to OGR" ).arg( srs->authid() ) );
      mOut.reset();
      return;
    }
  }

  OGRLayerH layer = existing;
  if ( !layer )
  {
    QStringList options = layerOptions;
    const QString encoding = convertCodecNameForEncodingOption( fileEncoding );
    // An ENCODING option given by the caller, in upper or lower case, wins over the file encoding.
    if ( driverName == QLatin1String( "ESRI Shapefile" ) && !encoding.isEmpty()
         && !options.filter( QRegularExpression( QStringLiteral( "^ENCODING=" ), QRegularExpression::CaseInsensitiveOption ) ).size() )
      options << QStringLiteral( "ENCODING=%1" ).arg( encoding );
    char **csl = OrvOgrUtils::toCsl( options );
    layer = GDALDatasetCreateLayer( ds, nameUtf8.constData(), ogrSrs.get(), OrvOgrUtils::toOgrType( geometryType ), csl );
    CSLDestroy( csl );
    if ( !layer )
    {
      fail( ErrCreateLayer, QStringLiteral( "cannot create layer '%1': %2" ).arg( name, cause() ) );
      mOut.reset();
      return;
    }
  }

  // Fields: matched by name in an existing layer; created where missing
  // unless the layer is appended to without new fields.
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  // One entry for each source field, in source order. A -1 that remains makes writeFeature() skip
  // the field.
  mOut->ogrIndexes.fill( -1, fields.count() );
  for ( int i = 0; i < fields.count(); ++i )
  {
    OrvField field = fields.at( i );
    if ( mConverter )
    {
      // Made before the converter is called, so that a failure during the call is noticed; the
      // returned field alone would not show it.
      const OrvOverrideFailures watch;
      field = mConverter->fieldDefinition( fields.at( i ) );
      if ( watch.occurred() )
      {
        fail( ErrAttributeCreationFailed, QStringLiteral( "the field value converter failed on the field %1" ).arg( fields.at( i ).name() ) );
        mOut.reset();
        return;
      }
    }
    if ( existing )
    {
      const int idx = OGR_FD_GetFieldIndex( defn, field.name().toUtf8().constData() );
      // With AppendToLayerNoNewFields a field the layer lacks keeps -1 and its values are left
      // out. The other actions fall through and create it.
      if ( idx >= 0 || action == AppendToLayerNoNewFields )
      {
        mOut->ogrIndexes[i] = idx;
        continue;
      }
    }
    OrvOgrFieldDefnH fd( OrvOgrUtils::createFieldDefn( field, driver ) );
    if ( !fd )
    {
      fail( ErrAttributeTypeUnsupported, QStringLiteral( "unsupported type for field %1" ).arg( field.name() ) );
      mOut.reset();
      return;
    }
    // Taken before the field is created, to tell afterwards whether the driver added one.
    const int before = OGR_FD_GetFieldCount( defn );
    // TRUE lets the driver adapt the definition to what its format can hold, so the name may
    // change as well.
    if ( OGR_L_CreateField( layer, fd.get(), TRUE ) != OGRERR_NONE )
    {
      fail( ErrAttributeCreationFailed, QStringLiteral( "creation of field %1 failed: %2" ).arg( field.name(), cause() ) );
      mOut.reset();
      return;
    }
    // The field the driver gives the name (a format of its own fields, as
    // GPX, has one already); a name it changed is the field it added.
    int index = OGR_FD_GetFieldIndex( defn, OGR_Fld_GetNameRef( fd.get() ) );
    // A Shapefile cuts "population_2020" to "population", so the lookup by the full name fails. If
    // the layer had 3 fields and now has 4, the new one is at index 3.
    if ( index < 0 && OGR_FD_GetFieldCount( defn ) == before + 1 )
      index = before;
    if ( index < 0 )
    {
      fail( ErrAttributeCreationFailed, QStringLiteral( "creation of field %1 failed: the driver holds no such field" ).arg( field.name() ) );
      mOut.reset();
      return;
    }
    mOut->ogrIndexes[i] = index;
  }
  mOut->layer = layer;
  // Started once the layer and its fields are complete, so that it covers the features and not the
  // schema changes.
  mOut->startTransaction();
}

void OrvVectorFileWriter::setSymbologyScaleDenominator( double d )
{
  mSymbologyScaleDenominator = d;
}

void OrvVectorFileWriter::setCoordinateTransform( const OrvCoordinateTransform *ct )
{
  // The writer keeps a clone, so the caller's transform may go before the features are written.
  // Null removes the transform.
  mCt.reset( ct ? ct->clone() : nullptr );
}

bool OrvVectorFileWriter::addFeature( OrvFeature &feature, OrvFeatureRendererV2 *renderer, Orvo::UnitType outputUnit )
{
  return writeFeature( feature, featureStyles( feature, renderer, outputUnit ) );
}

// One refused feature ends the whole write: each failure here goes through fail(), so later calls
// return false and finish() commits nothing. Callers cannot skip a bad feature and go on.
bool OrvVectorFileWriter::writeFeature( OrvFeature &feature, const QStringList &styles )
{
  if ( !mOut || !mOut->layer || mError != NoError )
  {
    // After a fault the write can no longer succeed: nothing more is taken.
    if ( mError == NoError )
      fail( ErrFeatureWriteFailed, QStringLiteral( "the writer is finished" ) );
    return false;
  }
  OGRLayerH layer = mOut->layer;
  OrvOgrFeatureH f( OGR_F_Create( OGR_L_GetLayerDefn( layer ) ) );
  const QVector<int> &indexes = mOut->ogrIndexes;
  QString error;
  for ( int i = 0; i < indexes.size(); ++i )
  {
    // Source and driver positions differ once a field is left out. With indexes {0, -1, 1}, source
    // field 2 is read and converted as 2 but written to driver field 1.
    if ( indexes.at( i ) < 0 )
      continue;
    QVariant value = feature.attribute( i );
    if ( mConverter )
    {
      const OrvOverrideFailures watch;
      value = mConverter->convert( i, value );
      if ( watch.occurred() )
      {
        fail( ErrFeatureWriteFailed, QStringLiteral( "feature %1 not written: the field value converter failed on field %2" ).arg( feature.id() ).arg( i ) );
        return false;
      }
    }
    if ( !OrvOgrUtils::writeValue( f.get(), indexes.at( i ), value, &error ) )
    {
      fail( ErrFeatureWriteFailed, QStringLiteral( "feature %1 not written: %2" ).arg( feature.id() ).arg( error ) );
      return false;
    }
  }
  const OrvGeometry *geometry = feature.constGeometry();
  // A missing or empty geometry, or a layer without geometry, is no fault: the feature is written
  // with its attributes alone.
  if ( geometry && !geometry->isEmpty() && OGR_L_GetGeomType( layer ) != wkbNone )
  {
    // A copy, so that the caller's feature keeps its coordinates and type.
    OrvGeometry g = *geometry;
    if ( mCt )
    {
      // A transform can fail by its return value or by an exception; both leave this false and end
      // in the same fault.
      bool moved = false;
      try
      {
        moved = g.transform( *mCt ) == 0;
      }
      catch ( const OrvCsException & )
      {
      }
      if ( !moved )
      {
        fail( ErrProjection, QStringLiteral( "feature %1 not written: its geometry could not be transformed" ).arg( feature.id() ) );
        return false;
      }
    }
    // Done apart from fitToType(), which leaves geometries for a layer of unknown type unchanged.
    if ( mForceMulti && !g.isMultipart() )
      g.convertToMultiType();
    // Fitted to the type the layer reports, which may differ from the one asked for when appending
    // or when the driver changed it.
    if ( !fitToType( g, OrvOgrUtils::fromOgrType( OGR_L_GetGeomType( layer ) ), error ) )
    {
      fail( ErrFeatureWriteFailed, QStringLiteral( "feature %1 not written: %2" ).arg( feature.id() ).arg( error ) );
      return false;
    }
    OGRGeometryH og = OrvOgrUtils::createGeometry( g, &error );
    if ( !og )
    {
      fail( ErrFeatureWriteFailed, QStringLiteral( "feature %1 not written: %2" ).arg( feature.id() ).arg( error ) );
      return false;
    }
    // The feature takes ownership of the geometry, so it must not be destroyed here.
    OGR_F_SetGeometryDirectly( f.get(), og );
  }
  // One feature for each style (the same feature once for each symbol
  // layer), or one without a style.
  for ( int i = 0; i < std::max( 1, static_cast<int>( styles.size() ) ); ++i )
  {
    // Three styles store the feature three times with the same attributes and geometry; an empty
    // list gives one pass that sets no style.
    if ( !styles.isEmpty() )
    {
      OGR_F_SetStyleString( f.get(), styles.at( i ).toUtf8().constData() );
      // Storing can leave the id the driver assigned in the feature. Without clearing it, the
      // second pass would be stored under the id of the first.
      OGR_F_SetFID( f.get(), OGRNullFID );
    }
    // A new trap for each pass keeps a message from an earlier store out of the reason given for
    // this one.
    OrvOgrErrorTrap trap;
    QString refused;
    if ( OrvOgrUtils::storeFeature( OrvOgrUtils::driverName( mOut->dataset() ), layer, f.get(), false, &refused ) != OGRERR_NONE )
    {
      // A refusal explained by storeFeature() itself comes before what the driver reported.
      QString why = refused.isEmpty() ? mOut->cause( trap ) : refused;
      if ( why.isEmpty() )
        why = QStringLiteral( "the driver gave no reason" );
      fail( ErrFeatureWriteFailed, QStringLiteral( "feature %1 not written: %2" ).arg( feature.id() ).arg( why ) );
      return false;
    }
  }
  return true;
}

// May be called more than once and without a data set. Marking the writer finished makes a later
// finish() return false instead of trying to commit.
void OrvVectorFileWriter::discard()
{
  if ( mOut )
    mOut->discard();
  mOut.reset();
  mFinished = true;
  mFinishResult = false;
}

bool OrvVectorFileWriter::finish()
{
  // A repeated call returns the first result and does not commit again.
  if ( mFinished )
    return mFinishResult;
  mFinished = true;
  if ( !mOut || mError != NoError )
  {
    discard();
    return mFinishResult = false;
  }
  QString error;
  mFinishResult = mOut->commit( &error );
  // Recording the fault makes the destructor take its discard branch, so a failure the caller has
  // already been told of is not logged too.
  if ( !mFinishResult )
    fail( ErrCreateDataSource, error );
  // Released after success as well as failure, so a later writeFeature() is refused.
  mOut.reset();
  return mFinishResult;
}
