/*
 * Creates a PostgreSQL table for a set of fields and an optional geometry, and streams features
 * into it through binary COPY, all in one transaction. The create step checks names and types
 * before it connects, then begins the transaction, finds the SRID, creates the table and prepares
 * the COPY statement. The COPY opens at the first row and stays open between calls until a column
 * is widened, an index is built, the import is committed or something fails. The connection takes
 * no other statement while it runs, so those steps end it first. After a failure the import can
 * only be rolled back, which the destructor does.
 */
#include "providers/postgres/orvpostgresimporttarget.h"

#include <QObject>

#include <cmath>

#include "crs/orvcoordinatereferencesystem.h"
#include "providers/orvdatasourceuri.h"
#include "feature/orvfields.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvwkbtypes.h"

namespace
{
  //! Bytes of COPY data gathered before they are sent.
  const int SEND_SIZE = 1 << 20;

  //! The column type of a field and how its values are encoded; false when there is none.
  bool columnType( const OrvField &field, QString &sqlType, OrvPostgresBinaryCopy::Kind &kind )
  {
    // The decimal and string cases clip the length to PostgreSQL's own maximum, 1000 digits for
    // numeric and 10485760 characters for varchar, because CREATE TABLE refuses a larger one.
    const int len = field.length();
    switch ( field.type() )
    {
      case QVariant::Int:
        sqlType = QStringLiteral( "int4" );
        kind = OrvPostgresBinaryCopy::Int4;
        return true;
      // int4 ends at 2147483647 while an unsigned int reaches 4294967295, so it needs int8. The
      // kind must always fit sqlType: in a binary COPY the server reads the bytes in the column's
      // own format and converts nothing.
      case QVariant::UInt:
      case QVariant::LongLong:
        sqlType = QStringLiteral( "int8" );
        kind = OrvPostgresBinaryCopy::Int8;
        return true;
      // The largest unsigned 64-bit value, 18446744073709551615, has 20 digits and does not fit
      // int8.
      case QVariant::ULongLong:
        sqlType = QStringLiteral( "numeric(20,0)" );
        kind = OrvPostgresBinaryCopy::Numeric;
        return true;
      case QVariant::Double:
        // A width and precision make a decimal column that keeps them.
        if ( len > 0 && field.precision() > 0 )
        {
          // The scale is held to the precision: length 8 and precision 3 give numeric(8,3), length
          // 4 and precision 6 give numeric(4,4). create() works out the same two numbers for the
          // column, so both places must change together.
          sqlType = QStringLiteral( "numeric(%1,%2)" ).arg( qMin( len, 1000 ) ).arg( qMin( field.precision(), qMin( len, 1000 ) ) );
          kind = OrvPostgresBinaryCopy::Numeric;
        }
        else
        {
          // A length without decimals sets no limit: length 10 and precision 0 also end here, so a
          // fraction is not rounded away.
          sqlType = QStringLiteral( "float8" );
          kind = OrvPostgresBinaryCopy::Float8;
        }
        return true;
      case QVariant::String:
        sqlType = len > 0 ? QStringLiteral( "varchar(%1)" ).arg( qMin( len, 10485760 ) ) : QStringLiteral( "text" );
        kind = OrvPostgresBinaryCopy::Text;
        return true;
      case QVariant::Bool:
        sqlType = QStringLiteral( "bool" );
        kind = OrvPostgresBinaryCopy::Bool;
        return true;
      case QVariant::Date:
        sqlType = QStringLiteral( "date" );
        kind = OrvPostgresBinaryCopy::Date;
        return true;
      case QVariant::Time:
        sqlType = QStringLiteral( "time" );
        kind = OrvPostgresBinaryCopy::Time;
        return true;
      case QVariant::DateTime:
        // A source column of instants (a zone kept) stays one.
        if ( field.typeName().compare( QLatin1String( "timestamptz" ), Qt::CaseInsensitive ) == 0
             || field.typeName().contains( QLatin1String( "with time zone" ), Qt::CaseInsensitive ) )
        {
          sqlType = QStringLiteral( "timestamptz" );
          kind = OrvPostgresBinaryCopy::TimestampTz;
          return true;
        }
        sqlType = QStringLiteral( "timestamp" );
        kind = OrvPostgresBinaryCopy::Timestamp;
        return true;
      case QVariant::ByteArray:
        sqlType = QStringLiteral( "bytea" );
        kind = OrvPostgresBinaryCopy::Bytea;
        return true;
      // create() reports this as an unsupported type before it opens a connection.
      default:
        return false;
    }
  }

