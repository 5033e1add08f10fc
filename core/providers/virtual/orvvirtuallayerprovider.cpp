/*
 * Runs an SQL query over other layers and offers its rows as a read-only vector layer. Opening
 * collects the source layers, and describe() then runs the query on a sample to settle geometry,
 * fields and ids, and publishes the resulting description. Reads go through ownSource(), which
 * replaces the feature source when a source layer has changed. The published source, the feature
 * count and the extent are guarded by mStateMutex; slow work is done outside it, and its result is
 * kept only if the same source is still published.
 */
#include "providers/virtual/orvvirtuallayerprovider.h"

#include <QUrl>

#include <sqlite3.h>

#include "geometry/orvgeometry.h"
#include "layers/orvmaplayerregistry.h"
#include "providers/orvproviderregistry.h"
#include "providers/orvspatialiteblob.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "providers/orvvirtuallayerdefinition.h"
#include "providers/virtual/orvvirtuallayerfeatureiterator.h"
#include "vector/orvvectorlayer.h"
#include "vector/orvvectorlayerfeatureiterator.h"

namespace
{
  //! Rows read to tell the type of a computed column.
  const int kSampleRows = 1000;

  //! The SRID written in a SpatiaLite blob.
  long blobSrid( const QByteArray &blob )
  {
    // Byte 1 tells the byte order and bytes 2 to 5 hold the SRID, so anything shorter than 6 bytes
    // gives 0.
    if ( blob.size() < 6 )
      return 0;
    const unsigned char *b = reinterpret_cast<const unsigned char *>( blob.constData() );
    const bool little = b[1] == 0x01;
    // The byte shifted by 24 is widened to unsigned first, since as an int it could overflow. In
    // little order E6 10 00 00 gives 0x10E6, which is 4326.
    quint32 v = little ? ( b[2] | b[3] << 8 | b[4] << 16 | static_cast<quint32>( b[5] ) << 24 )
                : ( static_cast<quint32>( b[2] ) << 24 | b[3] << 16 | b[4] << 8 | b[5] );
    // Read as signed, so FF FF FF FF gives -1.
    return static_cast<qint32>( v );
  }
}

OrvVirtualLayerProvider::OrvVirtualLayerProvider( const QString &uri )
  : OrvVectorDataProvider( uri )
{
  // A failed open() leaves an object that is not valid, with the reason among its errors; the
  // reading methods test for this.
  mValid = open( uri );
}

OrvVirtualLayerProvider::~OrvVirtualLayerProvider()
{
  // The feature source's tables read the sources' feature sources, not the providers.
  mOwnSource.reset();
}

QString OrvVirtualLayerProvider::providerKey()
{
  return QStringLiteral( "virtual" );
}

QString OrvVirtualLayerProvider::providerDescription()
{
  return QStringLiteral( "Virtual layer data provider (SQL over layers; read-only)" );
}

QString OrvVirtualLayerProvider::name() const
{
  return providerKey();
}

QString OrvVirtualLayerProvider::description() const
{
  return providerDescription();
}

QString OrvVirtualLayerProvider::storageType() const
{
  return QStringLiteral( "Virtual layer" );
}

// Lets a failing step record its message and leave in one return. It undoes nothing that was set
// before.
bool OrvVirtualLayerProvider::fail( const QString &message )
{
  pushError( message );
  return false;
}

// Takes new feature sources from the source layers on each call, so the tables show the layers as
// they are now, and two results share no feature source. Tables come in the order of mSources.
QList<OrvVirtualLayerTable> OrvVirtualLayerProvider::tables() const
{
  QList<OrvVirtualLayerTable> out;
  for ( const Source &source : mSources )
  {
    OrvVirtualLayerTable t;
    t.name = source.name;
    OrvCoordinateReferenceSystem crs;
    if ( source.provider )
    {
      t.features.reset( source.provider->featureSource() );
      t.fields = source.provider->fields();
      t.wkbType = source.provider->wkbType();
      t.estimatedRows = source.provider->featureCount();
      crs = source.provider->crs();
    }
    else if ( source.layer )
    {
      t.features.reset( new OrvVectorLayerFeatureSource( source.layer ) );
      t.fields = source.layer->fields();
      t.wkbType = OrvWKBTypes::fromOldWkbType( source.layer->wkbType() );
      t.estimatedRows = source.layer->featureCount();
      crs = source.layer->crs();
    }
    // A layer removed since: a table without rows.
    t.srid = crs.isValid() ? crs.postgisSrid() : 0;
    out << t;
  }
  return out;
}

