/*
 * Supplies the default behaviour of a vector provider: editing is refused, and statistics are
 * worked out by reading features through getFeatures(). Minimum and maximum values are cached for
 * all fields at once; cachedMinMax() decides whether the cache still holds and fillMinMaxCache()
 * rebuilds it. The cached maps, the dirty flag, the stamp and the generation counter are shared
 * between threads under one mutex, which is not held while features are read. A provider that
 * writes data has to call clearMinMaxCache() afterwards, or old extremes go on being returned.
 */
#include "providers/orvvectordataprovider.h"
#include "geometry/orvabstractgeometryv2.h"
#include "providers/orvfeaturesource.h"
#include "runtime/orvvariantutils.h"

#include <QTextCodec>

OrvVectorDataProvider::OrvVectorDataProvider( const QString &uri )
  : OrvDataProvider( uri )
  , mEncoding( QStringLiteral( "UTF-8" ) )
{
}

OrvVectorDataProvider::~OrvVectorDataProvider() = default;

QString OrvVectorDataProvider::storageType() const
{
  return QStringLiteral( "Generic vector file" );
}

// True only for a single line or polygon type on a storage type of exactly "ESRI Shapefile". A
// LineString there gives true; a Point or a MultiPolygon gives false.
bool OrvVectorDataProvider::singleTypeHoldsParts() const
{
  const OrvWKBTypes::Type type = wkbType();
  return storageType() == QLatin1String( "ESRI Shapefile" ) && !OrvWKBTypes::isMultiType( type )
         && ( OrvWKBTypes::geometryType( type ) == OrvWKBTypes::LineGeometry || OrvWKBTypes::geometryType( type ) == OrvWKBTypes::PolygonGeometry );
}

OrvWKBTypes::Type OrvVectorDataProvider::wkbType() const
{
  return OrvWKBTypes::fromOldWkbType( geometryType() );
}

QString OrvVectorDataProvider::dataComment() const
{
  return QString();
}

QVariant OrvVectorDataProvider::minimumValue( int index )
{
  // An index outside the fields gives an invalid value before the cache is touched, so a bad index
  // never starts a read of the features.
  if ( index < 0 || index >= fields().count() )
    return QVariant();
  return cachedMinMax( index, false );
}

QVariant OrvVectorDataProvider::maximumValue( int index )
{
  if ( index < 0 || index >= fields().count() )
    return QVariant();
  return cachedMinMax( index, true );
}

QVariant OrvVectorDataProvider::cachedMinMax( int index, bool maximum )
{
  // Taken before any reading, so a write from outside that lands during the fill shows up as a
  // different stamp on the next call.
  const QByteArray stamp = outsideDataStamp();
  {
    QMutexLocker locker( &mCacheMinMaxMutex );
    if ( stamp != mCacheMinMaxStamp )
    {
      // Written from outside since the cache was filled: as after a write of the provider's own.
      mCacheMinMaxStamp = stamp;
      // A fill already running on another thread compares this counter when it ends, and so leaves
      // the cache dirty instead of passing off older values as current.
      ++mCacheMinMaxGeneration;
      mCacheMinMaxDirty = true;
    }
    if ( !mCacheMinMaxDirty )
      return maximum ? mCacheMaxValues.value( index ) : mCacheMinValues.value( index );
  }
  // Called after the inner block has released the mutex: fillMinMaxCache() locks it itself, and a
  // QMutex locked twice by one thread deadlocks.
  fillMinMaxCache();
  QMutexLocker locker( &mCacheMinMaxMutex );
  return maximum ? mCacheMaxValues.value( index ) : mCacheMinValues.value( index );
}