  //! The geometry column type ("geometry(MultiPolygonZ,4326)").
  QString geometryType( OrvWKBTypes::Type type, long srid )
  {
    // The dimension suffixes are added by hand to the flat name, so a point with Z and M and no
    // known system gives geometry(PointZM,0). The bare name Geometry lets the column take any
    // geometry type.
    const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( type );
    QString name = flat == OrvWKBTypes::Unknown ? QStringLiteral( "Geometry" ) : OrvWKBTypes::displayString( flat );
    if ( OrvWKBTypes::hasZ( type ) )
      name += QLatin1Char( 'Z' );
    if ( OrvWKBTypes::hasM( type ) )
      name += QLatin1Char( 'M' );
    return QStringLiteral( "geometry(%1,%2)" ).arg( name ).arg( srid );
  }

  //! A key='...' name without the double quotes it may stand in.
  QString unquotedKey( const QString &key )
  {
    const QString k = key.trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Doubled quotes inside become single: "my ""key""" gives my "key".
    if ( k.size() >= 2 && k.startsWith( QLatin1Char( '"' ) ) && k.endsWith( QLatin1Char( '"' ) ) )
      return k.mid( 1, k.size() - 2 ).replace( QLatin1String( "\"\"" ), QLatin1String( "\"" ) );
    return k;
  }
}

// Runs inside the transaction of create(), so a row added here goes away again if the import is
// rolled back. The code is set only where the projection itself is the problem; after a failed
// lookup the caller's own value stands.
long OrvPostgresImportTarget::sridOf( OrvPostgresConn *conn, const OrvCoordinateReferenceSystem &srs, int &code, QString &error )
{
  // A system with an authority code is the database's record of that code.
  const int colon = srs.authid().indexOf( QLatin1Char( ':' ) );
  // "EPSG:4326" is looked up as authority EPSG and code 4326. An id without a colon, or with
  // nothing before it, skips to the definition, and so does a code the database has no row for.
  if ( colon > 0 )
  {
    OrvPostgresParams params;
    OrvPostgresResult known = conn->exec( QStringLiteral( "SELECT srid FROM spatial_ref_sys WHERE upper(auth_name) = %1 AND auth_srid = %2 "
                                          "ORDER BY srid LIMIT 1" )
                                          .arg( params.addText( srs.authid().left( colon ).toUpper(), OrvPostgresParams::Text ),
                                                params.add( srs.authid().mid( colon + 1 ).toLongLong(), OrvPostgresParams::Int8 ) ), params );
    if ( !known.ok() )
    {
      error = QObject::tr( "The database cannot hold geometries (is PostGIS installed?): %1" ).arg( known.error() );
      return 0;
    }
    if ( known.rows() == 1 )
      return known.text( 0, 0 ).toLong();
  }
  // Any other is its own definition: the row a former import added for
  // it, else a new row (as codes of no authority are numbered, from 900914).
  const QString wkt = srs.toWkt();
  if ( wkt.isEmpty() )
  {
    code = ErrProjection;
    error = QObject::tr( "The coordinate reference system %1 has no definition to store" ).arg( srs.description() );
    return 0;
  }
  OrvPostgresParams params;
  // A row added below has no authority name or code, so its text is the one way to find it again.
  // The comparison is exact: the same system written differently counts as another one.
  OrvPostgresResult same = conn->exec( QStringLiteral( "SELECT srid FROM spatial_ref_sys WHERE srtext = %1 ORDER BY srid LIMIT 1" )
                                       .arg( params.addText( wkt, OrvPostgresParams::Text ) ), params );
  if ( !same.ok() )
  {
    error = QObject::tr( "The database cannot hold geometries (is PostGIS installed?): %1" ).arg( same.error() );
    return 0;
  }
  if ( same.rows() == 1 )
    return same.text( 0, 0 ).toLong();
  OrvPostgresParams insert;
  // The aggregate gives one row even when no srid lies in the range: max is then NULL, COALESCE
  // makes it 0, and GREATEST( 1, 900914 ) starts the numbering. With 900920 as the highest, the
  // new row gets 900921.
  OrvPostgresResult added = conn->exec( QStringLiteral( "INSERT INTO spatial_ref_sys (srid, srtext, proj4text) "
                                        "SELECT GREATEST(COALESCE(max(srid), 0) + 1, 900914), %1, %2 FROM spatial_ref_sys "
                                        "WHERE srid BETWEEN 900914 AND 998999 RETURNING srid" )
                                        .arg( insert.addText( wkt, OrvPostgresParams::Text ), insert.addText( srs.toProj4(), OrvPostgresParams::Text ) ), insert );
  if ( !added.ok() || added.rows() != 1 )
  {
    code = ErrProjection;
    // A system without an authority (a custom one) is named by its description, else its definition.
    const QString name = !srs.authid().isEmpty() ? srs.authid() : !srs.description().isEmpty() ? srs.description() : srs.toProj4();
    error = QObject::tr( "The database knows no SRID for the coordinate reference system %1, and adding it to spatial_ref_sys failed: %2" )
            .arg( name, added.ok() ? QObject::tr( "no row was added" ) : added.error() );
    return 0;
  }
  return added.text( 0, 0 ).toLong();
}