// Fills mSources in the order of the definition and stops at the first source that cannot be used.
// The declared fields, type and SRID go into members, because describe() reads them from there.
bool OrvVirtualLayerProvider::open( const QString &uri )
{
  const OrvVirtualLayerDefinition def = OrvVirtualLayerDefinition::fromUrl( QUrl( uri ) );
  if ( def.sourceLayers().isEmpty() && def.query().trimmed().isEmpty() )
    return fail( tr( "The virtual layer has neither source layers nor a query" ) );

  QStringList names;
  for ( const OrvVirtualLayerDefinition::SourceLayer &layer : def.sourceLayers() )
  {
    // SQLite compares table names without case, so "Roads" and "roads" would be the same table.
    if ( names.contains( layer.name(), Qt::CaseInsensitive ) )
      return fail( tr( "Two source layers are named %1" ).arg( layer.name() ) );
    names << layer.name();
    Source source;
    source.name = layer.name();
    if ( layer.isReferenced() )
    {
      // The cast gives null both for an unknown id and for a layer that is not a vector layer, so
      // one test covers both.
      OrvVectorLayer *vl = qobject_cast<OrvVectorLayer *>( OrvMapLayerRegistry::instance()->mapLayer( layer.reference() ) );
      if ( !vl || !vl->isValid() )
        return fail( tr( "The source layer %1 is not a valid vector layer of the layer registry (%2)" ).arg( layer.name(), layer.reference() ) );
      source.layer = vl;
      source.layerId = layer.reference();
      // Edits of the layer's edit buffer; those of its provider show in its data generation.
      for ( auto signal : { &OrvVectorLayer::layerModified, &OrvVectorLayer::editingStopped } )
        connect( vl, signal, this, [this] { mLayersEdited = true; }, Qt::DirectConnection );
      mSources.push_back( std::move( source ) );
      continue;
    }
    if ( layer.provider() == providerKey() )
      return fail( tr( "A virtual layer cannot read another virtual layer (%1)" ).arg( layer.name() ) );
    std::unique_ptr<OrvDataProvider> p( OrvProviderRegistry::instance()->provider( layer.provider(), layer.source() ) );
    // This is null both when there is no such provider and when it is not a vector one. Until the
    // checks are passed p stays the owner, so a refused provider is deleted on return.
    OrvVectorDataProvider *vp = qobject_cast<OrvVectorDataProvider *>( p.get() );
    if ( !vp || !vp->isValid() )
    {
      const QString why = vp ? vp->errors().join( QLatin1String( "; " ) ) : tr( "no vector provider %1" ).arg( layer.provider() );
      return fail( tr( "The source layer %1 cannot be opened: %2" ).arg( layer.name(), why ) );
    }
    if ( !layer.encoding().isEmpty() )
      vp->setEncoding( layer.encoding() );
    // Ownership passes from p to the source; without the release both would delete the provider.
    p.release();
    source.provider.reset( vp );
    mSources.push_back( std::move( source ) );
  }

  mDeclaredFields = def.fields();
  mDeclaredType = def.geometryWkbType();
  mDeclaredSrid = def.geometrySrid();
  QString query = def.query().trimmed();
  // There is a first name here, as a definition with neither layers nor a query was refused above.
  if ( query.isEmpty() )
    query = QStringLiteral( "SELECT * FROM %1" ).arg( OrvSqliteDatabase::quotedIdentifier( names.first() ) );
  return describe( query, def.uid(), def.geometryField() );
}