// Returns the values in the order they are first met. A negative limit means all of them, while 0
// or a bad index leaves the list empty.
void OrvVectorDataProvider::uniqueValues( int index, QList<QVariant> &uniqueValues, int limit )
{
  uniqueValues.clear();
  if ( index < 0 || index >= fields().count() || limit == 0 )
    return;
  OrvFeatureRequest request;
  request.setFlags( OrvFeatureRequest::NoGeometry );
  request.setSubsetOfAttributes( OrvAttributeList() << index );
  OrvFeatureIterator it = getFeatures( request );
  QSet<QString> seen;
  bool nullSeen = false;
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const QVariant v = f.attribute( index );
    // Values are told apart by type and text, so that 1 and "1" both stay.
    if ( v.isNull() )
    {
      // Nulls are tracked apart from the text keys, so that a null and an empty string both stay;
      // nulls of any type count as one value.
      if ( nullSeen )
        continue;
      nullSeen = true;
    }
    else
    {
      // The type number goes in front of the text: the integer 1 gives "2:1" and the string "1"
      // gives "10:1", so neither hides the other.
      const QString key = QString::number( v.userType() ) + QLatin1Char( ':' ) + v.toString();
      if ( seen.contains( key ) )
        continue;
      seen.insert( key );
    }
    uniqueValues.append( v );
    // Checked after the append, so a limit of 3 stops the read at the third distinct value.
    if ( limit > 0 && uniqueValues.size() >= limit )
      break;
  }
  // Values of part of the features would pass for all of them.
  if ( !it.readError().isEmpty() )
    uniqueValues.clear();
}

bool OrvVectorDataProvider::addFeatures( OrvFeatureList & )
{
  return false;
}

bool OrvVectorDataProvider::deleteFeatures( const OrvFeatureIds & )
{
  return false;
}

bool OrvVectorDataProvider::addAttributes( const QList<OrvField> & )
{
  return false;
}

bool OrvVectorDataProvider::deleteAttributes( const OrvAttributeIds & )
{
  return false;
}

bool OrvVectorDataProvider::renameAttributes( const OrvFieldNameMap & )
{
  return false;
}

bool OrvVectorDataProvider::changeAttributeValues( const OrvChangedAttributesMap & )
{
  return false;
}

// An empty map needs no capability and makes no call, so two empty maps succeed even on a
// read-only provider. Attributes are written before geometries.
bool OrvVectorDataProvider::changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map )
{
  // Refuse up front what cannot be done, so that a refusal changes nothing.
  if ( !attr_map.isEmpty() && !( capabilities() & ChangeAttributeValues ) )
    return false;
  if ( !geometry_map.isEmpty() && !( capabilities() & ChangeGeometries ) )
    return false;
  if ( !attr_map.isEmpty() && !changeAttributeValues( attr_map ) )
    return false;
  return geometry_map.isEmpty() || changeGeometryValues( geometry_map );
}

QVariant OrvVectorDataProvider::defaultValue( int, bool )
{
  return QVariant();
}

bool OrvVectorDataProvider::changeGeometryValues( const OrvGeometryMap & )
{
  return false;
}

bool OrvVectorDataProvider::createSpatialIndex()
{
  return false;
}

bool OrvVectorDataProvider::createAttributeIndex( int )
{
  return false;
}

// Matches the editing defaults above, which all return false. A subclass that reports an editing
// bit has to override the matching method too.
int OrvVectorDataProvider::capabilities() const
{
  return NoCapabilities;
}

void OrvVectorDataProvider::setEncoding( const QString &e )
{
  // The codec's own name is stored, not the caller's spelling: "latin1" becomes "ISO-8859-1". An
  // unknown name leaves the previous encoding in place and records an error.
  if ( QTextCodec *codec = QTextCodec::codecForName( e.toLatin1() ) )
    mEncoding = QString::fromLatin1( codec->name() );
  else
    pushError( tr( "Unknown encoding %1" ).arg( e ) );
}

QString OrvVectorDataProvider::encoding() const
{
  return mEncoding;
}

OrvAttributeList OrvVectorDataProvider::attributeIndexes()
{
  return fields().allAttributesList();
}

QSet<QString> OrvVectorDataProvider::layerDependencies() const
{
  return QSet<QString>();
}

QString OrvVectorDataProvider::capabilitiesString() const
{
  static const QList<QPair<int, const char *>> names = {
    { AddFeatures, "Add Features" },
    { DeleteFeatures, "Delete Features" },
    { ChangeAttributeValues, "Change Attribute Values" },
    { AddAttributes, "Add Attributes" },
    { DeleteAttributes, "Delete Attributes" },
    { RenameAttributes, "Rename Attributes" },
    { CreateSpatialIndex, "Create Spatial Index" },
    { CreateAttributeIndex, "Create Attribute Indexes" },
    { SelectAtId, "Fast Access to Features at ID" },
    { ChangeGeometries, "Change Geometries" },
    { ChangeFeatures, "Change Features" },
    { SimplifyGeometries, "Presimplify Geometries" },
    { SimplifyGeometriesWithTopologicalValidation, "Presimplify Geometries with Validity Check" },
    { TransactionSupport, "Transactions" },
    { CircularGeometries, "Curved Geometries" },
    { SelectEncoding, "Select Encoding" },
  };
  const int caps = capabilities();
  QStringList list;
  // The text follows the order of the table, not of the bits. A bit without an entry, such as
  // SelectGeometryAtId, adds nothing.
  for ( const auto &n : names )
    if ( caps & n.first )
      list << QString::fromLatin1( n.second );
  return list.join( QStringLiteral( ", " ) );
}