OrvPostgresImportTarget *OrvPostgresImportTarget::create( const QString &uri, const OrvFields &fields, OrvWKBTypes::Type wkbType,
    const OrvCoordinateReferenceSystem &srs, bool overwrite, QMap<int, int> *oldToNewAttrIdxMap, int *errorCode,
    QString *errorMessage, const QMap<QString, QVariant> *options )
{
  // Each early return goes through here or a plain return of its result, and the half-built target
  // is destroyed on the way out; its destructor rolls back whatever was begun. The message is
  // masked because connection errors can repeat the connection string.
  auto fail = [&]( int code, const QString &message ) -> OrvPostgresImportTarget * {
    if ( errorCode )
      *errorCode = code;
    if ( errorMessage )
      *errorMessage = OrvPostgresConn::maskPassword( message );
    return nullptr;
  };
  const OrvDataSourceURI dsUri( uri );
  if ( dsUri.table().isEmpty() )
    return fail( ErrCreateLayer, QObject::tr( "The data source names no table" ) );
  const bool lowercase = options && options->value( QStringLiteral( "lowercaseFieldNames" ) ).toBool();
  const OrvWKBTypes::Type type = wkbType;
  const bool hasGeometry = type != OrvWKBTypes::NoGeometry;

  std::unique_ptr<OrvPostgresImportTarget> target( new OrvPostgresImportTarget );
  target->mQuotedTable = OrvPostgresConn::quotedTableName( dsUri.schema(), dsUri.table() );
  // An empty mGeometryColumn means a table without geometry; addFeatures() and
  // createSpatialIndex() decide by it.
  target->mGeometryColumn = hasGeometry ? ( dsUri.geometryColumn().isEmpty() ? QStringLiteral( "geom" ) : dsUri.geometryColumn() ) : QString();
  QString key = dsUri.keyColumn().isEmpty() ? QStringLiteral( "id" ) : unquotedKey( dsUri.keyColumn() );

  // The columns: a field named as the key and of an integer type is the key.
  QStringList definitions;
  int keyField = -1;
  for ( int i = 0; i < fields.count(); ++i )
  {
    const OrvField &field = fields.at( i );
    // The kind is only a start value, columnType() sets the real one. sourceIndex is the position
    // in the feature's attributes.
    Column column { i, lowercase ? field.name().toLower() : field.name(), OrvPostgresBinaryCopy::Text };
    QString sqlType;
    if ( !columnType( field, sqlType, column.kind ) )
      return fail( ErrAttributeTypeUnsupported, QObject::tr( "The field %1 has a type PostgreSQL cannot take (%2)" )
                   .arg( field.name(), QString::fromLatin1( QVariant::typeToName( field.type() ) ) ) );
    // Only decimals made from a double get a precision here. The numeric(20,0) of an unsigned
    // 64-bit field keeps 0, and widenFor() therefore leaves it alone.
    if ( field.type() == QVariant::Double && column.kind == OrvPostgresBinaryCopy::Numeric )
    {
      column.precision = qMin( field.length(), 1000 );
      column.scale = qMin( field.precision(), column.precision );
    }
    if ( column.name.isEmpty() || OrvPostgresConn::quotedIdentifier( column.name ).isEmpty() )
      return fail( ErrAttributeCreationFailed, QObject::tr( "The field %1 has no usable name" ).arg( i ) );
    // Names are compared after the optional lower-casing, and with case, as quoted identifiers
    // are. Two fields ID and id can stand side by side, but collide once lowercaseFieldNames is
    // set.
    if ( hasGeometry && column.name == target->mGeometryColumn )
      return fail( ErrAttributeCreationFailed, QObject::tr( "The field %1 has the name of the geometry column" ).arg( field.name() ) );
    for ( const Column &other : std::as_const( target->mColumns ) )
      if ( other.name == column.name )
        return fail( ErrAttributeCreationFailed, QObject::tr( "Two fields are named %1" ).arg( column.name ) );
    // An integer field with the key's name serves as the key itself. Its values then have to be
    // unique and not null, or adding the primary key in commit() fails.
    if ( column.name == key && ( column.kind == OrvPostgresBinaryCopy::Int4 || column.kind == OrvPostgresBinaryCopy::Int8 ) )
      keyField = i;
    definitions << QStringLiteral( "%1 %2" ).arg( OrvPostgresConn::quotedIdentifier( column.name ), sqlType );
    target->mColumns << column;
  }
  // A field that has the key's name but another type does not become the key: a text field id
  // stays as it is, and the key column is called id_.
  if ( keyField < 0 )
  {
    // A key column of its own, first; named apart from the fields.
    auto taken = [&]( const QString &name ) {
      for ( const Column &c : std::as_const( target->mColumns ) )
        if ( c.name == name )
          return true;
      return name == target->mGeometryColumn;
    };
    while ( taken( key ) )
      key += QLatin1Char( '_' );
    // The serial column is left out of mColumns and so out of the COPY column list, which makes
    // the server number the rows from its sequence.
    definitions.prepend( QStringLiteral( "%1 serial NOT NULL" ).arg( OrvPostgresConn::quotedIdentifier( key ) ) );
  }
  // A name holding a NUL quotes to nothing.
  if ( OrvPostgresConn::quotedIdentifier( key ).isEmpty() || ( hasGeometry && OrvPostgresConn::quotedIdentifier( target->mGeometryColumn ).isEmpty() ) || OrvPostgresConn::quotedIdentifier( dsUri.table() ).isEmpty()
       || ( !dsUri.schema().isEmpty() && OrvPostgresConn::quotedIdentifier( dsUri.schema() ).isEmpty() ) )
    return fail( ErrCreateLayer, QObject::tr( "The data source has an unusable table, key or geometry column name" ) );
  target->mKeyColumn = key;
  // A key column of its own takes position 0 and moves the fields up by one, so field 0 maps to 1.
  // When a field is the key, nothing moves.
  for ( int i = 0; i < fields.count(); ++i )
    if ( oldToNewAttrIdxMap )
      oldToNewAttrIdxMap->insert( i, keyField < 0 ? i + 1 : i );

  QString error;
  target->mConn = OrvPostgresConn::connect( dsUri.connectionInfo( false ), error );
  if ( !target->mConn )
    return fail( ErrConnectionFailed, QObject::tr( "Connection to the database failed: %1" ).arg( error ) );
  OrvPostgresConn *conn = target->mConn.get();
  // Begun before the SRID lookup, because that may already write to spatial_ref_sys. From here on,
  // a return without a commit undoes everything on the server.
  if ( !conn->execCommand( QStringLiteral( "BEGIN" ), &error ) )
    return fail( ErrConnectionFailed, error );

  // SRID 0 is PostGIS's value for an unknown system, and it stays when the layer has no valid one.
  long srid = 0;
  if ( hasGeometry && srs.isValid() )
  {
    int code = ErrCreateLayer;
    srid = sridOf( conn, srs, code, error );
    if ( srid <= 0 )
      return fail( code, error );
  }

  {
    OrvPostgresParams params;
    // to_regclass gives NULL for a missing table instead of an error, which would abort the
    // transaction. It parses its argument as an identifier, so the quoted name is the right thing
    // to pass.
    OrvPostgresResult existing = conn->exec( QStringLiteral( "SELECT to_regclass(%1) IS NOT NULL" )
                                 .arg( params.addText( target->mQuotedTable, OrvPostgresParams::Text ) ), params );
    if ( !existing.ok() )
      return fail( ErrCreateLayer, existing.error() );
    if ( existing.text( 0, 0 ) == QLatin1String( "t" ) )
    {
      // The DROP below has no CASCADE: if a view still depends on the table, the server refuses
      // and the import ends with that message.
      if ( !overwrite )
        return fail( ErrCreateLayer, QObject::tr( "The table %1 exists already" ).arg( target->mQuotedTable ) );
      // Replaced only at the commit: until then others read the old table.
      if ( !conn->execCommand( QStringLiteral( "DROP TABLE %1" ).arg( target->mQuotedTable ), &error ) )
        return fail( ErrCreateLayer, QObject::tr( "Cannot replace the table %1: %2" ).arg( target->mQuotedTable, error ) );
    }
  }
  // The geometry definition waits until here because it needs the SRID.
  if ( hasGeometry )
    definitions << QStringLiteral( "%1 %2" ).arg( OrvPostgresConn::quotedIdentifier( target->mGeometryColumn ), geometryType( type, srid ) );
  if ( !conn->execCommand( QStringLiteral( "CREATE TABLE %1 (%2)" ).arg( target->mQuotedTable, definitions.join( QLatin1String( ", " ) ) ), &error ) )
    return fail( ErrCreateLayer, QObject::tr( "Cannot create the table %1: %2" ).arg( target->mQuotedTable, error ) );

  // This order is binding: addFeatures() writes the values of a row in the order of mColumns, with
  // the geometry last. A binary row carries no names, so a different order would put values in the
  // wrong columns.
  QStringList copyColumns;
  for ( const Column &c : std::as_const( target->mColumns ) )
    copyColumns << OrvPostgresConn::quotedIdentifier( c.name );
  if ( hasGeometry )
    copyColumns << OrvPostgresConn::quotedIdentifier( target->mGeometryColumn );
  // FREEZE: the table is new in this transaction, so its rows need no later visibility work.
  if ( !copyColumns.isEmpty() )
    target->mCopySql = QStringLiteral( "COPY %1 (%2) FROM STDIN WITH (FORMAT binary, FREEZE)" )
                       .arg( target->mQuotedTable, copyColumns.join( QLatin1String( ", " ) ) );
  if ( errorCode )
    *errorCode = NoError;
  return target.release();
}