// Works out what the query yields in stages: column names and declared types, then the geometry
// column, then a sample of rows, then fields and feature id. It publishes only at the end, so a
// failure at any stage leaves the published source as it was.
bool OrvVirtualLayerProvider::describe( const QString &query, const QString &uid, const QString &geometryField )
{
  auto description = std::make_shared<OrvVirtualLayerDescription>();
  // The user's query on lines of its own, so that a trailing comment ends with it.
  const QString userQuery = QStringLiteral( "\n%1\n" ).arg( query );

  // The query alone first: it must be one read-only statement.
  auto probe = std::make_shared<OrvVirtualLayerFeatureSource>( description, tables() );
  QString error;
  const std::shared_ptr<OrvVirtualLayerQuery> db = probe->query( &error );
  if ( !db )
    return fail( error );
  if ( !OrvVirtualLayerQuery::isQuery( db->handle(), userQuery, &error ) )
    return fail( tr( "The query cannot be run: %1" ).arg( error ) );

  OrvSqliteStatement st( db->handle(), QStringLiteral( "SELECT * FROM (%1)" ).arg( userQuery ) );
  if ( !st.isValid() )
    return fail( tr( "The query cannot be run: %1" ).arg( st.error() ) );
  const int columns = st.columnCount();
  QStringList names;
  QStringList declared;
  for ( int i = 0; i < columns; ++i )
  {
    names << st.columnName( i );
    // SQLite gives a declared type only for a column taken straight from a table; for an
    // expression it is null, and the sampled values have to tell the type.
    const char *decl = sqlite3_column_decltype( st.handle(), i );
    declared << ( decl ? QString::fromUtf8( decl ) : QString() );
  }

  // The geometry column: named, declared by a source table, or holding geometry blobs.
  int geometry = -1;
  OrvWKBTypes::Type wkbType = OrvWKBTypes::Unknown;
  long srid = 0;
  bool typeKnown = false;
  // A definition that declares no geometry skips this search and the one in the sample, so
  // geometry blobs then end up in ordinary fields.
  if ( mDeclaredType != OrvWKBTypes::NoGeometry )
  {
    if ( !geometryField.isEmpty() )
    {
      for ( int i = 0; i < columns && geometry < 0; ++i )
        if ( names.at( i ).compare( geometryField, Qt::CaseInsensitive ) == 0 )
          geometry = i;
      if ( geometry < 0 )
        return fail( tr( "The query has no column %1" ).arg( geometryField ) );
    }
    for ( int i = 0; i < columns && geometry < 0; ++i )
      if ( OrvVirtualLayerTables::parseGeometryType( declared.at( i ), wkbType, srid ) )
        geometry = i;
    // A column found by name has not been parsed yet, so it is done here. It may be computed and
    // declare nothing; then typeKnown stays false and the sample decides.
    if ( geometry >= 0 )
      typeKnown = OrvVirtualLayerTables::parseGeometryType( declared.at( geometry ), wkbType, srid );
  }

  // Types of computed columns, and the geometry, from the first rows.
  QVector<QVariant::Type> types( columns, QVariant::Invalid );
  QVector<int> storage( columns, SQLITE_NULL );
  bool haveSampleGeometry = false;
  int rc = SQLITE_ROW;
  // The loop ends with SQLITE_ROW at the row limit and SQLITE_DONE when the rows run out. Any
  // other code is an error, which is tested after the loop.
  for ( int row = 0; row < kSampleRows && ( rc = st.step() ) == SQLITE_ROW; ++row )
  {
    for ( int i = 0; i < columns; ++i )
    {
      const int t = st.columnType( i );
      if ( t == SQLITE_NULL )
        continue;
      // Merges the storage classes seen in a column: 3, 2.5, 4 gives FLOAT, while 3 and 'a' give
      // TEXT. NULLs say nothing about the type, and once a column is TEXT it stays so.
      if ( storage[i] == SQLITE_NULL || ( storage[i] == SQLITE_INTEGER && t == SQLITE_FLOAT ) )
        storage[i] = t;
      else if ( storage[i] != t && !( storage[i] == SQLITE_FLOAT && t == SQLITE_INTEGER ) )
        storage[i] = SQLITE_TEXT;
      // The rows' geometries, also where a column declares its type: a
      // compound query (UNION ALL) declares the type of its first branch.
      if ( t == SQLITE_BLOB && mDeclaredType != OrvWKBTypes::NoGeometry && ( geometry < 0 || geometry == i ) )
      {
        const QByteArray blob = st.columnBlob( i );
        if ( !OrvSpatialiteBlob::isBlob( blob ) )
          continue;
        OrvGeometry g;
        g.fromWkb( OrvSpatialiteBlob::toWkb( blob ) );
        if ( g.isEmpty() )
          continue;
        // With no geometry column known yet, the first column holding a usable geometry is taken,
        // and the test above then passes over blobs in other columns.
        geometry = i;
        const OrvWKBTypes::Type t2 = g.geometry()->wkbType();
        // The first geometry sets type and SRID unless the column declared them; the others are
        // compared with what is set.
        if ( !haveSampleGeometry && !typeKnown )
        {
          wkbType = t2;
          srid = blobSrid( blob );
        }
        else
        {
          // Types that differ only in dimensions keep the one found first, so Point followed by
          // PointZ stays Point. Point followed by MultiPoint becomes Unknown, and stays so.
          if ( wkbType != t2 )
            wkbType = OrvWKBTypes::flatType( wkbType ) == OrvWKBTypes::flatType( t2 ) ? wkbType : OrvWKBTypes::Unknown;
          if ( blobSrid( blob ) != srid && mDeclaredSrid <= 0 )
            return fail( tr( "The geometries of the query's column %1 are in different coordinate systems (SRID %2 and %3); "
                             "transform them to one" ).arg( names.at( i ) ).arg( srid ).arg( blobSrid( blob ) ) );
        }
        haveSampleGeometry = true;
      }
    }
  }
  if ( rc != SQLITE_ROW && rc != SQLITE_DONE )
    return fail( tr( "The query cannot be run: %1" ).arg( st.error() ) );
  // Finalises the statement, so that reading of the source tables ends here and not at the end of
  // the method.
  st = OrvSqliteStatement();

  // A definite type in the definition replaces both the type and the SRID found. With Unknown,
  // what the columns and the sample gave stands.
  if ( geometry >= 0 && mDeclaredType != OrvWKBTypes::Unknown && mDeclaredType != OrvWKBTypes::NoGeometry )
  {
    wkbType = mDeclaredType;
    srid = mDeclaredSrid;
  }
  // The base query puts the feature id before the query's own columns, so positions move up by
  // one. For columns id, name and geom, geom is at 2 here and at 3 there.
  description->geometryColumn = geometry >= 0 ? geometry + 1 : -1;
  description->wkbType = geometry >= 0 ? wkbType : OrvWKBTypes::NoGeometry;
  description->srid = srid;

  // Fields: every other column, typed by the definition, the source column or the values.
  int uidColumn = -1;
  QStringList used;
  for ( int i = 0; i < columns; ++i )
  {
    // The first column of that name becomes the feature id and is left out of the fields.
    if ( !uid.isEmpty() && names.at( i ).compare( uid, Qt::CaseInsensitive ) == 0 && uidColumn < 0 )
    {
      uidColumn = i;
      continue;
    }
    if ( i == geometry )
      continue;
    QString name = names.at( i );
    // Field names must differ even without regard to case, so a repeated one gets underscores
    // until it does. Renaming is harmless to reading, which goes by the positions in fieldColumns.
    while ( used.contains( name, Qt::CaseInsensitive ) )
      name += '_';
    used << name;
    QVariant::Type type = QVariant::Invalid;
    // The definition's type comes first, then the declared type of the source column, and the
    // sampled values last. A column that was NULL throughout the sample ends as String.
    const int declaredIndex = mDeclaredFields.fieldNameIndex( name );
    if ( declaredIndex >= 0 )
      type = mDeclaredFields.at( declaredIndex ).type();
    if ( type == QVariant::Invalid )
      type = OrvVirtualLayerTables::typeOfDeclared( declared.at( i ) );
    if ( type == QVariant::Invalid )
    {
      switch ( storage.at( i ) )
      {
        case SQLITE_INTEGER: type = QVariant::LongLong; break;
        case SQLITE_FLOAT: type = QVariant::Double; break;
        case SQLITE_BLOB: type = QVariant::ByteArray; break;
        default: type = QVariant::String; break;
      }
    }
    description->fields.append( OrvField( name, type, OrvVirtualLayerTables::declaredType( type ).toLower() ) );
    description->fieldColumns << i + 1;
  }
  if ( !uid.isEmpty() && uidColumn < 0 )
    return fail( tr( "The query has no uid column %1" ).arg( uid ) );

  // Without a uid column the rows are numbered from 1 as the query yields them, so an id holds
  // only while that order does. The subset is applied outside this query and so does not renumber
  // the rows.
  const QString fid = uidColumn >= 0 ? OrvSqliteDatabase::quotedIdentifier( names.at( uidColumn ) ) : QStringLiteral( "row_number() OVER ()" );
  // Both texts go into one arg() call, so a "%1" or "%2" inside the user's query is not taken for
  // a place marker.
  description->baseSql = QStringLiteral( "SELECT %1 AS \"_orv_fid\", * FROM (%2)" ).arg( fid, userQuery );

  mCrs = OrvCoordinateReferenceSystem();
  // Without an SRID the first source's system is assumed, whichever source the geometry comes
  // from. A result without geometry or SRID gets an invalid system.
  if ( srid > 0 )
    mCrs.createFromSrid( srid );
  else if ( geometry >= 0 && !mSources.empty() )
    mCrs = mSources.front().provider ? mSources.front().provider->crs() : mSources.front().layer ? mSources.front().layer->crs() : OrvCoordinateReferenceSystem();
  publish( description );
  return true;
}

