// Writing a whole vector layer with the file writer.
#include "vector/orvvectorfilewriter.h"

#include "crs/orvcoordinatetransform.h"
#include "providers/orvogrutils.h"
#include "providers/orvvectordataprovider.h"
#include "runtime/orvexception.h"
#include "runtime/orvscriptinterrupts.h"
#include "vector/orvvectorlayer.h"

#include <memory>

// Turns a destination CRS into a transform and hands over to the overload that takes one. A CRS
// that is null, invalid or equal to the layer's gives no transform, and the file then gets the
// layer's own CRS. A null layer is let through here because the options overload refuses it.
OrvVectorFileWriter::WriterError OrvVectorFileWriter::writeAsVectorFormat(
  OrvVectorLayer *layer, const QString &fileName, const QString &fileEncoding, const OrvCoordinateReferenceSystem *destCRS,
  const QString &driverName, bool onlySelected, QString *errorMessage, const QStringList &datasourceOptions,
  const QStringList &layerOptions, bool skipAttributeCreation, QString *newFilename, SymbologyExport symbologyExport,
  double symbologyScale, const OrvRectangle *filterExtent, OrvWKBTypes::Type overrideGeometryType, bool forceMulti,
  bool includeZ, const OrvAttributeList &attributes, FieldValueConverter *fieldValueConverter )
{
  // A layer without a CRS written in another gets a transform from none,
  // which the writing refuses.
  std::unique_ptr<OrvCoordinateTransform> ct;
  if ( layer && destCRS && destCRS->isValid() && ( !layer->crs().isValid() || *destCRS != layer->crs() ) )
    ct.reset( new OrvCoordinateTransform( layer->crs(), *destCRS ) );
  // The transform lives in this call's frame. The pointer passed on is borrowed, so nothing may
  // keep it after the writing returns.
  return writeAsVectorFormat( layer, fileName, fileEncoding, ct.get(), driverName, onlySelected, errorMessage,
                              datasourceOptions, layerOptions, skipAttributeCreation, newFilename, symbologyExport,
                              symbologyScale, filterExtent, overrideGeometryType, forceMulti, includeZ, attributes,
                              fieldValueConverter );
}

// Packs the argument list into SaveVectorOptions, so that the checks and the writing exist only
// once, in the options overload. Options without an argument here, such as the layer name and the
// action on an existing file, keep their defaults.
OrvVectorFileWriter::WriterError OrvVectorFileWriter::writeAsVectorFormat(
  OrvVectorLayer *layer, const QString &fileName, const QString &fileEncoding, const OrvCoordinateTransform *ct,
  const QString &driverName, bool onlySelected, QString *errorMessage, const QStringList &datasourceOptions,
  const QStringList &layerOptions, bool skipAttributeCreation, QString *newFilename, SymbologyExport symbologyExport,
  double symbologyScale, const OrvRectangle *filterExtent, OrvWKBTypes::Type overrideGeometryType, bool forceMulti,
  bool includeZ, const OrvAttributeList &attributes, FieldValueConverter *fieldValueConverter )
{
  SaveVectorOptions options;
  options.driverName = driverName;
  options.fileEncoding = fileEncoding;
  options.ct = ct;
  options.onlySelectedFeatures = onlySelected;
  options.datasourceOptions = datasourceOptions;
  options.layerOptions = layerOptions;
  options.skipAttributeCreation = skipAttributeCreation;
  options.symbologyExport = symbologyExport;
  options.symbologyScale = symbologyScale;
  // A null pointer leaves the default extent of the options in place.
  if ( filterExtent )
    options.filterExtent = *filterExtent;
  options.overrideGeometryType = overrideGeometryType;
  options.forceMulti = forceMulti;
  options.includeZ = includeZ;
  options.attributes = attributes;
  options.fieldValueConverter = fieldValueConverter;
  return writeAsVectorFormat( layer, fileName, options, newFilename, errorMessage );
}