OrvPostgresImportTarget::~OrvPostgresImportTarget()
{
  // Without a connection nothing was begun, and after a commit nothing is left to undo.
  if ( !mConn || mCommitted )
    return;
  // A running COPY has to be ended first, as the server would not take ROLLBACK as a statement
  // while it waits for data.
  if ( mCopy )
    mConn->endCopy( nullptr, QStringLiteral( "the import was abandoned" ) );
  mConn->execCommand( QStringLiteral( "ROLLBACK" ) );
}

// Ends the import for good and always returns false, so callers can return its result directly.
// Callers may pass the same string as error and reason; it survives because endCopy() gets a null
// pointer and does not write to it.
bool OrvPostgresImportTarget::failed( QString &error, const QString &reason )
{
  if ( mCopy )
  {
    mCopy.reset();
    mConn->endCopy( nullptr, reason );
  }
  // From now on addFeatures(), endCopy() and, through it, createSpatialIndex() and commit() refuse
  // to go on.
  mFailed = true;
  error = reason;
  return false;
}

bool OrvPostgresImportTarget::addFeatures( const OrvFeatureList &features, QString &error )
{
  if ( mFailed || mCommitted )
  {
    error = QObject::tr( "The import has ended" );
    return false;
  }
  if ( features.isEmpty() )
    return true;
  // This is the case of a layer with no fields and no geometry, whose table has just the serial
  // key.
  if ( mCopySql.isEmpty() )
  {
    // No columns to fill: each feature is a row of defaults.
    for ( int i = 0; i < features.size(); ++i )
      if ( !mConn->execCommand( QStringLiteral( "INSERT INTO %1 DEFAULT VALUES" ).arg( mQuotedTable ), &error ) )
        return failed( error, error );
    return true;
  }
  const bool hasGeometry = !mGeometryColumn.isEmpty();
  const int columnCount = mColumns.size() + ( hasGeometry ? 1 : 0 );
  for ( const OrvFeature &f : features )
  {
    const OrvAttributes attrs = f.attributes();
    // Widening must come before beginRow(): it may end the COPY, and a row begun by then would be
    // cut in two. It may also leave mCopy empty, which is why the COPY is opened after it.
    if ( !widenFor( attrs, error ) )
      return failed( error, QObject::tr( "Feature %1: %2" ).arg( f.id() ).arg( error ) );
    if ( !mCopy )
    {
      if ( !mConn->beginCopy( mCopySql, &error ) )
        return failed( error, error );
      mCopy.reset( new OrvPostgresBinaryCopy );
    }
    // The count has to equal the number of values added below, one for each column and one for the
    // geometry, with nulls included.
    mCopy->beginRow( columnCount );
    for ( const Column &c : std::as_const( mColumns ) )
    {
      // A feature with fewer attributes than the table has columns gets nulls for the rest.
      const QVariant v = c.sourceIndex < attrs.size() ? attrs.at( c.sourceIndex ) : QVariant();
      if ( !v.isValid() || v.isNull() )
        mCopy->addNull();
      else if ( !mCopy->add( v, c.kind, error ) )
        return failed( error, QObject::tr( "Feature %1, field %2: %3" ).arg( f.id() ).arg( c.name, error ) );
    }
    if ( hasGeometry )
    {
      // A missing geometry and an empty one are both stored as NULL.
      const OrvGeometry *g = f.constGeometry();
      if ( g && !g->isEmpty() )
        mCopy->addBytes( g->asWkb() );
      else
        mCopy->addNull();
    }
    // Rows gather until the buffer reaches 1048576 bytes, so it holds at most about that plus one
    // row, however many features come in.
    if ( mCopy->size() >= SEND_SIZE && !mConn->putCopyData( mCopy->take(), &error ) )
      return failed( error, error );
  }
  // The rest goes out at the end of each call, but the COPY stays open for the next. A value the
  // server refuses may therefore come to light only when the COPY is ended.
  if ( mCopy->size() && !mConn->putCopyData( mCopy->take(), &error ) )
    return failed( error, error );
  return true;
}

