/*
 * Keeps a vector layer wholly in memory: fields and records are lists guarded by the mutex in
 * mIndex, and the URI describes only the layer's structure. Readers take a snapshot in an
 * OrvMemoryFeatureSource and fetch from it without the lock. Edits go through edit(), which locks,
 * runs a lambda that makes its checks before changing anything, and on success raises the
 * generation and drops the cached count and extent. Results computed on a snapshot are cached only
 * if the generation is still the same. beginEditCommit() keeps a copy of the state that
 * endEditCommit() can restore.
 */
#include "providers/memory/orvmemoryprovider.h"
#include "geometry/orvabstractgeometryv2.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "providers/memory/orvmemoryfeatureiterator.h"
#include "providers/orvspatialindex.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace
{
  struct TypeWord
  {
    const char *word;
    QVariant::Type type;
  };

  // The first word of each type is the one written back.
  const TypeWord sTypeWords[] = {
    { "integer", QVariant::Int },
    { "int", QVariant::Int },
    { "long", QVariant::LongLong },
    { "int8", QVariant::LongLong },
    { "integer64", QVariant::LongLong },
    { "double", QVariant::Double },
    { "real", QVariant::Double },
    { "string", QVariant::String },
    { "text", QVariant::String },
    { "date", QVariant::Date },
    { "time", QVariant::Time },
    { "datetime", QVariant::DateTime },
    { "boolean", QVariant::Bool },
    { "bool", QVariant::Bool },
  };

  // Takes the first table entry of the type, so LongLong gives "long" and not "int8" or
  // "integer64". An empty result means the table has no word for the type; addAttributes() refuses
  // such fields.
  QString typeWord( QVariant::Type type )
  {
    for ( const TypeWord &t : sTypeWords )
      if ( t.type == type )
        return QString::fromLatin1( t.word );
    return QString();
  }
}

// Reads a URI such as "Point?crs=EPSG:4326&field=name:string(20)&index=yes": the geometry type
// before the '?', then the query items in their order. A bad item marks the provider invalid and
// adds an error, but reading goes on, so that further bad items are reported too. Unknown keys are
// ignored.
OrvMemoryProvider::OrvMemoryProvider( const QString &uri )
  : OrvVectorDataProvider( uri )
  , mIndex( std::make_shared<OrvMemoryIndexState>() )
{
  setNativeTypes( QList<NativeType>()
                  << NativeType( tr( "Whole number (integer)" ), QStringLiteral( "integer" ), QVariant::Int, 0, 10 )
                  << NativeType( tr( "Whole number (integer - 64 bit)" ), QStringLiteral( "long" ), QVariant::LongLong, 0, 20 )
                  << NativeType( tr( "Decimal number (double)" ), QStringLiteral( "double" ), QVariant::Double, 0, 20, 0, 15 )
                  << NativeType( tr( "Text (string)" ), QStringLiteral( "string" ), QVariant::String, 0, 255 )
                  << NativeType( tr( "Date" ), QStringLiteral( "date" ), QVariant::Date, -1, -1, -1, -1 )
                  << NativeType( tr( "Time" ), QStringLiteral( "time" ), QVariant::Time, -1, -1, -1, -1 )
                  << NativeType( tr( "Date & Time" ), QStringLiteral( "datetime" ), QVariant::DateTime, -1, -1, -1, -1 )
                  << NativeType( tr( "Boolean" ), QStringLiteral( "boolean" ), QVariant::Bool, -1, -1, -1, -1 ) );

  const int q = uri.indexOf( QLatin1Char( '?' ) );
  const QString geometry = ( q < 0 ? uri : uri.left( q ) ).trimmed();
  if ( geometry.isEmpty() || geometry.compare( QLatin1String( "none" ), Qt::CaseInsensitive ) == 0
       || geometry.compare( QLatin1String( "nogeometry" ), Qt::CaseInsensitive ) == 0 )
    mWkbType = OrvWKBTypes::NoGeometry;
  else
  {
    QString g = geometry;
    g.replace( QLatin1String( "25D" ), QLatin1String( "Z" ), Qt::CaseInsensitive );
    mWkbType = OrvWKBTypes::parseType( g );
    if ( mWkbType == OrvWKBTypes::Unknown || OrvWKBTypes::geometryType( mWkbType ) == OrvWKBTypes::UnknownGeometry )
    {
      mValid = false;
      appendError( OrvErrorMessage( tr( "Unknown geometry type '%1'" ).arg( geometry ), QStringLiteral( "memory" ) ) );
    }
  }

  if ( q < 0 )
    return;
  // Values are percent-decoded: a '&' in a field name is written %26.
  const QUrlQuery query( uri.mid( q + 1 ) );
  for ( const auto &item : query.queryItems( QUrl::FullyDecoded ) )
  {
    const QString key = item.first.toLower(), value = item.second;
    if ( key == QLatin1String( "crs" ) )
    {
      if ( !mCrs.createFromString( value ) && !mCrs.createFromUserInput( value ) )
      {
        mValid = false;
        appendError( OrvErrorMessage( tr( "Unknown CRS '%1'" ).arg( value ), QStringLiteral( "memory" ) ) );
      }
    }
    else if ( key == QLatin1String( "field" ) )
    {
      OrvField field;
      if ( !parseField( value, field ) || !mFields.append( field ) )
      {
        mValid = false;
        appendError( OrvErrorMessage( tr( "Invalid or repeated field definition '%1'" ).arg( value ), QStringLiteral( "memory" ) ) );
      }
    }
    else if ( key == QLatin1String( "index" ) )
    {
      // There are no records yet: this makes an empty index, which addFeatures() then fills.
      if ( value.compare( QLatin1String( "yes" ), Qt::CaseInsensitive ) == 0 )
        createSpatialIndex();
    }
  }
}