int OrvVectorDataProvider::fieldNameIndex( const QString &fieldName ) const
{
  return fields().fieldNameIndex( fieldName );
}

QMap<QString, int> OrvVectorDataProvider::fieldNameMap() const
{
  QMap<QString, int> map;
  const OrvFields f = fields();
  // Where two fields share a name, the later index replaces the earlier one.
  for ( int i = 0; i < f.count(); ++i )
    map.insert( f.at( i ).name(), i );
  return map;
}

// One native type has to accept type, length and precision together; a failed check only moves on
// to the next candidate. With no native types set, every field is refused.
bool OrvVectorDataProvider::supportedType( const OrvField &field ) const
{
  for ( const NativeType &t : mNativeTypes )
  {
    if ( t.mType != field.type() )
      continue;
    // Zero means unspecified on either side. With a range of 1 to 255, a field of length 80
    // passes, 300 does not, and 0 passes because the field states no length.
    if ( field.length() > 0 && t.mMaxLen > 0 && ( field.length() < t.mMinLen || field.length() > t.mMaxLen ) )
      continue;
    if ( field.precision() > 0 && t.mMaxPrec > 0 && ( field.precision() < t.mMinPrec || field.precision() > t.mMaxPrec ) )
      continue;
    return true;
  }
  return false;
}

QVariant OrvVectorDataProvider::convertValue( QVariant::Type type, const QString &value )
{
  QVariant v( value );
  // convert() works in place and reports failure: "12" as Int gives 12, while "abc" or a null
  // string gives an invalid value.
  if ( value.isNull() || !v.convert( type ) )
    return QVariant();
  return v;
}

const QStringList &OrvVectorDataProvider::availableEncodings()
{
  // Built once, on the first call, so the returned reference stays valid and later calls do not
  // ask for the codecs again.
  static const QStringList encodings = []
  {
    QStringList names;
    for ( const QByteArray &name : QTextCodec::availableCodecs() )
      names << QString::fromLatin1( name );
    names.removeDuplicates();
    names.sort( Qt::CaseInsensitive );
    return names;
  }();
  return encodings;
}

// Messages pile up until clearErrors(), so errors() may still hold those of earlier calls.
void OrvVectorDataProvider::pushError( const QString &msg )
{
  mErrors << msg;
  emit raiseError( msg );
}

quint64 OrvVectorDataProvider::dataGeneration() const
{
  QMutexLocker locker( &mCacheMinMaxMutex );
  return mCacheMinMaxGeneration;
}

void OrvVectorDataProvider::clearMinMaxCache()
{
  QMutexLocker locker( &mCacheMinMaxMutex );
  // Raised even when the cache is already dirty, because a fill in progress can only notice the
  // change through this number.
  ++mCacheMinMaxGeneration;
  mCacheMinMaxDirty = true;
  mCacheMinValues.clear();
  mCacheMaxValues.clear();
}