bool OrvPostgresImportTarget::widenFor( const OrvAttributes &attrs, QString &error )
{
  for ( Column &c : mColumns )
  {
    // Precision 0 marks a column that has no limit to check, or that was widened before.
    if ( c.precision <= 0 || c.sourceIndex >= attrs.size() || attrs.at( c.sourceIndex ).isNull() )
      continue;
    bool number = false;
    // For numeric(5,2) the limit is 1000. 999.99 plus half a hundredth is 999.995 and fits;
    // 999.996 gives 1000.001, would round up to 1000.00, and widens the column. Infinities and NaN
    // widen it too. A value that is no number is left for the encoder to judge.
    const double v = attrs.at( c.sourceIndex ).toDouble( &number );
    // numeric(p,s) holds magnitudes below 10^(p-s), once rounded to s decimals.
    if ( !number || ( std::isfinite( v ) && std::abs( v ) + 0.5 * std::pow( 10.0, -c.scale ) < std::pow( 10.0, c.precision - c.scale ) ) )
      continue;
    // The rows sent so far go first: the column changes type under them.
    if ( mCopy )
    {
      mCopy->finish();
      const bool sent = mConn->putCopyData( mCopy->take(), &error );
      mCopy.reset();
      // endCopy() stands first so that it runs even when sending failed; otherwise the connection
      // would stay in COPY. In that case it gets no error pointer, which keeps the first reason.
      if ( !mConn->endCopy( sent ? &error : nullptr ) || !sent )
        return false;
    }
    if ( !mConn->execCommand( QStringLiteral( "ALTER TABLE %1 ALTER COLUMN %2 TYPE float8" )
                              .arg( mQuotedTable, OrvPostgresConn::quotedIdentifier( c.name ) ), &error ) )
      return false;
    // Later rows must be encoded as float8 to match the new column type. The COPY statement names
    // only columns, so it can be used again unchanged.
    c.kind = OrvPostgresBinaryCopy::Float8;
    c.precision = c.scale = 0;
  }
  return true;
}