// One number per source, in the order of mSources, so that two results can be compared as a whole.
// A source that is gone, or a layer without a provider, counts as 0.
QVector<quint64> OrvVirtualLayerProvider::sourceGenerations() const
{
  QVector<quint64> out;
  for ( const Source &source : mSources )
  {
    const OrvVectorLayer *layer = source.layer;
    const OrvVectorDataProvider *p = source.provider ? source.provider.get() : layer ? layer->dataProvider() : nullptr;
    out << ( p ? p->dataGeneration() : 0 );
  }
  return out;
}

// Returns the published source, first replacing it if a referenced layer was edited or a
// generation differs. It is null until publish() has run. Callers hold the returned pointer, which
// keeps their source alive when another thread publishes a new one.
std::shared_ptr<OrvVirtualLayerFeatureSource> OrvVirtualLayerProvider::ownSource() const
{
  std::shared_ptr<OrvVirtualLayerFeatureSource> source;
  {
    QMutexLocker locker( &mStateMutex );
    if ( !mOwnSource || ( !mLayersEdited && mSourceGenerations == sourceGenerations() ) )
      return mOwnSource;
    source = mOwnSource;
  }
  // A source layer changed since the own source was made, whose tables read
  // the sources as they were: a new one reads them as they are. Generations
  // are taken before the tables, so a change meanwhile is seen next time.
  mLayersEdited = false;
  const QVector<quint64> generations = sourceGenerations();
  // The description is carried over, so fields, types and subset stay as they were and only the
  // tables are new.
  auto fresh = std::make_shared<OrvVirtualLayerFeatureSource>( source->description(), tables() );
  {
    QMutexLocker locker( &mStateMutex );
    // Unless setSubsetString() published another meanwhile.
    if ( mOwnSource == source )
    {
      // The count and extent belong to the replaced source, so they are forgotten under the same
      // lock.
      mOwnSource = fresh;
      mSourceGenerations = generations;
      mFeatureCount = -1;
      mExtentValid = false;
    }
    source = mOwnSource;
  }
  // Needed because this method is const and the cache is cleared by one that is not. It runs after
  // the lock is released.
  const_cast<OrvVirtualLayerProvider *>( this )->clearMinMaxCache();
  return source;
}