void OrvVectorDataProvider::fillMinMaxCache()
{
  quint64 generation;
  {
    QMutexLocker locker( &mCacheMinMaxMutex );
    // Another thread may have filled the cache between the caller's check and this one; the second
    // check saves a full read.
    if ( !mCacheMinMaxDirty )
      return;
    generation = mCacheMinMaxGeneration;
  }
  // The features are read without the lock (reading may take long, and
  // another thread may meanwhile change the data and empty the cache).
  QMap<int, QVariant> minValues, maxValues;
  const OrvFields flds = fields();
  OrvAttributeList keys;
  for ( int i = 0; i < flds.count(); ++i )
  {
    const QVariant::Type t = flds.at( i ).type();
    // Only types with a useful order are collected. Other fields, such as Bool, get no entry, and
    // their minimum and maximum come back invalid.
    if ( t == QVariant::Int || t == QVariant::LongLong || t == QVariant::Double || t == QVariant::UInt
         || t == QVariant::ULongLong || t == QVariant::String || t == QVariant::Date || t == QVariant::DateTime
         || t == QVariant::Time )
      keys << i;
  }
  OrvFeatureRequest request;
  request.setFlags( OrvFeatureRequest::NoGeometry );
  request.setSubsetOfAttributes( keys );
  OrvFeatureIterator it = getFeatures( request );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    for ( int i : keys )
    {
      const QVariant v = f.attribute( i );
      if ( v.isNull() )
        continue;
      // A missing entry reads as an invalid value, so the first non-null value becomes both
      // extremes. For 5, null, 2, 9 the minimum goes from 5 to 2 and the maximum from 5 to 9.
      const QVariant curMin = minValues.value( i ), curMax = maxValues.value( i );
      if ( !curMin.isValid() || orvVariantCompare( v, curMin ) < 0 )
        minValues.insert( i, v );
      if ( !curMax.isValid() || orvVariantCompare( v, curMax ) > 0 )
        maxValues.insert( i, v );
    }
  }
  const bool whole = it.readError().isEmpty();
  QMutexLocker locker( &mCacheMinMaxMutex );
  // Values read across a change are kept only until the next read; of a
  // read that failed part way, none are (no value, read again next time).
  mCacheMinValues = whole ? minValues : QMap<int, QVariant>();
  mCacheMaxValues = whole ? maxValues : QMap<int, QVariant>();
  // If the read began at generation 4 and a clear made it 5 meanwhile, the flag stays set: the
  // waiting caller gets these values and the next call reads again.
  mCacheMinMaxDirty = !whole || generation != mCacheMinMaxGeneration;
}

// Null also means that the geometry already has the provider's type, or that the provider has no
// fixed type, so a caller cannot take null alone as a failure.
OrvGeometry *OrvVectorDataProvider::convertToProviderType( const OrvGeometry *geom ) const
{
  if ( !geom || !geom->constGet() )
    return nullptr;
  const OrvWKBTypes::Type target = wkbType();
  const OrvWKBTypes::Type source = geom->constGet()->wkbType();
  if ( target == OrvWKBTypes::Unknown || target == OrvWKBTypes::NoGeometry || source == target )
    return nullptr;
  if ( OrvWKBTypes::geometryType( source ) != OrvWKBTypes::geometryType( target ) )
    return nullptr;
  // All changes are made on a copy; the input stays as it was. For a Point going into MultiPointZ,
  // the copy is made multi, then given Z values of 0.
  OrvGeometry *out = new OrvGeometry( *geom );
  if ( OrvWKBTypes::isMultiType( target ) && !OrvWKBTypes::isMultiType( source ) )
    out->convertToMultiType();
  OrvAbstractGeometryV2 *g = out->geometry();
  if ( OrvWKBTypes::hasZ( target ) && !OrvWKBTypes::hasZ( source ) )
    g->addZValue( 0 );
  else if ( !OrvWKBTypes::hasZ( target ) && OrvWKBTypes::hasZ( source ) )
    g->dropZValue();
  if ( OrvWKBTypes::hasM( target ) && !OrvWKBTypes::hasM( source ) )
    g->addMValue( 0 );
  else if ( !OrvWKBTypes::hasM( target ) && OrvWKBTypes::hasM( source ) )
    g->dropMValue();
  // Catches what the steps above do not convert, such as a MultiLineString for a LineString
  // provider: same geometry family, different flat type. The copy is freed here because nobody
  // else holds it.
  if ( OrvWKBTypes::flatType( g->wkbType() ) != OrvWKBTypes::flatType( target ) )
  {
    delete out;
    return nullptr;
  }
  return out;
}
// The value is given in the class; this definition gives the constant storage, which C++ before 17
// needs when it is bound to a reference or its address is taken.
const int OrvVectorDataProvider::EditingCapabilities;

QVariant OrvVectorDataProvider::aggregate( OrvAggregateCalculator::Aggregate aggregate, int index,
    const OrvAggregateCalculator::AggregateParameters &parameters, OrvExpressionContext *context, bool &ok )
{
  Q_UNUSED( aggregate )
  Q_UNUSED( index )
  Q_UNUSED( parameters )
  Q_UNUSED( context )
  ok = false;
  return QVariant();
}

bool OrvVectorDataProvider::beginEditCommit( QString & )
{
  return true;
}

bool OrvVectorDataProvider::endEditCommit( bool, QString & )
{
  return true;
}