bool OrvPostgresImportTarget::endCopy( QString &error )
{
  if ( mFailed )
  {
    error = QObject::tr( "The import has failed" );
    return false;
  }
  if ( !mCopy )
    return true;
  // finish() comes before take(), so that whatever it adds is part of the last piece sent.
  mCopy->finish();
  const bool sent = mConn->putCopyData( mCopy->take(), &error );
  mCopy.reset();
  if ( !mConn->endCopy( sent ? &error : nullptr ) || !sent )
  {
    mFailed = true;
    return false;
  }
  return true;
}

bool OrvPostgresImportTarget::createSpatialIndex( QString &error )
{
  // The COPY must be over before CREATE INDEX can run, and the index is then built over the rows
  // already there.
  if ( !endCopy( error ) )
    return false;
  if ( mGeometryColumn.isEmpty() )
    return true;
  if ( !mConn->execCommand( QStringLiteral( "CREATE INDEX ON %1 USING GIST (%2)" ).arg( mQuotedTable, OrvPostgresConn::quotedIdentifier( mGeometryColumn ) ), &error ) )
  {
    mFailed = true;
    return false;
  }
  return true;
}

bool OrvPostgresImportTarget::commit( QString &error )
{
  // A second call after a successful commit does nothing and reports success.
  if ( mCommitted )
    return true;
  if ( !endCopy( error ) )
    return false;
  // The key's index is built once, over all rows.
  if ( !mConn->execCommand( QStringLiteral( "ALTER TABLE %1 ADD PRIMARY KEY (%2)" ).arg( mQuotedTable, OrvPostgresConn::quotedIdentifier( mKeyColumn ) ), &error ) )
  {
    mFailed = true;
    return false;
  }
  // The command status is read as well as the result, since only the status tells a real commit
  // from a rollback.
  OrvPostgresResult res = mConn->exec( QStringLiteral( "COMMIT" ) );
  // COMMIT of an aborted transaction answers ROLLBACK, without an error.
  if ( !res.ok() || QByteArray( PQcmdStatus( res.handle() ) ) != "COMMIT" )
  {
    error = res.ok() ? QObject::tr( "The database rolled the import back" ) : res.error();
    mFailed = true;
    mConn->execCommand( QStringLiteral( "ROLLBACK" ) );
    return false;
  }
  mCommitted = true;
  return true;
}