// Goes through ownSource(), so even asking for the fields or the type can renew the source.
std::shared_ptr<const OrvVirtualLayerDescription> OrvVirtualLayerProvider::currentDescription() const
{
  const std::shared_ptr<OrvVirtualLayerFeatureSource> source = ownSource();
  return source ? source->description() : nullptr;
}

// Replaces the source whatever the present one is, unlike ownSource(), which gives way to a newer
// one. The flag and the generations are taken before tables(), so a change during the call is
// noticed at the next read.
void OrvVirtualLayerProvider::publish( const std::shared_ptr<const OrvVirtualLayerDescription> &description )
{
  mLayersEdited = false;
  const QVector<quint64> generations = sourceGenerations();
  auto source = std::make_shared<OrvVirtualLayerFeatureSource>( description, tables() );
  {
    QMutexLocker locker( &mStateMutex );
    mOwnSource = source;
    mSourceGenerations = generations;
    mFeatureCount = -1;
    mExtentValid = false;
  }
  // The minimum and maximum values were those of the old condition.
  clearMinMaxCache();
}

OrvAbstractFeatureSource *OrvVirtualLayerProvider::featureSource() const
{
  const std::shared_ptr<const OrvVirtualLayerDescription> d = currentDescription();
  if ( !mValid || !d )
    return nullptr;
  // The caller gets a source of its own, with its own tables and, once asked, its own database,
  // independent of later changes to the provider.
  return new OrvVirtualLayerFeatureSource( d, tables() );
}