// Checks the input, settles fields, geometry type and CRS, creates the writer, copies the features
// one by one and calls finish(). Once the writer exists, a failure before finish() goes through
// discard(), so that part of a layer does not replace the target.
OrvVectorFileWriter::WriterError OrvVectorFileWriter::writeAsVectorFormat( OrvVectorLayer *layer, const QString &fileName,
    const SaveVectorOptions &options, QString *newFilename, QString *errorMessage )
{
  // Every return goes through here, so a caller's message is also reset to an empty string on
  // success.
  auto outcome = [&]( WriterError error, const QString &message ) {
    if ( errorMessage )
      *errorMessage = message;
    return error;
  };
  if ( !layer || !layer->isValid() || !layer->dataProvider() )
    return outcome( ErrInvalidLayer, QStringLiteral( "invalid layer" ) );

  // The fields written: the chosen ones (all by default) in their order.
  const OrvFields layerFields = layer->fields();
  OrvAttributeList chosen;
  if ( !options.skipAttributeCreation )
  {
    // With skipAttributeCreation the list stays empty and the features go out without attributes.
    chosen = options.attributes.isEmpty() ? layerFields.allAttributesList() : options.attributes;
    for ( int i : chosen )
    {
      // Checked before the index is used to fetch a field below: a layer with 3 fields takes 0 to
      // 2.
      if ( i < 0 || i >= layerFields.count() )
        return outcome( ErrAttributeCreationFailed, QStringLiteral( "the layer has no field %1" ).arg( i ) );
    }
  }
  OrvFields fields;
  for ( int i : chosen )
    fields.append( layerFields.at( i ) );

  // Unknown stands for "no override" here, so the provider's type is used.
  OrvWKBTypes::Type type = options.overrideGeometryType != OrvWKBTypes::Unknown ? options.overrideGeometryType
                           : layer->dataProvider()->wkbType();
  // The two steps add up: a polygon layer with forceMulti and includeZ is written as multi polygon
  // with Z. A layer without geometry stays so whatever the flags say.
  if ( options.forceMulti && type != OrvWKBTypes::NoGeometry )
    type = OrvWKBTypes::multiType( type );
  if ( options.includeZ && type != OrvWKBTypes::NoGeometry )
    type = OrvWKBTypes::addZ( type );

  // Coordinates of no known CRS are not put into one: they would keep
  // their values under its name.
  if ( options.ct && options.ct->destCRS().isValid() && !options.ct->sourceCrs().isValid() && type != OrvWKBTypes::NoGeometry )
    return outcome( ErrProjection, QStringLiteral( "source layer has no coordinate system" ) );
  const OrvCoordinateReferenceSystem destCrs = options.ct ? options.ct->destCRS() : layer->crs();
  QString written;
  OrvVectorFileWriter writer( fileName, options.fileEncoding, fields, type, &destCrs, options.driverName,
                              options.datasourceOptions, options.layerOptions, &written, options.symbologyExport,
                              options.fieldValueConverter, options.layerName, options.actionOnExistingFile );
  // Handed out before the error check, so the caller gets the name also when the writer failed to
  // open.
  if ( newFilename )
    *newFilename = written;
  writer.setSymbologyScaleDenominator( options.symbologyScale );
  writer.setForceMulti( options.forceMulti );
  // A short-circuited transform changes no coordinates and is not set. The same test guards the
  // box and the geometries below, so all three agree on whether coordinates move.
  if ( options.ct && !options.ct->isShortCircuited() )
    writer.setCoordinateTransform( options.ct );
  if ( writer.hasError() != NoError )
  {
    // Both are read before discard(), so the cause reported does not depend on what discarding
    // does to the writer.
    const WriterError error = writer.hasError();
    const QString message = writer.errorMessage();
    writer.discard();
    return outcome( error, message );
  }

  // The extent is in the file's CRS: the layer is asked for its box there
  // and each geometry is checked once transformed.
  OrvFeatureRequest request;
  // A null or empty extent means no filter, not a filter that nothing passes.
  const bool byExtent = !options.filterExtent.isNull() && !options.filterExtent.isEmpty();
  if ( byExtent )
  {
    OrvRectangle box = options.filterExtent;
    if ( options.ct && !options.ct->isShortCircuited() )
    {
      try
      {
        // Reversed, since the extent is in the file's CRS and the request filters in the layer's.
        // The result is a box around the transformed extent and can take in more than it, hence
        // the second test on each geometry.
        box = options.ct->transformBoundingBox( box, OrvCoordinateTransform::ReverseTransform );
      }
      catch ( ... )
      {
        writer.discard();
        return outcome( ErrProjection, QStringLiteral( "the filter extent cannot be transformed to the layer's CRS" ) );
      }
    }
    request.setFilterRect( box );
  }
  if ( options.onlySelectedFeatures )
    request.setFilterFids( layer->selectedFeaturesIds() );

  // Interrupted in an override the writing calls (the renderer's styles,
  // the layer's filter), the target stays as it was.
  const OrvScriptInterrupts interrupts;
  const OrvScriptInterrupts::Watch watch( interrupts );
  OrvFeatureIterator it = layer->getFeatures( request );
  OrvFeature f;
  OrvFeature out( fields );
  while ( !interrupts.occurred() && it.nextFeature( f ) )
  {
    // Position k is the output field, chosen.at( k ) the layer's. With attributes 4 and 1,
    // values[0] takes attribute 4 and values[1] attribute 1, the order in which fields was built.
    OrvAttributes values( chosen.size() );
    for ( int k = 0; k < chosen.size(); ++k )
      values[k] = f.attribute( chosen.at( k ) );
    out.setAttributes( values );
    out.setFeatureId( f.id() );
    // With an extent a feature without geometry is left out; with no extent it is written with an
    // empty one.
    if ( byExtent && ( !f.constGeometry() || f.constGeometry()->isEmpty() ) )
      continue;
    if ( f.constGeometry() && !f.constGeometry()->isEmpty() )
    {
      OrvGeometry g = *f.constGeometry();
      if ( byExtent )
      {
        // A geometry that has no place in the file's CRS is not in its extent.
        OrvGeometry moved = g;
        try
        {
          if ( options.ct && !options.ct->isShortCircuited() && moved.transform( *options.ct ) != 0 )
            continue;
        }
        catch ( const OrvCsException & )
        {
          continue;
        }
        if ( !moved.intersects( options.filterExtent ) )
          continue;
      }
      // The untransformed geometry goes on: the writer holds the transform, and the moved copy
      // served only the extent test.
      out.setGeometry( g );
    }
    else
      out.setGeometry( OrvGeometry() );
    // The layer's renderer styles the feature as the layer has it, all its attributes there.
    const QStringList styles = options.symbologyExport == NoSymbology ? QStringList()
                               : writer.featureStyles( f, layer->rendererV2(), destCrs.mapUnits() );
    if ( !writer.writeFeature( out, styles ) )
    {
      const WriterError error = writer.hasError();
      const QString message = writer.errorMessage();
      writer.discard();
      return outcome( error, message );
    }
  }
  // The loop ends alike on an interruption, a read error and the last feature, so the cause is
  // sorted out here. A read error takes precedence and is reported below.
  if ( interrupts.occurred() && it.readError().isEmpty() )
  {
    writer.discard();
    return outcome( ErrFeatureWriteFailed, QStringLiteral( "the writing was interrupted by the user (in a function of the script)" ) );
  }
  if ( !it.readError().isEmpty() )
  {
    // The layer's features would be written in part: the target stays as it was.
    writer.discard();
    return outcome( ErrInvalidLayer, QStringLiteral( "reading the layer's features failed: %1" ).arg( it.readError() ) );
  }
  // A failed finish() that left no error code is still reported as a failure, as
  // ErrCreateDataSource.
  if ( !writer.finish() )
    return outcome( writer.hasError() == NoError ? ErrCreateDataSource : writer.hasError(), writer.errorMessage() );
  return outcome( NoError, QString() );
}