OrvMemoryProvider::~OrvMemoryProvider() = default;

QString OrvMemoryProvider::providerKey()
{
  return QStringLiteral( "memory" );
}

QString OrvMemoryProvider::providerDescription()
{
  return QStringLiteral( "Memory provider" );
}

QString OrvMemoryProvider::name() const
{
  return providerKey();
}

QString OrvMemoryProvider::description() const
{
  return providerDescription();
}

// The name runs to the last ':', so "a:b:int" is field "a:b". "price:real(10,2)" gives name
// "price", type Double with type name "double", length 10 and precision 2; without the parentheses
// both numbers are 0, as toInt() reads an empty capture as 0. Type words match in any case.
bool OrvMemoryProvider::parseField( const QString &text, OrvField &field )
{
  static const QRegularExpression re( QStringLiteral( "^(.+):\\s*([A-Za-z0-9]+)\\s*(?:\\(\\s*(-?\\d+)\\s*(?:,\\s*(-?\\d+)\\s*)?\\))?\\s*$" ) );
  const QRegularExpressionMatch m = re.match( text );
  if ( !m.hasMatch() )
    return false;
  const QString word = m.captured( 2 ).toLower();
  QVariant::Type type = QVariant::Invalid;
  for ( const TypeWord &t : sTypeWords )
    if ( word == QLatin1String( t.word ) )
      type = t.type;
  if ( type == QVariant::Invalid )
    return false;
  field = OrvField( m.captured( 1 ), type, typeWord( type ), m.captured( 3 ).toInt(), m.captured( 4 ).toInt() );
  return !field.name().isEmpty();
}

// The reverse of parseField(). The length is written also when only the precision is set, since
// the pattern takes a precision only after a length: length 0 and precision 3 give "(0,3)".
QString OrvMemoryProvider::fieldDefinition( const OrvField &field )
{
  QString def = field.name() + QLatin1Char( ':' ) + typeWord( field.type() );
  if ( field.length() > 0 || field.precision() > 0 )
  {
    def += QLatin1Char( '(' ) + QString::number( field.length() );
    if ( field.precision() > 0 )
      def += QLatin1Char( ',' ) + QString::number( field.precision() );
    def += QLatin1Char( ')' );
  }
  return def;
}