OrvFeatureIterator OrvVirtualLayerProvider::getFeatures( const OrvFeatureRequest &request )
{
  const std::shared_ptr<OrvVirtualLayerFeatureSource> source = ownSource();
  if ( !mValid || !source )
    return OrvFeatureIterator();
  // Iterators made here share the database of the own source, so it is opened once and not for
  // each request.
  return OrvFeatureIterator( new OrvVirtualLayerFeatureIterator( source.get(), request ) );
}

Orvo::WkbType OrvVirtualLayerProvider::geometryType() const
{
  return OrvWKBTypes::toOldWkbType( wkbType() );
}

OrvWKBTypes::Type OrvVirtualLayerProvider::wkbType() const
{
  const std::shared_ptr<const OrvVirtualLayerDescription> d = currentDescription();
  return d ? d->wkbType : OrvWKBTypes::Unknown;
}

OrvFields OrvVirtualLayerProvider::fields() const
{
  const std::shared_ptr<const OrvVirtualLayerDescription> d = currentDescription();
  return d ? d->fields : OrvFields();
}

int OrvVirtualLayerProvider::capabilities() const
{
  // Selecting by id is offered, but no editing.
  return mValid ? SelectAtId | SelectGeometryAtId : NoCapabilities;
}

QSet<QString> OrvVirtualLayerProvider::layerDependencies() const
{
  QSet<QString> ids;
  for ( const Source &source : mSources )
  {
    // Only layers referenced from the registry have an id; sources opened by this provider itself
    // are not dependencies.
    if ( !source.layerId.isEmpty() )
      ids.insert( source.layerId );
  }
  return ids;
}