// Tells whether appending these attributes to an existing data set would need fields it lacks. A
// data set or layer that cannot be opened gives false, as does a null layer.
bool OrvVectorFileWriter::areThereNewFieldsToCreate( const QString &datasetName, const QString &layerName,
    OrvVectorLayer *layer, const OrvAttributeList &attributes )
{
  if ( !layer )
    return false;
  OrvOgrUtils::registerDrivers();
  OrvOgrErrorTrap trap;
  // Opened without the update flag, so read-only.
  OrvOgrDatasetH ds( GDALOpenEx( datasetName.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr ) );
  if ( !ds )
    return false;
  OGRLayerH target = GDALDatasetGetLayerByName( ds.get(), layerName.toUtf8().constData() );
  if ( !target )
    return false;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( target );
  const OrvFields fields = layer->fields();
  const OrvAttributeList chosen = attributes.isEmpty() ? fields.allAttributesList() : attributes;
  for ( int i : chosen )
  {
    // OGR gives -1 for a name it does not find. Indexes outside the layer's fields are passed
    // over, and the first missing name settles the answer.
    if ( i >= 0 && i < fields.count() && OGR_FD_GetFieldIndex( defn, fields.at( i ).name().toUtf8().constData() ) < 0 )
      return true;
  }
  return false;
}
