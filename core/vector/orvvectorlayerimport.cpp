/*
 * Features pass through a buffer into a new layer by one of two routes, chosen in the constructor:
 * an import target that writes in a transaction, or a plain provider opened on a freshly created
 * empty layer. addFeature() fills the buffer, flushBuffer() empties it into the route in use, and
 * finish() flushes the rest and commits a target. The first failure is kept in mError, which the
 * later steps check before they write. importLayer() drives the whole sequence for an existing
 * layer: create, read, transform, write, index, commit.
 */
#include "vector/orvvectorlayerimport.h"

#include <exception>

#include "crs/orvcoordinatetransform.h"
#include "providers/orvproviderimporttarget.h"
#include "providers/orvproviderregistry.h"
#include "providers/orvvectordataprovider.h"
#include "runtime/orvexception.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // Features held before a flush: of 2500 features, addFeature() writes two batches of 1000 and
  // finish() the last 500.
  const int BUFFER_SIZE = 1000;
}

OrvVectorLayerImport::OrvVectorLayerImport( const QString &uri, const QString &providerKey, const OrvFields &fields,
    Orvo::WkbType geometryType, const OrvCoordinateReferenceSystem *crs, bool overwrite,
    const QMap<QString, QVariant> *options, QProgressDialog *progress )
  : OrvVectorLayerImport( uri, providerKey, fields, OrvWKBTypes::fromOldWkbType( geometryType ), crs, overwrite, options, progress )
{
}

// A failure here does not throw: it is recorded through fail() and leaves both mTarget and
// mProvider null, so addFeature() refuses features. Callers have to check hasError() after
// construction, as importLayer() does.
OrvVectorLayerImport::OrvVectorLayerImport( const QString &uri, const QString &providerKey, const OrvFields &fields,
    OrvWKBTypes::Type geometryType, const OrvCoordinateReferenceSystem *crs, bool overwrite,
    const QMap<QString, QVariant> *options, QProgressDialog *progress )
  : mAttributeCount( -1 )
  , mProgress( progress )
  , mUncaught( std::uncaught_exceptions() )
{
  OrvProviderRegistry *registry = OrvProviderRegistry::instance();
  if ( !registry->providerMetadata( providerKey ) )
  {
    fail( ErrInvalidProvider, QStringLiteral( "unknown provider '%1'" ).arg( providerKey ) );
    return;
  }
  // Keeps a provider's code only within the range of ImportError: 12 stays ErrUserCancelled, while
  // 13 or -1 becomes ErrCreateLayer. A 0 becomes ErrCreateLayer too, so a creation that failed
  // without a code is not recorded as NoError.
  auto errorOf = []( int code ) {
    return code > 0 && code <= ErrUserCancelled ? static_cast<ImportError>( code ) : ErrCreateLayer;
  };
  // An import target is preferred; createEmptyLayer is looked up only for a provider that lacks
  // this function.
  if ( auto create = reinterpret_cast<OrvProviderCreateImportTargetFunction *>( registry->function( providerKey, QStringLiteral( "createImportTarget" ) ) ) )
  {
    int code = ErrCreateLayer;
    QString message;
    mTarget.reset( create( uri, fields, geometryType, crs ? *crs : OrvCoordinateReferenceSystem(), overwrite,
                           &mOldToNewAttrIdx, &code, &message, options ) );
    if ( !mTarget )
      fail( errorOf( code ), QStringLiteral( "creation of the layer failed: %1" ).arg( message ) );
    return;
  }
  if ( !registry->function( providerKey, QStringLiteral( "createEmptyLayer" ) ) )
  {
    fail( ErrProviderUnsupportedFeature, QStringLiteral( "the provider '%1' cannot create layers" ).arg( providerKey ) );
    return;
  }
  QString message;
  const int code = registry->createEmptyLayer( providerKey, uri, fields, OrvWKBTypes::toOldWkbType( geometryType ),
                   crs ? *crs : OrvCoordinateReferenceSystem(), overwrite, &mOldToNewAttrIdx, &message, options );
  if ( code != NoError )
  {
    fail( errorOf( code ), QStringLiteral( "creation of the layer failed: %1" ).arg( message ) );
    return;
  }
  // The highest new index plus one: a map of 0 to 0 and 1 to 3 gives 4, and an empty map gives 0
  // because the count starts at -1.
  for ( int idx : mOldToNewAttrIdx )
    mAttributeCount = std::max( mAttributeCount, idx );
  ++mAttributeCount;

  // The unique_ptr owns the provider until the cast and the validity check have passed, so the
  // early return below deletes it.
  std::unique_ptr<OrvDataProvider> provider( registry->provider( providerKey, uri ) );
  auto *vector = qobject_cast<OrvVectorDataProvider *>( provider.get() );
  if ( !vector || !vector->isValid() )
  {
    fail( ErrInvalidLayer, QStringLiteral( "the new layer could not be opened: %1" ).arg( uri ) );
    return;
  }
  // Both pointers name the same object: without the release it would be deleted at the end of the
  // constructor while mProvider still held it.
  provider.release();
  mProvider.reset( vector );
}