// A negative mFeatureCount means not counted yet. The method itself returns -1 when the database
// cannot be opened or the count fails, and that result is not kept.
long OrvVirtualLayerProvider::featureCount() const
{
  if ( !mValid )
    return 0;
  // Made again first when a source layer changed, which forgets the count.
  const std::shared_ptr<OrvVirtualLayerFeatureSource> source = ownSource();
  {
    QMutexLocker locker( &mStateMutex );
    if ( mFeatureCount >= 0 && mOwnSource == source )
      return mFeatureCount;
  }
  // Counted without the lock; kept unless the subset changed meanwhile.
  const std::shared_ptr<OrvVirtualLayerQuery> db = source ? source->query() : nullptr;
  if ( !db )
    return -1;
  QVariantList values;
  // Counts over the same SQL the iterators use, so the subset is respected. The request has no id
  // filter, so there are no values to bind.
  OrvSqliteStatement count( db->handle(), QStringLiteral( "SELECT count(*) FROM (%1)" ).arg( source->description()->sql( OrvFeatureRequest(), values ) ) );
  if ( count.step() != SQLITE_ROW )
    return -1;
  const long n = count.columnInt64( 0 );
  QMutexLocker locker( &mStateMutex );
  if ( mOwnSource == source )
    mFeatureCount = n;
  return n;
}

OrvRectangle OrvVirtualLayerProvider::extent()
{
  const std::shared_ptr<OrvVirtualLayerFeatureSource> source = ownSource();
  {
    QMutexLocker locker( &mStateMutex );
    if ( !mValid || !source || source->description()->geometryColumn < 0 )
      return OrvRectangle();
    if ( mExtentValid && mOwnSource == source )
      return mExtent;
  }
  // Computed without the lock; kept unless the subset changed meanwhile.
  OrvRectangle extent;
  extent.setMinimal();
  bool any = false;
  OrvFeatureRequest request;
  // Only geometries are needed here, so no attributes are asked for.
  request.setSubsetOfAttributes( OrvAttributeList() );
  OrvFeatureIterator it( new OrvVirtualLayerFeatureIterator( source.get(), request ) );
  OrvFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( f.constGeometry() && !f.constGeometry()->isEmpty() )
    {
      extent.combineExtentWith( f.constGeometry()->boundingBox() );
      any = true;
    }
  }
  // Without a geometry the rectangle is still the minimal one it was started with, so a default
  // one is returned instead.
  if ( !any )
    extent = OrvRectangle();
  QMutexLocker locker( &mStateMutex );
  if ( mOwnSource == source )
  {
    mExtent = extent;
    mExtentValid = true;
  }
  return extent;
}

void OrvVirtualLayerProvider::updateExtents()
{
  QMutexLocker locker( &mStateMutex );
  // Only marks the extent as outdated; the next extent() computes it.
  mExtentValid = false;
}

QString OrvVirtualLayerProvider::subsetString()
{
  const std::shared_ptr<const OrvVirtualLayerDescription> d = currentDescription();
  return d ? d->subset : QString();
}

bool OrvVirtualLayerProvider::setSubsetString( const QString &subset, bool updateFeatureCount )
{
  if ( !mValid )
    return false;
  const std::shared_ptr<OrvVirtualLayerFeatureSource> source = ownSource();
  if ( !source )
    return false;
  // Works on a copy, since the present description is shared with sources and iterators in use.
  auto description = std::make_shared<OrvVirtualLayerDescription>( *source->description() );
  description->subset = subset.trimmed();
  const std::shared_ptr<OrvVirtualLayerQuery> db = source->query();
  QVariantList values;
  QString error;
  // The whole statement with the new condition is checked before anything is published, so a
  // refused subset leaves the old one in force. An empty subset simply adds no condition.
  if ( !db || !OrvVirtualLayerQuery::isQuery( db->handle(), description->sql( OrvFeatureRequest(), values ), &error ) )
    return fail( tr( "Invalid subset string: %1" ).arg( error ) );
  // Sources and iterators handed out keep the old condition.
  publish( description );
  // Sent after publishing and with the lock released, so a receiver that reads at once gets the
  // new rows.
  emit dataChanged();
  return true;
}