// Describes the layer's structure only: records and subset string are left out, so a provider made
// from the text starts empty.
QString OrvMemoryProvider::dataSourceUri( bool ) const
{
  // Values are percent-encoded but for the characters of the field
  // definitions, so that any name reads back and the text stays readable.
  auto encode = []( const QString &v ) { return QString::fromLatin1( QUrl::toPercentEncoding( v, ":()," ) ); };
  QMutexLocker locker( &mIndex->mutex );
  QStringList items;
  if ( mCrs.isValid() )
  {
    const QString authid = mCrs.authid();
    items << QStringLiteral( "crs=" ) + encode( authid.isEmpty() ? QStringLiteral( "wkt:" ) + mCrs.toWkt() : authid );
  }
  for ( int i = 0; i < mFields.count(); ++i )
    items << QStringLiteral( "field=" ) + encode( fieldDefinition( mFields.at( i ) ) );
  if ( mIndex->index )
    items << QStringLiteral( "index=yes" );
  const QString geometry = mWkbType == OrvWKBTypes::NoGeometry ? QStringLiteral( "None" ) : OrvWKBTypes::displayString( mWkbType );
  return items.isEmpty() ? geometry : geometry + QLatin1Char( '?' ) + items.join( QLatin1Char( '&' ) );
}

OrvAbstractFeatureSource *OrvMemoryProvider::featureSource() const
{
  return new OrvMemoryFeatureSource( this );
}

QString OrvMemoryProvider::storageType() const
{
  return QStringLiteral( "Memory storage" );
}

OrvFeatureIterator OrvMemoryProvider::getFeatures( const OrvFeatureRequest &request )
{
  return OrvFeatureIterator( new OrvMemoryFeatureIterator( OrvMemoryFeatureSource( this ), request ) );
}

// Example: CompoundCurveZM loses its M, its flat type maps to LineString and the Z is put back, so
// the old code of LineStringZ is returned.
Orvo::WkbType OrvMemoryProvider::geometryType() const
{
  // The older codes have no M and no curves: an M geometry type reads as its
  // type without M, a curved one as the straight type it is drawn as.
  OrvWKBTypes::Type type = OrvWKBTypes::dropM( mWkbType );
  OrvWKBTypes::Type straight = OrvWKBTypes::Unknown;
  switch ( OrvWKBTypes::flatType( type ) )
  {
    case OrvWKBTypes::CircularString:
    case OrvWKBTypes::CompoundCurve:
      straight = OrvWKBTypes::LineString;
      break;
    case OrvWKBTypes::CurvePolygon:
      straight = OrvWKBTypes::Polygon;
      break;
    case OrvWKBTypes::MultiCurve:
      straight = OrvWKBTypes::MultiLineString;
      break;
    case OrvWKBTypes::MultiSurface:
      straight = OrvWKBTypes::MultiPolygon;
      break;
    default:
      break;
  }
  if ( straight != OrvWKBTypes::Unknown )
    type = OrvWKBTypes::zmType( straight, OrvWKBTypes::hasZ( type ), false );
  return OrvWKBTypes::toOldWkbType( type );
}

// Without a subset the record count is the answer. With one, the matching features are counted by
// iterating and the result is kept in mSubsetCount, where -1 means not counted; changedLocked()
// resets it.
long OrvMemoryProvider::featureCount() const
{
  {
    QMutexLocker locker( &mIndex->mutex );
    if ( mSubsetString.isEmpty() )
      return mRecords.size();
    if ( mSubsetCount >= 0 )
      return mSubsetCount;
  }
  // Counted on a snapshot, without the lock; kept unless the data changed meanwhile.
  OrvFeatureRequest request;
  request.setFlags( OrvFeatureRequest::NoGeometry );
  request.setSubsetOfAttributes( OrvAttributeList() );
  OrvMemoryFeatureSource source( this );
  OrvFeatureIterator it = source.getFeatures( request );
  long n = 0;
  OrvFeature f;
  while ( it.nextFeature( f ) )
    ++n;
  QMutexLocker locker( &mIndex->mutex );
  if ( mIndex->generation == source.generation() )
    mSubsetCount = n;
  return n;
}

OrvRectangle OrvMemoryProvider::extent()
{
  {
    QMutexLocker locker( &mIndex->mutex );
    if ( mExtentValid )
      return mExtent;
  }
  return computeExtent();
}

void OrvMemoryProvider::updateExtents()
{
  computeExtent();
}