// The count is compared with the one taken at construction, not with zero: an importer made while
// one exception already unwinds still commits at a count of 1 and is dropped only at 2 or more.
OrvVectorLayerImport::~OrvVectorLayerImport()
{
  // Dropping the target without a commit rolls it back.
  if ( std::uncaught_exceptions() > mUncaught || mError != NoError )
    return;
  // After an explicit finish() this call finds an empty buffer and no target, so it writes nothing
  // twice.
  finish();
}

bool OrvVectorLayerImport::rollBack( const QString &error )
{
  // Dropping the target rolls its transaction back: no feature stays.
  mTarget.reset();
  // Set rather than added to, because the earlier batches are lost with this one: a failure in the
  // third batch of 1000 gives 3000.
  mErrorCount = mFeatureCount;
  fail( ErrFeatureWriteFailed, QStringLiteral( "the import was rolled back: %1" ).arg( error ) );
  return false;
}

bool OrvVectorLayerImport::finish()
{
  if ( !flushBuffer() )
    return false;
  // Without a target there is nothing to commit, as the provider already has its batches.
  if ( !mTarget || mError != NoError )
    return mError == NoError;
  QString error;
  if ( !mTarget->commit( error ) )
    return rollBack( error );
  mTarget.reset();
  return true;
}

void OrvVectorLayerImport::fail( ImportError error, const QString &message )
{
  // Later errors do not replace the first, so errorMessage() keeps naming the original cause.
  if ( mError == NoError )
  {
    mError = error;
    mErrorMessage = message;
  }
}

bool OrvVectorLayerImport::addFeature( OrvFeature &feature )
{
  if ( mTarget && mError == NoError )
  {
    // A target maps the attributes itself.
    mFeatureBuffer << feature;
    // Counted before the flush, so that a rollBack() during that flush includes this feature in
    // mErrorCount.
    ++mFeatureCount;
    if ( mFeatureBuffer.size() >= BUFFER_SIZE )
      return flushBuffer();
    return true;
  }
  if ( !mProvider || mError != NoError )
    return false;
  OrvFeature out( mProvider->fields(), feature.id() );
  const OrvAttributes attrs = feature.attributes();
  // The map leads from the given field index to the new layer's: with 0 to 0 and 2 to 1, the third
  // value lands in the second field and the second value is dropped. Indices beyond a short
  // attribute list are skipped.
  for ( auto it = mOldToNewAttrIdx.constBegin(); it != mOldToNewAttrIdx.constEnd(); ++it )
  {
    if ( it.key() < attrs.size() )
      out.setAttribute( it.value(), attrs.at( it.key() ) );
  }
  if ( const OrvGeometry *g = feature.constGeometry() )
    out.setGeometry( *g );
  mFeatureBuffer << out;
  if ( mFeatureBuffer.size() >= BUFFER_SIZE )
    return flushBuffer();
  return true;
}

bool OrvVectorLayerImport::flushBuffer()
{
  if ( mFeatureBuffer.isEmpty() )
    return true;
  if ( ( !mProvider && !mTarget ) || mError != NoError )
  {
    mFeatureBuffer.clear();
    return false;
  }
  if ( mTarget )
  {
    QString error;
    const bool ok = mTarget->addFeatures( mFeatureBuffer, error );
    // Emptied whether or not the batch was taken, so a failed batch is not offered again.
    mFeatureBuffer.clear();
    return ok || rollBack( error );
  }
  // On this route only the failing batch counts as errors, and nothing here takes earlier batches
  // back: if the second flush fails with 200 features, mErrorCount is 200.
  if ( !mProvider->addFeatures( mFeatureBuffer ) )
  {
    mErrorCount += mFeatureBuffer.size();
    const QStringList errors = mProvider->errors();
    fail( ErrFeatureWriteFailed, QStringLiteral( "%1 features could not be added: %2" ).arg( mFeatureBuffer.size() )
          .arg( errors.isEmpty() ? QString() : errors.last() ) );
    mFeatureBuffer.clear();
    return false;
  }
  mFeatureBuffer.clear();
  return true;
}

bool OrvVectorLayerImport::createSpatialIndex()
{
  // The buffer goes first so the target has all features when it builds the index. A failed index
  // rolls back the whole import, since nothing is committed yet.
  if ( mTarget )
  {
    QString error;
    if ( !flushBuffer() )
      return false;
    return mTarget->createSpatialIndex( error ) || rollBack( error );
  }
  // A provider that cannot build an index is no failure; importLayer() needs true here to go on to
  // finish().
  if ( !mProvider || !( mProvider->capabilities() & OrvVectorDataProvider::CreateSpatialIndex ) )
    return true;
  return mProvider->createSpatialIndex();
}

OrvVectorLayerImport::ImportError OrvVectorLayerImport::importLayer( OrvVectorLayer *layer, const QString &uri,
    const QString &providerKey, const OrvCoordinateReferenceSystem *destCRS, bool onlySelected, QString *errorMessage,
    bool skipAttributeCreation, const QMap<QString, QVariant> *options, QProgressDialog *progress )
{
  auto outcome = [&]( ImportError error, const QString &message ) {
    if ( errorMessage )
      *errorMessage = message;
    return error;
  };
  if ( !layer || !layer->isValid() || !layer->dataProvider() )
    return outcome( ErrInvalidLayer, QStringLiteral( "invalid layer" ) );

  const OrvCoordinateReferenceSystem outputCrs = destCRS && destCRS->isValid() ? *destCRS : layer->crs();
  std::unique_ptr<OrvCoordinateTransform> ct;
  // With either system unknown, or both equal, no transform is made and the coordinates are copied
  // as they are.
  if ( outputCrs.isValid() && layer->crs().isValid() && outputCrs != layer->crs() )
    ct.reset( new OrvCoordinateTransform( layer->crs(), outputCrs ) );

  const OrvFields fields = skipAttributeCreation ? OrvFields() : layer->fields();
  ImportError error = NoError;
  QString message;
  {
    const bool overwrite = options && options->value( QStringLiteral( "overwrite" ) ).toBool();
    // A source whose single type holds parts (a Shapefile's polygons) is
    // imported as its multi type; into a multi type (of such a source or
    // a layer of single and multi geometries settled as multi) every
    // geometry goes multi-part.
    const OrvWKBTypes::Type sourceType = layer->dataProvider()->wkbType();
    const OrvWKBTypes::Type type = layer->dataProvider()->singleTypeHoldsParts() ? OrvWKBTypes::multiType( sourceType ) : sourceType;
    // A geometry collection is left out, so its features keep the geometry they were read with.
    const bool promote = OrvWKBTypes::isMultiType( type ) && OrvWKBTypes::flatType( type ) != OrvWKBTypes::GeometryCollection;
    OrvVectorLayerImport writer( uri, providerKey, fields, type, &outputCrs, overwrite, options, progress );
    if ( writer.hasError() != NoError )
      return outcome( writer.hasError(), writer.errorMessage() );

    OrvFeatureRequest request;
    if ( skipAttributeCreation )
      request.setSubsetOfAttributes( OrvAttributeList() );
    if ( onlySelected )
      request.setFilterFids( layer->selectedFeaturesIds() );
    OrvFeatureIterator it = layer->getFeatures( request );
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      // Drops the values so that the feature matches the empty field list the writer was given.
      if ( skipAttributeCreation )
        f.initAttributes( 0 );
      if ( ct && f.geometry() )
      {
        // Stays false both when transform() returns an error code and when it throws, so one check
        // below handles both.
        bool moved = false;
        try
        {
          moved = f.geometry()->transform( *ct ) == 0;
        }
        catch ( const OrvCsException & )
        {
        }
        if ( !moved )
        {
          writer.fail( ErrProjection, QStringLiteral( "feature %1 could not be transformed to %2" ).arg( f.id() ).arg( outputCrs.authid() ) );
          break;
        }
      }
      if ( promote && f.geometry() && !f.geometry()->isEmpty() && !f.geometry()->isMultipart() )
        f.geometry()->convertToMultiType();
      if ( !writer.addFeature( f ) )
        break;
    }
    // A failed read also ends the loop, just like the last feature, so it has to be asked for
    // separately; otherwise a partial copy would be committed.
    if ( writer.hasError() == NoError && !it.readError().isEmpty() )
      writer.fail( ErrInvalidLayer, QStringLiteral( "reading the layer's features failed: %1" ).arg( it.readError() ) );
    // The commit comes last, so that a failure in the last batch or in a target's index can still
    // roll everything back.
    if ( writer.hasError() == NoError && writer.flushBuffer() && writer.createSpatialIndex() )
      writer.finish();
    // Read after finish(), which may itself fail, and before the writer goes out of scope.
    error = writer.hasError();
    message = writer.errorMessage();
  }
  return outcome( error, message );
}