// The box covers the features that pass the subset string, since the iterator applies it. With no
// geometry at all the default rectangle is returned, and cached like any other.
OrvRectangle OrvMemoryProvider::computeExtent()
{
  // Computed on a snapshot, without the lock; kept unless the data changed meanwhile.
  OrvMemoryFeatureSource source( this );
  OrvRectangle extent;
  bool first = true;
  OrvFeatureIterator it = source.getFeatures( OrvFeatureRequest().setSubsetOfAttributes( OrvAttributeList() ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    const OrvGeometry *g = f.constGeometry();
    if ( !g || g->isEmpty() )
      continue;
    const OrvRectangle box = g->boundingBox();
    // The first box replaces the default rectangle, which would otherwise be merged into the
    // result.
    if ( first )
      extent = box;
    else
      extent.combineExtentWith( box );
    first = false;
  }
  QMutexLocker locker( &mIndex->mutex );
  if ( mIndex->generation == source.generation() )
  {
    mExtent = extent;
    mExtentValid = true;
  }
  return extent;
}

// Called with the mutex held, after a change of fields, records or subset. The new generation
// keeps older sources from using the index, and keeps counts and extents still being computed from
// being cached.
void OrvMemoryProvider::changedLocked()
{
  ++mIndex->generation;
  mExtentValid = false;
  mSubsetCount = -1;
}

// Runs work under the lock. It returns an error text, or an empty string for success; nothing is
// rolled back here, so work must do its checks before it changes a member. It uses the members
// directly, as methods like fields() would try to lock the mutex again.
template <typename Work>
bool OrvMemoryProvider::edit( Work work )
{
  QString error;
  {
    QMutexLocker locker( &mIndex->mutex );
    error = work();
    if ( error.isEmpty() )
      changedLocked();
  }
  if ( !error.isEmpty() )
  {
    // Outside the lock: a slot of raiseError may call the provider.
    pushError( error );
    return false;
  }
  clearMinMaxCache();
  return true;
}

OrvFields OrvMemoryProvider::fields() const
{
  QMutexLocker locker( &mIndex->mutex );
  return mFields;
}

// A text that doesn't parse leaves the old subset in place; a blank one clears it. dataChanged()
// is emitted after the lock is released, so that slots may call the provider.
bool OrvMemoryProvider::setSubsetString( const QString &subset, bool )
{
  if ( !subset.trimmed().isEmpty() )
  {
    OrvExpression e( subset );
    if ( e.hasParserError() )
    {
      pushError( tr( "Invalid subset string: %1" ).arg( e.parserErrorString() ) );
      return false;
    }
  }
  {
    QMutexLocker locker( &mIndex->mutex );
    if ( subset == mSubsetString )
      return true;
    mSubsetString = subset.trimmed().isEmpty() ? QString() : subset;
    changedLocked();
  }
  clearMinMaxCache();
  emit dataChanged();
  return true;
}

// The match is exact, Z and M included: a Polygon isn't accepted by a MultiPolygon layer, and
// callers then try convertToProviderType(). A missing geometry fits any layer.
bool OrvMemoryProvider::acceptsGeometry( const OrvGeometry *geometry ) const
{
  if ( !geometry || !geometry->constGet() )
    return true;
  if ( mWkbType == OrvWKBTypes::NoGeometry )
    return false;
  return geometry->constGet()->wkbType() == mWkbType;
}

// New features get the next ids in order, and the ids are written back into flist; converted
// values and geometries aren't.
bool OrvMemoryProvider::addFeatures( OrvFeatureList &flist )
{
  return edit( [&]() -> QString {
    // Everything is checked and converted first: a refused list adds nothing.
    OrvFeatureList prepared;
    prepared.reserve( flist.size() );
    const int fieldCount = mFields.count();
    for ( int n = 0; n < flist.size(); ++n )
    {
      OrvFeature f = flist.at( n );
      OrvAttributes attrs = f.attributes();
      if ( attrs.size() > fieldCount )
      {
        return tr( "Feature %1 has %2 attributes; the layer has %3 fields" ).arg( n ).arg( attrs.size() ).arg( fieldCount );
      }
      // Missing trailing attributes are added as invalid variants, which then go through the
      // conversion like the given ones: 2 values in a layer of 5 fields become 5.
      attrs.resize( fieldCount );
      for ( int i = 0; i < fieldCount; ++i )
      {
        QString why;
        if ( !mFields.at( i ).convertCompatible( attrs[i], &why ) )
          return tr( "Feature %1: %2" ).arg( n ).arg( why );
      }
      f.setAttributes( attrs );
      const OrvGeometry *g = f.constGeometry();
      if ( g && g->isEmpty() )
        f.setGeometry( static_cast<OrvGeometry *>( nullptr ) );
      else if ( g && !acceptsGeometry( g ) )
      {
        std::unique_ptr<OrvGeometry> converted( mWkbType == OrvWKBTypes::NoGeometry ? nullptr : convertToProviderType( g ) );
        if ( !converted || !acceptsGeometry( converted.get() ) )
        {
          return tr( "Feature %1: a %2 geometry does not fit a %3 layer" )
                     .arg( n ).arg( OrvWKBTypes::displayString( g->constGet()->wkbType() ), OrvWKBTypes::displayString( mWkbType ) );
        }
        f.setGeometry( *converted );
      }
      f.setFields( mFields, false );
      f.setValid( true );
      prepared << f;
    }

    const int needed = mRecords.size() + prepared.size();
    // 1000 records in a full buffer and 1 new one reserve max(1001, 1250) = 1250 places, so that
    // adding features one at a time doesn't move the records at each call.
    if ( needed > mRecords.capacity() )
      mRecords.reserve( std::max( needed, mRecords.size() + mRecords.size() / 4 ) );  // a quarter more: little waste, few moves
    for ( int n = 0; n < prepared.size(); ++n )
    {
      OrvFeature &f = prepared[n];
      // Ids grow with each append, so the records stay in ascending id order; deleteFeatures()
      // keeps that order.
      f.setFeatureId( mNextFeatureId++ );
      OrvMemoryRecord record;
      record.id = f.id();
      record.attributes = f.attributes();
      record.attributes.squeeze();
      if ( const OrvGeometry *g = f.constGeometry() )
      {
        record.wkb = g->asWkb();
        if ( mIndex->index )
          mIndex->index->insertFeature( f );
      }
      mRecords.append( record );
      flist[n].setFeatureId( f.id() );
    }
    return QString();
  } );
}

bool OrvMemoryProvider::deleteFeatures( const OrvFeatureIds &ids )
{
  return edit( [&]() -> QString {
    for ( OrvFeatureId id : ids )
    {
      if ( orvMemoryRecordIndex( mRecords, id ) < 0 )
        return tr( "Feature %1 does not exist" ).arg( id );
    }
    // One pass that keeps the other records in order, in a buffer of the
    // provider's own (sources made earlier keep theirs).
    mRecords.detach();
    // out is the next place to fill. With id 2 to delete from records 1, 2, 3: 1 stays, 2 is
    // passed over, 3 moves to place 1, and the list is cut to 2 records. As out never passes i, a
    // record is read before its place is overwritten.
    int out = 0;
    for ( int i = 0; i < mRecords.size(); ++i )
    {
      const OrvMemoryRecord &r = mRecords.at( i );
      if ( !ids.contains( r.id ) )
      {
        if ( out != i )
          mRecords[out] = r;
        ++out;
        continue;
      }
      if ( mIndex->index && !r.wkb.isEmpty() )
        mIndex->index->deleteFeature( r.toFeature( mFields ) );
    }
    mRecords.resize( out );
    return QString();
  } );
}

// Works on a copy of the fields, so that a name refused later in the list leaves mFields as it
// was. An empty type name is filled in with the provider's own word.
bool OrvMemoryProvider::addAttributes( const QList<OrvField> &attributes )
{
  return edit( [&]() -> QString {
    OrvFields fields = mFields;
    for ( OrvField field : attributes )
    {
      if ( typeWord( field.type() ).isEmpty() )
        return tr( "Field type %1 is not supported" ).arg( QVariant::typeToName( field.type() ) );
      if ( field.typeName().isEmpty() )
        field.setTypeName( typeWord( field.type() ) );
      if ( !fields.append( field ) )
        return tr( "Field name '%1' is empty or taken" ).arg( field.name() );
    }
    if ( attributes.isEmpty() )
      return QString();
    mFields = fields;
    const int count = mFields.count();
    // Existing records are widened to the new field count, with null values of the new fields'
    // types. Sources made earlier keep the old records, which match the fields they copied.
    for ( OrvMemoryRecord &r : mRecords )
    {
      const int old = r.attributes.size();
      r.attributes.resize( count );
      for ( int i = old; i < count; ++i )
        r.attributes[i] = QVariant( mFields.at( i ).type() );
    }
    return QString();
  } );
}

bool OrvMemoryProvider::deleteAttributes( const OrvAttributeIds &attributes )
{
  return edit( [&]() -> QString {
    for ( int i : attributes )
    {
      if ( i < 0 || i >= mFields.count() )
        return tr( "Field %1 does not exist" ).arg( i );
    }
    QList<int> sorted( attributes.constBegin(), attributes.constEnd() );
    // Highest first, so that a removal doesn't shift the indexes still to come: for 1 and 3,
    // removing 1 first would make 3 point at the old field 4.
    std::sort( sorted.begin(), sorted.end(), std::greater<int>() );
    for ( int i : sorted )
      mFields.remove( i );
    for ( OrvMemoryRecord &r : mRecords )
    {
      for ( int i : sorted )
        if ( i < r.attributes.size() )
          r.attributes.remove( i );
    }
    return QString();
  } );
}

bool OrvMemoryProvider::renameAttributes( const OrvFieldNameMap &renamedAttributes )
{
  return edit( [&]() -> QString {
    // The new names are all applied before they are checked, so two fields can swap names in one
    // call: with fields a and b, renaming 0 to b and 1 to a passes.
    QStringList names = mFields.names();
    for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
    {
      if ( it.key() < 0 || it.key() >= names.size() )
        return tr( "Field %1 does not exist" ).arg( it.key() );
      names[it.key()] = it.value();
    }
    for ( int i = 0; i < names.size(); ++i )
    {
      if ( names.at( i ).isEmpty() || names.indexOf( names.at( i ) ) != i )
        return tr( "Field name '%1' is empty or taken" ).arg( names.at( i ) );
    }
    OrvFields fields;
    // The fields are rebuilt in their old order and with their origins, so the records' attributes
    // still line up and need no change.
    for ( int i = 0; i < mFields.count(); ++i )
    {
      OrvField f = mFields.at( i );
      f.setName( names.at( i ) );
      fields.append( f, mFields.fieldOrigin( i ), mFields.fieldOriginIndex( i ) );
    }
    mFields = fields;
    return QString();
  } );
}

bool OrvMemoryProvider::changeAttributeValues( const OrvChangedAttributesMap &attr_map )
{
  return changeFeatures( attr_map, OrvGeometryMap() );
}

bool OrvMemoryProvider::changeGeometryValues( const OrvGeometryMap &geometry_map )
{
  return changeFeatures( OrvChangedAttributesMap(), geometry_map );
}

// Attributes and geometries go through one edit(), so either both maps are applied or neither is.
// The two single-map methods come here with the other map empty.
bool OrvMemoryProvider::changeFeatures( const OrvChangedAttributesMap &attr_map, const OrvGeometryMap &geometry_map )
{
  return edit( [&]() -> QString {
    // Checked and converted in full before anything changes.
    OrvChangedAttributesMap values;
    for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
    {
      if ( orvMemoryRecordIndex( mRecords, it.key() ) < 0 )
        return tr( "Feature %1 does not exist" ).arg( it.key() );
      OrvAttributeMap converted;
      for ( auto a = it.value().constBegin(); a != it.value().constEnd(); ++a )
      {
        if ( a.key() < 0 || a.key() >= mFields.count() )
          return tr( "Field %1 does not exist" ).arg( a.key() );
        QVariant v = a.value();
        QString why;
        if ( !mFields.at( a.key() ).convertCompatible( v, &why ) )
          return tr( "Feature %1: %2" ).arg( it.key() ).arg( why );
        converted.insert( a.key(), v );
      }
      values.insert( it.key(), converted );
    }
    OrvGeometryMap geometries;
    for ( auto it = geometry_map.constBegin(); it != geometry_map.constEnd(); ++it )
    {
      if ( orvMemoryRecordIndex( mRecords, it.key() ) < 0 )
        return tr( "Feature %1 does not exist" ).arg( it.key() );
      OrvGeometry g = it.value();
      if ( !g.isEmpty() && !acceptsGeometry( &g ) )
      {
        std::unique_ptr<OrvGeometry> converted( mWkbType == OrvWKBTypes::NoGeometry ? nullptr : convertToProviderType( &g ) );
        if ( !converted || !acceptsGeometry( converted.get() ) )
        {
          return tr( "A %1 geometry does not fit a %2 layer" )
                     .arg( OrvWKBTypes::displayString( g.constGet()->wkbType() ), OrvWKBTypes::displayString( mWkbType ) );
        }
        g = *converted;
      }
      geometries.insert( it.key(), g );
    }

    for ( auto it = values.constBegin(); it != values.constEnd(); ++it )
    {
      // The ids were checked above under this same lock, so the record index can't be negative
      // here.
      OrvMemoryRecord &r = mRecords[orvMemoryRecordIndex( mRecords, it.key() )];
      for ( auto a = it.value().constBegin(); a != it.value().constEnd(); ++a )
        r.attributes[a.key()] = a.value();
    }
    for ( auto it = geometries.constBegin(); it != geometries.constEnd(); ++it )
    {
      OrvMemoryRecord &r = mRecords[orvMemoryRecordIndex( mRecords, it.key() )];
      // The old entry is removed while r.wkb still holds the old geometry; after the assignment
      // below, the index would be asked to remove the new one.
      if ( mIndex->index && !r.wkb.isEmpty() )
        mIndex->index->deleteFeature( r.toFeature( mFields ) );
      r.wkb = it.value().isEmpty() ? QByteArray() : it.value().asWkb();
      if ( mIndex->index && !r.wkb.isEmpty() )
      {
        OrvFeature f( r.id );
        f.setGeometry( it.value() );
        mIndex->index->insertFeature( f );
      }
    }
    return QString();
  } );
}

// A second call changes nothing. The generation goes up, so that only sources made from now on use
// the index; the cached count and extent stay, as no record changed.
bool OrvMemoryProvider::createSpatialIndex()
{
  QMutexLocker locker( &mIndex->mutex );
  if ( mIndex->index )
    return true;
  mIndex->index = indexOf( mRecords );
  ++mIndex->generation;
  return true;
}

// Callers hold the mutex. Records without a geometry get no entry, so a rectangle request served
// from the index doesn't visit them.
std::unique_ptr<OrvSpatialIndex> OrvMemoryProvider::indexOf( const OrvMemoryRecords &records )
{
  std::unique_ptr<OrvSpatialIndex> index( new OrvSpatialIndex() );
  for ( const OrvMemoryRecord &r : records )
    if ( !r.wkb.isEmpty() )
      index->insertFeature( r.id, r.geometry().boundingBox() );
  return index;
}

// The copied records share their data with the provider until an edit changes it, so starting a
// commit is cheap. A second call without an end replaces the earlier start point.
bool OrvMemoryProvider::beginEditCommit( QString & )
{
  QMutexLocker locker( &mIndex->mutex );
  mCommitStart.reset( new CommitStart { mFields, mRecords, mNextFeatureId } );
  return true;
}

// Moving the start out ends the commit in either case, so a second call finds none and returns
// true without a change.
bool OrvMemoryProvider::endEditCommit( bool keep, QString & )
{
  const std::unique_ptr<CommitStart> start = std::move( mCommitStart );
  if ( keep || !start )
    return true;
  {
    QMutexLocker locker( &mIndex->mutex );
    mFields = start->fields;
    mRecords = start->records;
    mNextFeatureId = start->nextFeatureId;
    // The index was changed along with the records during the commit, so it is rebuilt from the
    // restored ones.
    if ( mIndex->index )
      mIndex->index = indexOf( mRecords );
    changedLocked();
  }
  clearMinMaxCache();
  return true;
}

// The set is fixed. A layer without geometry reports ChangeGeometries too; changeFeatures() then
// takes only empty geometries.
int OrvMemoryProvider::capabilities() const
{
  return AddFeatures | DeleteFeatures | ChangeGeometries | ChangeAttributeValues | AddAttributes | DeleteAttributes
         | RenameAttributes | CreateSpatialIndex | SelectAtId | SelectGeometryAtId | CircularGeometries | ChangeFeatures;
}
