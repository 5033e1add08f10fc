/*
 * Serves one PostgreSQL table or view as a vector layer: it describes the table from the system
 * catalogs, answers reads with SQL and writes edits back. The constructor loads fields, key,
 * geometry column, capabilities and subset in that order, since the later steps use what the
 * earlier ones found. What a reader needs sits in a shared record; once sources may hold it, a
 * change of fields, subset or transaction publishes a new record instead of altering the old one.
 * Reads after loading go through readQuery(), edits through runEdit(), which picks the connection
 * and makes each edit all or nothing. Count and extent are cached under their own mutex and
 * emptied after an edit or a new subset.
 */
#include "providers/postgres/orvpostgresprovider.h"

#include <QSet>
#include <limits>

#include "geometry/orvgeometry.h"
#include "app/orvmessagelog.h"
#include "geometry/orvpolygonsurfaces.h"
#include "providers/postgres/orvpostgresaggregate.h"
#include "providers/postgres/orvpostgresconnpool.h"
#include "providers/postgres/orvpostgresfeatureiterator.h"
#include "providers/postgres/orvpostgressubset.h"
#include "providers/postgres/orvpostgrestransaction.h"
#include "providers/postgres/orvpostgresvalue.h"
#include "runtime/orvthreadwait.h"

namespace
{
  const QString sTag = QStringLiteral( "PostgreSQL" );

  //! The type a PostGIS type name ("MULTIPOLYGON", "POINTM", "TIN") names:
  //! a surface of polygons the polygons it is read as.
  OrvWKBTypes::Type typeOfName( const QString &name )
  {
    // The general parser is asked first; the polygon surface names are a second try for what it
    // answers with Unknown. Catalog names and the answers of GeometryType() both pass through
    // here, so the two ways of finding the layer type agree on a name.
    const OrvWKBTypes::Type type = OrvWKBTypes::parseType( name );
    return type != OrvWKBTypes::Unknown ? type : OrvPolygonSurfaces::typeOfName( name );
  }

  //! The key columns of a key='...' parameter: a comma-separated list, names optionally in double quotes.
  QStringList parseKeyColumns( const QString &text )
  {
    // One pass over the characters with a single flag for being inside quotes. The text "a,b",c
    // gives the two names a,b and c, because the comma inside the quotes is taken as part of the
    // name.
    QStringList columns;
    QString current;
    bool quoted = false;
    for ( int i = 0; i < text.size(); ++i )
    {
      const QChar c = text.at( i );
      if ( c == QLatin1Char( '"' ) )
      {
        // Inside quotes a doubled quote stands for one quote character, as in SQL identifiers:
        // "a""b" becomes a"b. The index moves on by one so that the second quote of the pair does
        // not end the quoted part.
        if ( quoted && i + 1 < text.size() && text.at( i + 1 ) == QLatin1Char( '"' ) )
        {
          current += c;
          ++i;
        }
        else
          quoted = !quoted;
      }
      else if ( c == QLatin1Char( ',' ) && !quoted )
      {
        columns << current.trimmed();
        current.clear();
      }
      else
        current += c;
    }
    // The last name has no comma after it and is added here. A trailing comma or an empty text
    // adds nothing, so an empty parameter yields an empty list.
    if ( !current.trimmed().isEmpty() )
      columns << current.trimmed();
    return columns;
  }

  /**
   * Runs a read on its own pooled connection in a read-only transaction, or
   * on the transaction's connection when the layer is in one.
   */
  OrvPostgresResult readQuery( const OrvPostgresSharedData &shared, const QString &sql,
                               const OrvPostgresParams &params = OrvPostgresParams() )
  {
    // In a layer transaction the read has to use that connection, or it would miss the changes not
    // yet committed there. The lease of a running edit commit is not looked at here, so a read
    // between beginEditCommit() and endEditCommit() sees the table as last committed.
    if ( OrvPostgresConnPtr tx = shared.transactionConn() )
      return tx->exec( sql, params );
    QString error;
    OrvPostgresConnLease lease = OrvPostgresConnPool::instance()->acquire( shared.connInfo, error );
    // A failed lease or BEGIN is handed back as a result without data that carries the error text,
    // so callers test ok() alone and need no second path for connection trouble.
    if ( !lease )
      return OrvPostgresResult( nullptr, error );
    if ( !lease->execCommand( QStringLiteral( "BEGIN TRANSACTION READ ONLY" ), &error ) )
      return OrvPostgresResult( nullptr, error );
    OrvPostgresResult res = lease->exec( sql, params );
    // The rollback runs after a failed statement too: PostgreSQL refuses further commands in a
    // failed transaction until it is ended, and the connection goes back to the pool for others.
    // Nothing is lost by it, as the transaction could not write.
    lease->execCommand( QStringLiteral( "ROLLBACK" ) );
    return res;
  }

  QString whereSubset( const OrvPostgresSharedData &shared )
  {
    // The condition stands on lines of its own inside the parentheses, so that a line comment at
    // its end cannot swallow the closing one. With no condition the answer is an empty string,
    // which callers append to the FROM clause as it is.
    const QString rows = shared.rowCondition();
    return rows.isEmpty() ? QString() : QStringLiteral( " WHERE (\n%1\n)" ).arg( rows );
  }
}

OrvPostgresProvider::OrvPostgresProvider( const QString &uri )
  : OrvVectorDataProvider( uri )
  , mSharedData( std::make_shared<OrvPostgresSharedData>() )
  , mUri( uri )
{
  // mValid is set last, from the result of loadTable(). While loading runs it is still false, so a
  // call to featureCount() or getFeatures() during that time gives no data.
  mTimestamp = QDateTime::currentDateTime();
  setupNativeTypes();
  mValid = loadTable();
}

OrvPostgresProvider::~OrvPostgresProvider() = default;

QString OrvPostgresProvider::maskedConnInfo() const
{
  return OrvPostgresConn::maskPassword( sharedData()->connInfo );
}

OrvPostgresSharedDataPtr OrvPostgresProvider::sharedData() const
{
  // The mutex guards the pointer, not the record behind it. The caller gets its own reference,
  // which keeps the record alive after setSharedData() has put another in its place; a method that
  // needs several values to match should take one copy and use it throughout.
  OrvThreadWait::Locker<QMutex> locker( &mSharedMutex );
  return mSharedData;
}

void OrvPostgresProvider::setSharedData( const OrvPostgresSharedDataPtr &shared )
{
  OrvThreadWait::Locker<QMutex> locker( &mSharedMutex );
  mSharedData = shared;
}

void OrvPostgresProvider::fail( const QString &message )
{
  // Connection errors can repeat the connection string, so the password is masked once here before
  // the text reaches the error list, the pushed error and the log. Messages sent straight to
  // pushError() do not pass this step.
  const QString masked = OrvPostgresConn::maskPassword( message );
  appendError( OrvErrorMessage( masked, sTag ) );
  pushError( masked );
  OrvMessageLog::logMessage( masked, sTag );
}

bool OrvPostgresProvider::loadTable()
{
  // The record is filled in place here. That is possible because this runs from the constructor,
  // before a feature source can hold the record; later changes have to go through a copy and
  // setSharedData().
  sharedData()->connInfo = mUri.connectionInfo( false );
  sharedData()->schema = mUri.schema();
  sharedData()->table = mUri.table();
  sharedData()->geometryColumn = mUri.geometryColumn();
  mUseEstimated = mUri.useEstimatedMetadata();
  if ( sharedData()->table.isEmpty() )
  {
    fail( tr( "No table given in the data source (%1)" ).arg( maskedConnInfo() ) );
    return false;
  }
  sharedData()->quotedTable = OrvPostgresConn::quotedTableName( sharedData()->schema, sharedData()->table );

  QString error;
  OrvPostgresConnLease lease = OrvPostgresConnPool::instance()->acquire( sharedData()->connInfo, error );
  if ( !lease )
  {
    fail( tr( "Connection to the database failed (%1): %2" ).arg( maskedConnInfo(), error ) );
    return false;
  }

  OrvPostgresParams params;
  // to_regclass() gives NULL for a name it cannot find, so a missing table shows up as zero rows
  // and not as an SQL error. The quoted name travels as a text value, and without a schema the
  // server resolves it through its search path.
  OrvPostgresResult rel = lease->exec(
                            QStringLiteral( "SELECT c.oid, c.relkind, n.nspname, c.relname, obj_description(c.oid, 'pg_class'), "
                                "has_table_privilege(c.oid, 'SELECT') "
                                "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                "WHERE c.oid = to_regclass(%1)" ).arg( params.addText( sharedData()->quotedTable, OrvPostgresParams::Text ) ),
                            params );
  if ( !rel.ok() )
  {
    fail( tr( "Reading the table %1 failed: %2" ).arg( sharedData()->quotedTable, rel.error() ) );
    return false;
  }
  if ( rel.rows() != 1 )
  {
    fail( tr( "The table %1 does not exist or cannot be seen by this user" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  // The catalogs can be read without rights on the table itself, so the row alone does not prove
  // access. Asking for the SELECT privilege now gives a clear message at loading time instead of a
  // failure at the first read.
  if ( rel.text( 0, 5 ) != QLatin1String( "t" ) )
  {
    fail( tr( "This user may not read the table %1" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  // The OID is kept because it stays the same when the table is renamed; reloadFields() and the
  // row estimate use it later to find the table again.
  mRelation = rel.text( 0, 0 ).toUInt();
  const char relkind = rel.text( 0, 1 ).toLatin1().at( 0 );
  // The names are replaced by those the server found. If the source gave no schema, the record now
  // holds the real one, which the lookup in geometry_columns and the estimated extent need.
  sharedData()->schema = rel.text( 0, 2 );
  sharedData()->table = rel.text( 0, 3 );
  sharedData()->quotedTable = OrvPostgresConn::quotedTableName( sharedData()->schema, sharedData()->table );
  mComment = rel.text( 0, 4 );

  // The order matters: loadKey() looks the key up among the fields, loadGeometryColumn() needs to
  // know whether the column is a geography, and loadCapabilities() needs the kind of key.
  if ( !loadFields( lease.get(), mRelation ) )
    return false;
  if ( !loadKey( lease.get(), mRelation, relkind ) )
    return false;
  loadGeometryColumn( lease.get() );
  loadCapabilities( lease.get(), mRelation, relkind );

  // The subset of the source comes last, as its check runs a query on the finished table name. A
  // subset that is refused makes the whole layer invalid; opening the table without it would show
  // rows the user had filtered out.
  if ( !mUri.sql().isEmpty() && !setSubsetString( mUri.sql(), false ) )
    return false;
  return true;
}

bool OrvPostgresProvider::loadFields( OrvPostgresConn *conn, Oid relation )
{
  OrvPostgresParams params;
  // System columns have numbers below 1, and a dropped column stays in pg_attribute with a flag,
  // so both are left out. The default is joined with LEFT JOIN, since a column without one has no
  // row in pg_attrdef and must still be listed.
  OrvPostgresResult res = conn->exec(
                            QStringLiteral( "SELECT a.attname, a.atttypid, t.typname, a.atttypmod, a.atthasdef, "
                                "pg_get_expr(d.adbin, d.adrelid), col_description(a.attrelid, a.attnum), "
                                "format_type(a.atttypid, a.atttypmod) "
                                "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                                "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                                "WHERE a.attrelid = %1::oid AND a.attnum > 0 AND NOT a.attisdropped "
                                "ORDER BY a.attnum" ).arg( params.add( QVariant( qlonglong( relation ) ), OrvPostgresParams::Int8 ) ),
                            params );
  if ( !res.ok() )
  {
    fail( tr( "Reading the columns of %1 failed: %2" ).arg( sharedData()->quotedTable, res.error() ) );
    return false;
  }
  OrvFields fields;
  QVector<Oid> types;
  mHasDefault.clear();
  mDefaultExpr.clear();
  // A source that names no geometry column counts as found from the start, so a plain table passes
  // the check after the loop.
  bool geometryFound = sharedData()->geometryColumn.isEmpty();
  bool geography = sharedData()->geography;
  for ( int r = 0; r < res.rows(); ++r )
  {
    const QString name = res.text( r, 0 );
    const Oid type = res.text( r, 1 ).toUInt();
    const QString typeName = res.text( r, 2 );
    const int typmod = res.text( r, 3 ).toInt();
    // The geometry column is checked and then skipped, so it is not among the attributes. Field
    // indexes therefore count the remaining columns: with id, geom, name in the table, name has
    // field index 1. Further geometry columns stay in the list as ordinary fields.
    if ( name == sharedData()->geometryColumn )
    {
      if ( typeName != QLatin1String( "geometry" ) && typeName != QLatin1String( "geography" ) )
      {
        fail( tr( "The column %1 of %2 is not a geometry column" ).arg( OrvPostgresConn::quotedIdentifier( name ), sharedData()->quotedTable ) );
        return false;
      }
      geography = typeName == QLatin1String( "geography" );
      geometryFound = true;
      continue;
    }
    int length = 0, precision = 0;
    // The server stores the length of these types plus 4, so varchar(20) has the modifier 24 and
    // gives length 20. Without a limit the modifier is -1 and the length stays 0, which
    // columnType() reads as unlimited.
    if ( ( typeName == QLatin1String( "varchar" ) || typeName == QLatin1String( "bpchar" ) ) && typmod > 4 )
      length = typmod - 4;
    else if ( typeName == QLatin1String( "numeric" ) && typmod > 4 )
    {
      // After taking off 4, the upper 16 bits hold the total digits and the lower 16 the decimals.
      // For numeric(10,2) the modifier is 655366; less 4 that is 10 * 65536 + 2, giving length 10
      // and precision 2.
      length = ( ( typmod - 4 ) >> 16 ) & 0xffff;
      precision = ( typmod - 4 ) & 0xffff;
    }
    OrvField field( name, OrvPostgresValue::variantType( type ), typeName, length, precision, res.text( r, 6 ) );
    // Fields, types, default flags and default texts grow together, one entry per kept column. The
    // rest of the class looks into them with the same index, so a column must be added to all four
    // or to none.
    fields.append( field );
    types << type;
    mHasDefault << ( res.text( r, 4 ) == QLatin1String( "t" ) );
    mDefaultExpr << res.text( r, 5 );
  }
  if ( !geometryFound )
  {
    fail( tr( "The table %1 has no column %2" ).arg( sharedData()->quotedTable, OrvPostgresConn::quotedIdentifier( sharedData()->geometryColumn ) ) );
    return false;
  }
  // A new record: sources handed out keep their fields.
  OrvPostgresSharedDataPtr fresh = sharedData()->withFields( fields, types );
  // The geography flag is set on the new record before it is published, so a reader never meets
  // the new fields together with the flag of the old record.
  fresh->geography = geography;
  setSharedData( fresh );
  return true;
}

bool OrvPostgresProvider::loadKey( OrvPostgresConn *conn, Oid relation, char relkind )
{
  QStringList key;
  // A key named in the source wins over the primary key. This is how a view, which has no primary
  // key of its own, can get feature ids and with them editing.
  if ( !mUri.keyColumn().isEmpty() )
    key = parseKeyColumns( mUri.keyColumn() );
  else
  {
    OrvPostgresParams params;
    // The position inside the index is numbered with WITH ORDINALITY and used for sorting, so the
    // columns come in key order and not in table order: PRIMARY KEY (b, a) gives b, then a. The
    // key texts that addFeatures() collects follow this same order.
    OrvPostgresResult res = conn->exec(
                              QStringLiteral( "SELECT a.attname FROM pg_index i "
                                  "JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, pos) ON true "
                                  "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum "
                                  "WHERE i.indrelid = %1::oid AND i.indisprimary ORDER BY k.pos" )
                              .arg( params.add( QVariant( qlonglong( relation ) ), OrvPostgresParams::Int8 ) ),
                              params );
    if ( !res.ok() )
    {
      fail( tr( "Reading the key of %1 failed: %2" ).arg( sharedData()->quotedTable, res.error() ) );
      return false;
    }
    for ( int r = 0; r < res.rows(); ++r )
      key << res.text( r, 0 );
  }
  Q_UNUSED( relkind )
  for ( const QString &k : key )
  {
    if ( sharedData()->fields.indexFromName( k ) < 0 )
    {
      fail( tr( "The key column %1 is not a column of %2" ).arg( OrvPostgresConn::quotedIdentifier( k ), sharedData()->quotedTable ) );
      return false;
    }
  }
  // An empty list is allowed and gives KeyNone: the layer can still be read, but
  // loadCapabilities() then offers neither access by id nor changes to features.
  sharedData()->keyColumns = key;
  if ( key.isEmpty() )
    sharedData()->keyKind = OrvPostgresSharedData::KeyNone;
  else if ( key.size() == 1 )
  {
    // A single key column of 2, 4 or 8 byte integers serves directly as the feature id. Other
    // single types and keys of several columns get ids from a mapping of key values, so such an id
    // means nothing outside the shared data that gave it out.
    const Oid type = sharedData()->fieldTypes.at( sharedData()->fields.indexFromName( key.first() ) );
    sharedData()->keyKind = type == OrvPostgresValue::Int2Oid || type == OrvPostgresValue::Int4Oid
                       || type == OrvPostgresValue::Int8Oid ? OrvPostgresSharedData::KeyInt : OrvPostgresSharedData::KeyMap;
  }
  else
    sharedData()->keyKind = OrvPostgresSharedData::KeyMap;
  return true;
}

void OrvPostgresProvider::loadGeometryColumn( OrvPostgresConn *conn )
{
  if ( sharedData()->geometryColumn.isEmpty() )
  {
    mWkbType = OrvWKBTypes::NoGeometry;
    return;
  }
  // Type and SRID are looked for in three places: first the source, then the catalog view, and
  // last the rows. A step fills in only what the steps before it left open, so what the source
  // states is not overridden.
  int srid = mUri.srid().toInt();
  OrvWKBTypes::Type type = mUri.newWkbType();
  const OrvWKBTypes::Type asked = type;
  // This starts as true so that a column the catalog view does not list, or whose lookup fails, is
  // treated like one that may hold geometries of every kind.
  bool declaredGeneric = true;
  {
    OrvPostgresParams params;
    const QString sql = QStringLiteral( "SELECT type, coord_dimension, srid FROM %1 "
                                        "WHERE f_table_schema = %2 AND f_table_name = %3 AND %4 = %5" )
                        .arg( sharedData()->geography ? QStringLiteral( "geography_columns" ) : QStringLiteral( "geometry_columns" ),
                              params.addText( sharedData()->schema, OrvPostgresParams::Text ),
                              params.addText( sharedData()->table, OrvPostgresParams::Text ),
                              sharedData()->geography ? QStringLiteral( "f_geography_column" ) : QStringLiteral( "f_geometry_column" ),
                              params.addText( sharedData()->geometryColumn, OrvPostgresParams::Text ) );
    OrvPostgresResult res = conn->exec( sql, params );
    if ( res.ok() && res.rows() == 1 )
    {
      if ( srid <= 0 )
        srid = res.text( 0, 2 ).toInt();
      const QString name = res.text( 0, 0 );
      declaredGeneric = name.compare( QLatin1String( "GEOMETRY" ), Qt::CaseInsensitive ) == 0;
      if ( type == OrvWKBTypes::Unknown )
      {
        if ( !declaredGeneric )
        {
          type = typeOfName( name );
          // The view may leave Z and M out of the name and give them as the dimension. POINT with
          // dimension 3 becomes a point with Z, and with dimension 4 one with Z and then M. POINTM
          // with dimension 3 already has its M and must not get a Z, which is why M is tested here
          // too.
          if ( res.text( 0, 1 ).toInt() >= 3 && !OrvWKBTypes::hasZ( type ) && !OrvWKBTypes::hasM( type ) )
            type = OrvWKBTypes::addZ( type );
          if ( res.text( 0, 1 ).toInt() == 4 && !OrvWKBTypes::hasM( type ) )
            type = OrvWKBTypes::addM( type );
        }
      }
    }
    // A geography without a stated SRID is in longitude and latitude on WGS 84, which PostGIS
    // numbers 4326, so the rows need not be asked for it.
    if ( srid <= 0 && sharedData()->geography )
      srid = 4326;
  }
  // A column that declares no type or no SRID takes its rows' (one read of them).
  if ( type == OrvWKBTypes::Unknown || srid <= 0 )
    settleFromRows( conn, type == OrvWKBTypes::Unknown ? &type : nullptr, srid <= 0 ? &srid : nullptr );
  sharedData()->srid = srid;
  // A type asked of a column of every kind takes the rows of that kind (single and multi).
  sharedData()->kindCondition.clear();
  // The condition is set only when the source asked for a type and the column does not declare
  // one; a typed column cannot hold other kinds. Once set, it filters reads through rowCondition()
  // and makes acceptsKind() check new geometries. For a polygon layer it lets through polygons and
  // multipolygons.
  if ( asked != OrvWKBTypes::Unknown && declaredGeneric )
  {
    QStringList names;
    for ( const OrvWKBTypes::Type member : kindMembers( asked ) )
      names << QStringLiteral( "'ST_%1'" ).arg( OrvWKBTypes::displayString( member ) );
    sharedData()->kindCondition = QStringLiteral( "ST_GeometryType(%1) IN (%2)" )
                                  .arg( sharedData()->geometryExpression(), names.join( QLatin1String( ", " ) ) );
  }
  mWkbType = type;
  if ( srid > 0 )
    mCrs = crsForSrid( conn, srid );
}

QList<OrvWKBTypes::Type> OrvPostgresProvider::kindMembers( OrvWKBTypes::Type kind )
{
  // The kind itself with its single and multi forms (a collection is its own kind).
  const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( kind );
  // Z and M are dropped, as ST_GeometryType() does not tell them apart either. For a polygon the
  // list starts with the polygon, the single form is the same and is left out by contains(), and
  // the multipolygon is added, so two entries result.
  QList<OrvWKBTypes::Type> members { flat };
  for ( const OrvWKBTypes::Type t : { OrvWKBTypes::singleType( flat ), OrvWKBTypes::multiType( flat ) } )
  {
    if ( t != OrvWKBTypes::Unknown && !members.contains( t ) )
      members << t;
  }
  return members;
}

void OrvPostgresProvider::settleFromRows( OrvPostgresConn *conn, OrvWKBTypes::Type *type, int *srid ) const
{
  // The type: that of the rows where they are all of one kind (single and
  // multi geometries of it are the multi type, with Z and M where any row
  // has them); of mixed kinds it stays of none. The SRID: the rows' where
  // they share one.
  const OrvPostgresSharedDataPtr shared = sharedData();
  const QString g = shared->geometryExpression();
  OrvPostgresParams params;
  // Grouping returns one row for each distinct combination of kind, dimensions and SRID, so a
  // large table still gives a short answer, though the server has to read its rows for it.
  OrvPostgresResult res = conn->exec( QStringLiteral( "SELECT GeometryType(%1), ST_Zmflag(%1), ST_SRID(%1) FROM %2 WHERE %1 IS NOT NULL "
                                      "GROUP BY 1, 2, 3 LIMIT 64" ).arg( g, shared->quotedTable ), params );
  // A full 64 rows may mean that the limit cut the list short. Whether the rows agree cannot be
  // told from a part of them, so both values are then left as they were, just as for a failed
  // query or a table without geometries.
  if ( !res.ok() || res.rows() == 0 || res.rows() >= 64 )
    return;
  OrvWKBTypes::Type single = OrvWKBTypes::Unknown;
  bool multi = false, z = false, m = false, oneKind = true;
  QSet<int> srids;
  for ( int r = 0; r < res.rows(); ++r )
  {
    srids << res.text( r, 2 ).toInt();
    // GeometryType spells measured kinds with a trailing M ("POINTM").
    const OrvWKBTypes::Type flat = OrvWKBTypes::flatType( typeOfName( res.text( r, 0 ) ) );
    // Multi kinds are reduced to their single form for the comparison. Points with flag 0 and
    // multipoints with flag 2 both count as points; the second sets multi and z, and the result is
    // a multipoint type with Z. A collection is left alone, as it has no single form.
    const OrvWKBTypes::Type kind = OrvWKBTypes::isMultiType( flat ) && flat != OrvWKBTypes::GeometryCollection
                                   ? OrvWKBTypes::singleType( flat ) : flat;
    // Once two rows disagree, oneKind stays false whatever follows, so single may be overwritten
    // freely after this test. The loop still goes on to the end because the SRIDs of the remaining
    // rows are needed.
    if ( kind == OrvWKBTypes::Unknown || ( single != OrvWKBTypes::Unknown && kind != single ) )
      oneKind = false;
    single = kind;
    multi = multi || kind != flat;
    // ST_Zmflag() answers 0 for plain coordinates, 1 for M, 2 for Z and 3 for both.
    const int zm = res.text( r, 1 ).toInt();
    z = z || zm == 2 || zm == 3;
    m = m || zm == 1 || zm == 3;
  }
  // The SRID is settled apart from the type: rows of mixed kinds can still share one SRID. Either
  // pointer is null when the caller already knows that value.
  if ( srid && srids.size() == 1 )
    *srid = *srids.constBegin();
  if ( !type || !oneKind )
    return;
  OrvWKBTypes::Type settled = multi ? OrvWKBTypes::multiType( single ) : single;
  if ( z )
    settled = OrvWKBTypes::addZ( settled );
  if ( m )
    settled = OrvWKBTypes::addM( settled );
  *type = settled;
}

OrvCoordinateReferenceSystem OrvPostgresProvider::crsForSrid( OrvPostgresConn *conn, int srid )
{
  // The database's own record of the SRID: its authority and code, else its definition.
  OrvCoordinateReferenceSystem crs;
  OrvPostgresParams params;
  OrvPostgresResult res = conn->exec( QStringLiteral( "SELECT auth_name, auth_srid, srtext, proj4text FROM spatial_ref_sys WHERE srid = %1" )
                                      .arg( params.add( QVariant( qlonglong( srid ) ), OrvPostgresParams::Int8 ) ), params );
  // Without a usable row in spatial_ref_sys the number itself is tried as an EPSG code. The result
  // is returned whether or not that worked, so the caller may get a reference system that is not
  // valid.
  if ( !res.ok() || res.rows() != 1 )
  {
    crs.createFromOgcWmsCrs( QStringLiteral( "EPSG:%1" ).arg( srid ) );
    return crs;
  }
  const QString authName = res.text( 0, 0 ).trimmed();
  const QString authCode = res.text( 0, 1 ).trimmed();
  // The attempts go from the most exact to the least: authority and code, then the WKT text, then
  // the PROJ string. Each is skipped when its column is empty and passed over when it cannot be
  // read.
  if ( !authName.isEmpty() && !authCode.isEmpty() && crs.createFromOgcWmsCrs( QStringLiteral( "%1:%2" ).arg( authName.toUpper(), authCode ) ) )
    return crs;
  if ( !res.isNull( 0, 2 ) && !res.text( 0, 2 ).trimmed().isEmpty() && crs.createFromWkt( res.text( 0, 2 ) ) )
    return crs;
  if ( !res.isNull( 0, 3 ) && !res.text( 0, 3 ).trimmed().isEmpty() && crs.createFromProj4( res.text( 0, 3 ) ) )
    return crs;
  // A new object is returned instead of crs, so that nothing a failed attempt may have left in it
  // reaches the layer.
  return OrvCoordinateReferenceSystem();
}

void OrvPostgresProvider::loadCapabilities( OrvPostgresConn *conn, Oid relation, char relkind )
{
  OrvPostgresParams params;
  // The id is bound once and its placeholder is used in several places of the statement; %1 stands
  // for the same $1 each time.
  const QString rel = params.add( QVariant( qlonglong( relation ) ), OrvPostgresParams::Int8 );
  OrvPostgresResult res = conn->exec(
                            QStringLiteral( "SELECT has_table_privilege(%1::oid, 'INSERT'), has_table_privilege(%1::oid, 'UPDATE'), "
                                "has_table_privilege(%1::oid, 'DELETE'), pg_has_role(c.relowner, 'USAGE'), "
                                "pg_relation_is_updatable(%1::oid::regclass, false), current_setting('transaction_read_only') "
                                "FROM pg_class c WHERE c.oid = %1::oid" ).arg( rel ),
                            params );
  int caps = TransactionSupport;
  const bool keyed = sharedData()->keyKind != OrvPostgresSharedData::KeyNone;
  // Finding a single feature again takes a key, so access by id is tied to it. This holds for
  // read-only layers too and does not depend on the privileges asked above.
  if ( keyed )
    caps |= SelectAtId | SelectGeometryAtId;
  // If the query fails, or the session is read-only as on a standby server, just the reading
  // capabilities set so far remain. The editing methods test these bits first, so no edit is sent
  // in that case.
  if ( res.ok() && res.rows() == 1 && res.text( 0, 5 ) != QLatin1String( "on" ) )
  {
    const bool table = relkind == 'r' || relkind == 'p';
    // A view is written through only where the server can (pg_relation_is_updatable's bits).
    const int updatable = table ? 0x1c : res.text( 0, 4 ).toInt();
    const bool insert = res.text( 0, 0 ) == QLatin1String( "t" ) && ( updatable & 0x8 );
    const bool update = res.text( 0, 1 ) == QLatin1String( "t" ) && ( updatable & 0x4 );
    const bool del = res.text( 0, 2 ) == QLatin1String( "t" ) && ( updatable & 0x10 );
    const bool owner = res.text( 0, 3 ) == QLatin1String( "t" ) && table;
    // Adding needs a key as well, since addFeatures() reads the key of the new row back to give
    // the feature its id.
    if ( keyed )
    {
      if ( insert )
        caps |= AddFeatures;
      if ( del )
        caps |= DeleteFeatures;
      if ( update )
      {
        caps |= ChangeAttributeValues | ChangeFeatures;
        if ( !sharedData()->geometryColumn.isEmpty() )
          caps |= ChangeGeometries;
      }
    }
    // Changing the columns or adding an index is the right of the owner and needs no key, so a
    // table without a key can still get fields. Views are left out through the table test in
    // owner.
    if ( owner )
    {
      caps |= AddAttributes | DeleteAttributes | RenameAttributes | CreateAttributeIndex;
      if ( !sharedData()->geometryColumn.isEmpty() )
        caps |= CreateSpatialIndex;
    }
  }
  mCapabilities = caps;
}

void OrvPostgresProvider::setupNativeTypes()
{
  // The type names here must be ones columnType() knows, and the upper bounds match those it cuts
  // lengths to: 1000 digits for numeric and 10485760 characters for varchar and bpchar. Change
  // them in both places together.
  setNativeTypes( QList<NativeType>()
                  << NativeType( tr( "Whole number (smallint, 16 bit)" ), QStringLiteral( "int2" ), QVariant::Int )
                  << NativeType( tr( "Whole number (integer, 32 bit)" ), QStringLiteral( "int4" ), QVariant::Int )
                  << NativeType( tr( "Whole number (bigint, 64 bit)" ), QStringLiteral( "int8" ), QVariant::LongLong )
                  << NativeType( tr( "Decimal number (numeric)" ), QStringLiteral( "numeric" ), QVariant::Double, 1, 1000, 0, 1000 )
                  << NativeType( tr( "Decimal number (real)" ), QStringLiteral( "float4" ), QVariant::Double )
                  << NativeType( tr( "Decimal number (double)" ), QStringLiteral( "float8" ), QVariant::Double )
                  << NativeType( tr( "Text, unlimited length (text)" ), QStringLiteral( "text" ), QVariant::String )
                  << NativeType( tr( "Text, limited length (varchar)" ), QStringLiteral( "varchar" ), QVariant::String, 1, 10485760 )
                  << NativeType( tr( "Text, fixed length (char)" ), QStringLiteral( "bpchar" ), QVariant::String, 1, 10485760 )
                  << NativeType( tr( "Boolean" ), QStringLiteral( "bool" ), QVariant::Bool )
                  << NativeType( tr( "Date" ), QStringLiteral( "date" ), QVariant::Date )
                  << NativeType( tr( "Time" ), QStringLiteral( "time" ), QVariant::Time )
                  << NativeType( tr( "Date and time" ), QStringLiteral( "timestamp" ), QVariant::DateTime )
                  << NativeType( tr( "Binary object (bytea)" ), QStringLiteral( "bytea" ), QVariant::ByteArray ) );
}

QString OrvPostgresProvider::columnType( const OrvField &field ) const
{
  // Only type names of the list below reach the SQL text; lengths are numbers.
  QString name = field.typeName().toLower();
  const int len = field.length();
  const int prec = field.precision();
  if ( name == QLatin1String( "integer" ) || name == QLatin1String( "int" ) )
    name = QStringLiteral( "int4" );
  else if ( name == QLatin1String( "bigint" ) )
    name = QStringLiteral( "int8" );
  else if ( name == QLatin1String( "smallint" ) )
    name = QStringLiteral( "int2" );
  else if ( name == QLatin1String( "double precision" ) || name == QLatin1String( "double" ) )
    name = QStringLiteral( "float8" );
  else if ( name == QLatin1String( "real" ) )
    name = QStringLiteral( "float4" );
  else if ( name == QLatin1String( "string" ) || name == QLatin1String( "character varying" ) )
    name = QStringLiteral( "varchar" );
  else if ( name == QLatin1String( "boolean" ) )
    name = QStringLiteral( "bool" );
  static const QStringList known = { QStringLiteral( "int2" ), QStringLiteral( "int4" ), QStringLiteral( "int8" ),
                                     QStringLiteral( "numeric" ), QStringLiteral( "float4" ), QStringLiteral( "float8" ),
                                     QStringLiteral( "text" ), QStringLiteral( "varchar" ), QStringLiteral( "bpchar" ),
                                     QStringLiteral( "bool" ), QStringLiteral( "date" ), QStringLiteral( "time" ),
                                     QStringLiteral( "timestamp" ), QStringLiteral( "timestamptz" ), QStringLiteral( "bytea" ) };
  if ( !known.contains( name ) )
  {
    // A name not on the list, such as one from another kind of data source, is dropped and the
    // type is chosen from the field's value type. A type without a match here gives an empty
    // string, which addAttributes() reports as an error.
    switch ( field.type() )
    {
      case QVariant::Int:
        name = QStringLiteral( "int4" );
        break;
      case QVariant::LongLong:
        name = QStringLiteral( "int8" );
        break;
      case QVariant::Double:
        // A length means that a fixed number of digits was asked for, which float8 cannot keep;
        // without one the double is stored as it is.
        name = len > 0 ? QStringLiteral( "numeric" ) : QStringLiteral( "float8" );
        break;
      case QVariant::String:
        name = len > 0 ? QStringLiteral( "varchar" ) : QStringLiteral( "text" );
        break;
      case QVariant::Bool:
        name = QStringLiteral( "bool" );
        break;
      case QVariant::Date:
        name = QStringLiteral( "date" );
        break;
      case QVariant::Time:
        name = QStringLiteral( "time" );
        break;
      case QVariant::DateTime:
        name = QStringLiteral( "timestamp" );
        break;
      case QVariant::ByteArray:
        name = QStringLiteral( "bytea" );
        break;
      default:
        return QString();
    }
  }
  if ( ( name == QLatin1String( "varchar" ) || name == QLatin1String( "bpchar" ) ) && len > 0 )
    return QStringLiteral( "%1(%2)" ).arg( name ).arg( qMin( len, 10485760 ) );
  // The scale is held between 0 and the total digits: length 10 with precision 3 gives
  // numeric(10,3), and length 5 with precision 8 gives numeric(5,5). Without a length, plain
  // numeric is returned, which sets no limit.
  if ( name == QLatin1String( "numeric" ) && len > 0 )
    return QStringLiteral( "numeric(%1,%2)" ).arg( qMin( len, 1000 ) ).arg( qBound( 0, prec, qMin( len, 1000 ) ) );
  return name;
}

OrvAbstractFeatureSource *OrvPostgresProvider::featureSource() const
{
  return new OrvPostgresFeatureSource( sharedData() );
}

QString OrvPostgresProvider::storageType() const
{
  return QStringLiteral( "PostgreSQL database with PostGIS extension" );
}

OrvFeatureIterator OrvPostgresProvider::getFeatures( const OrvFeatureRequest &request )
{
  if ( !mValid )
    return OrvFeatureIterator();
  // The source takes the record as it is now. A subset or field change made while the iterator
  // runs does not reach it, so its field indexes stay right to the end.
  OrvPostgresFeatureSource *source = new OrvPostgresFeatureSource( sharedData() );
  return OrvFeatureIterator( new OrvPostgresFeatureIterator( source, true, request ) );
}

Orvo::WkbType OrvPostgresProvider::geometryType() const
{
  return OrvWKBTypes::toOldWkbType( mWkbType );
}

long OrvPostgresProvider::featureCount() const
{
  // Taken with the cache locked: a subset set meanwhile empties the cache after this.
  OrvThreadWait::Locker<QMutex> locker( &mCacheMutex );
  const OrvPostgresSharedDataPtr shared = sharedData();
  if ( mFeatureCount >= 0 )
    return mFeatureCount;
  if ( !mValid )
    return -1;
  // The planner's estimate covers the whole table, so it can stand in for the count only when no
  // condition limits the rows.
  if ( mUseEstimated && shared->rowCondition().isEmpty() )
  {
    OrvPostgresParams params;
    OrvPostgresResult res = readQuery( *shared, QStringLiteral( "SELECT reltuples::int8 FROM pg_class WHERE oid = %1::oid" )
                                       .arg( params.add( QVariant( qlonglong( mRelation ) ), OrvPostgresParams::Int8 ) ),
                                       params );
    // The server keeps -1 for a table it has not yet analyzed. Such an answer, like a failed
    // query, leads on to the exact count below.
    if ( res.ok() && res.rows() == 1 && res.text( 0, 0 ).toLongLong() >= 0 )
    {
      mFeatureCount = res.text( 0, 0 ).toLong();
      return mFeatureCount;
    }
  }
  OrvPostgresResult res = readQuery( *shared, QStringLiteral( "SELECT count(*) FROM %1%2" ).arg( shared->quotedTable, whereSubset( *shared ) ) );
  if ( !res.ok() )
  {
    const_cast<OrvPostgresProvider *>( this )->pushError( tr( "Counting the features of %1 failed: %2" ).arg( shared->quotedTable, res.error() ) );
    // The cache still holds -1 after a failure, so the next call asks the server again and does
    // not repeat an old error.
    return -1;
  }
  mFeatureCount = res.text( 0, 0 ).toLong();
  return mFeatureCount;
}

OrvRectangle OrvPostgresProvider::extent()
{
  // Taken with the cache locked: a subset set meanwhile empties the cache after this.
  OrvThreadWait::Locker<QMutex> locker( &mCacheMutex );
  const OrvPostgresSharedDataPtr shared = sharedData();
  if ( mExtentValid )
    return mExtent;
  mExtent = OrvRectangle();
  if ( !mValid || shared->geometryColumn.isEmpty() )
    return mExtent;
  const QString geom = shared->geometryExpression();
  bool found = false;
  // The estimate comes from the statistics of the whole column, so it is not used with a row
  // condition, nor for a geography.
  if ( mUseEstimated && shared->rowCondition().isEmpty() && !shared->geography )
  {
    OrvPostgresParams params;
    const QString sql = QStringLiteral( "SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e) FROM (SELECT ST_EstimatedExtent(%1, %2, %3) AS e) s" )
                        .arg( params.addText( shared->schema, OrvPostgresParams::Text ),
                              params.addText( shared->table, OrvPostgresParams::Text ),
                              params.addText( shared->geometryColumn, OrvPostgresParams::Text ) );
    OrvPostgresResult res = readQuery( *shared, sql, params );
    // Without statistics the estimate is NULL, and found stays false so that the exact extent is
    // computed. A failed estimate takes the same way and is not reported.
    if ( res.ok() && res.rows() == 1 && !res.isNull( 0, 0 ) )
    {
      mExtent = OrvRectangle( res.text( 0, 0 ).toDouble(), res.text( 0, 1 ).toDouble(), res.text( 0, 2 ).toDouble(), res.text( 0, 3 ).toDouble() );
      found = true;
    }
  }
  if ( !found )
  {
    const QString sql = QStringLiteral( "SELECT ST_XMin(e), ST_YMin(e), ST_XMax(e), ST_YMax(e) FROM (SELECT ST_Extent(%1) AS e FROM %2%3) s" )
                        .arg( geom, shared->quotedTable, whereSubset( *shared ) );
    OrvPostgresResult res = readQuery( *shared, sql );
    if ( !res.ok() )
      pushError( tr( "Computing the extent of %1 failed: %2" ).arg( shared->quotedTable, res.error() ) );
    else if ( res.rows() == 1 && !res.isNull( 0, 0 ) )
      mExtent = OrvRectangle( res.text( 0, 0 ).toDouble(), res.text( 0, 1 ).toDouble(), res.text( 0, 2 ).toDouble(), res.text( 0, 3 ).toDouble() );
  }
  mExtentValid = true;
  return mExtent;
}

void OrvPostgresProvider::updateExtents()
{
  // Just the mark is cleared here; the query runs with the next call of extent(). The feature
  // count stays in the cache.
  OrvThreadWait::Locker<QMutex> locker( &mCacheMutex );
  mExtentValid = false;
}

void OrvPostgresProvider::reloadData()
{
  {
    // The lock ends with this block, before the signal goes out. A slot called directly may ask
    // for the count or the extent, which lock the same mutex.
    OrvThreadWait::Locker<QMutex> locker( &mCacheMutex );
    mExtentValid = false;
    mFeatureCount = -1;
  }
  clearMinMaxCache();
  emit dataChanged();
}

QString OrvPostgresProvider::dataSourceUri( bool expandAuthConfig ) const
{
  return mUri.uri( expandAuthConfig );
}

bool OrvPostgresProvider::setSubsetString( const QString &subset, bool updateFeatureCount )
{
  const QString condition = subset.trimmed();
  if ( !condition.isEmpty() )
  {
    QString error;
    // The condition becomes part of the SQL text and cannot be bound, so it has to pass this check
    // before any statement contains it. When it is refused, the old subset stays in force, since
    // nothing has been changed up to here.
    if ( !OrvPostgresSubset::checkCondition( condition, error ) )
    {
      fail( tr( "The subset string of %1 was refused: %2" ).arg( sharedData()->quotedTable, error ) );
      return false;
    }
    // LIMIT 0 makes the server parse the condition and look up its columns without sending rows,
    // so errors show up now. The two values are put in by one arg() call: in a condition such as
    // name LIKE '%1' the %1 is then left alone, which a second arg() would replace.
    OrvPostgresResult res = readQuery( *sharedData(), QStringLiteral( "SELECT 1 FROM %1 WHERE (\n%2\n) LIMIT 0" ).arg( sharedData()->quotedTable, condition ) );
    if ( !res.ok() )
    {
      fail( tr( "The subset string of %1 was refused: %2" ).arg( sharedData()->quotedTable, res.error() ) );
      return false;
    }
  }
  // Sources already handed out keep reading with the old condition.
  OrvPostgresSharedDataPtr shared = sharedData()->withFields( sharedData()->fields, sharedData()->fieldTypes );
  shared->subset = condition;
  // The new record is published before the cache is emptied. The other way round, a count started
  // in between could store the number for the old condition and nothing would clear it.
  setSharedData( shared );
  mUri.setSql( condition );
  setDataSourceUri( mUri.uri( false ) );
  {
    OrvThreadWait::Locker<QMutex> locker( &mCacheMutex );
    mExtentValid = false;
    mFeatureCount = -1;
  }
  clearMinMaxCache();
  if ( updateFeatureCount )
    featureCount();
  emit dataChanged();
  return true;
}

QVariant OrvPostgresProvider::aggregate( OrvAggregateCalculator::Aggregate aggregate, int index,
                                         const OrvAggregateCalculator::AggregateParameters &parameters, OrvExpressionContext *context, bool &ok )
{
  Q_UNUSED( context )
  ok = false;
  // The server's SQL where its answer is the exact one; a filter
  // expression is not SQL, so the caller reads the values then.
  if ( !mValid || !parameters.filter.isEmpty() || index < 0 || index >= sharedData()->fields.count() )
    return QVariant();
  // The meaning of ok: false tells the caller that this server answer cannot be used, while true
  // with an invalid value means that the server's answer is NULL, for instance the sum of no rows.
  // An empty expression means that the server has no exact counterpart for this aggregate and
  // field.
  OrvPostgresAggregate::ResultKind kind;
  const QString expr = OrvPostgresAggregate::expression( aggregate, sharedData()->fields.at( index ), OrvPostgresConn::quotedIdentifier( sharedData()->fields.at( index ).name() ), kind );
  if ( expr.isEmpty() )
    return QVariant();
  // Only quoted identifiers and the checked subset make up the statement.
  OrvPostgresResult res = readQuery( *sharedData(), QStringLiteral( "SELECT (%1)::text FROM %2%3" ).arg( expr, sharedData()->quotedTable, whereSubset( *sharedData() ) ) );
  if ( !res.ok() || res.rows() != 1 )
  {
    if ( !res.ok() )
      pushError( tr( "The aggregate of %1 failed: %2" ).arg( OrvPostgresConn::quotedIdentifier( sharedData()->fields.at( index ).name() ), res.error() ) );
    return QVariant();
  }
  ok = true;
  if ( res.isNull( 0, 0 ) )
    return QVariant();
  const QString text = res.text( 0, 0 );
  bool converted = false;
  QVariant value;
  switch ( kind )
  {
    case OrvPostgresAggregate::Integer:
      value = text.toLongLong( &converted );
      break;
    case OrvPostgresAggregate::Length:
      value = text.toInt( &converted );
      break;
    case OrvPostgresAggregate::Real:
      value = text.toDouble( &converted );
      break;
  }
  if ( !converted && kind == OrvPostgresAggregate::Real )
  {
    // The server's spellings of the values that are not finite.
    if ( text == QLatin1String( "NaN" ) )
      return std::numeric_limits<double>::quiet_NaN();
    if ( text == QLatin1String( "Infinity" ) || text == QLatin1String( "-Infinity" ) )
      return text.startsWith( '-' ) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // A number that does not fit its type is not cut down. A whole number sum of 9223372036854775808
  // is one more than 64 bits can hold, so the parsing fails and ok goes back to false.
  if ( !converted )
  {
    ok = false;
    return QVariant();
  }
  return value;
}

QVariant OrvPostgresProvider::extremeValue( int index, bool maximum )
{
  if ( index < 0 || index >= sharedData()->fields.count() )
    return QVariant();
  const OrvField field = sharedData()->fields.at( index );
  const QString col = OrvPostgresConn::quotedIdentifier( field.name() );
  // The server has no min or max of booleans: the least is false where any row is false.
  const QString aggregate = sharedData()->fieldTypes.value( index ) == OrvPostgresValue::BoolOid
                            ? ( maximum ? QStringLiteral( "bool_or" ) : QStringLiteral( "bool_and" ) )
                            : ( maximum ? QStringLiteral( "max" ) : QStringLiteral( "min" ) );
  OrvPostgresResult res = readQuery( *sharedData(), QStringLiteral( "SELECT %1(%2)::text FROM %3%4" ).arg( aggregate, col, sharedData()->quotedTable, whereSubset( *sharedData() ) ) );
  if ( !res.ok() || res.rows() != 1 )
  {
    pushError( tr( "Reading the %1 of %2 failed: %3" ).arg( maximum ? tr( "maximum" ) : tr( "minimum" ), col,
               res.ok() ? tr( "the server answered %n rows", nullptr, res.rows() ) : res.error() ) );
    return QVariant();
  }
  // No rows, or NULL in each of them, gives a null value that still carries the field's type, so a
  // caller can tell it from the invalid value returned for a wrong index or a failed query.
  if ( res.isNull( 0, 0 ) )
    return QVariant( field.type() );
  return convertValue( field.type(), res.text( 0, 0 ) );
}

QVariant OrvPostgresProvider::minimumValue( int index )
{
  return extremeValue( index, false );
}

QVariant OrvPostgresProvider::maximumValue( int index )
{
  return extremeValue( index, true );
}

void OrvPostgresProvider::uniqueValues( int index, QList<QVariant> &uniqueValues, int limit )
{
  uniqueValues.clear();
  if ( index < 0 || index >= sharedData()->fields.count() )
    return;
  const OrvField field = sharedData()->fields.at( index );
  OrvPostgresParams params;
  QString sql = QStringLiteral( "SELECT DISTINCT %1::text FROM %2%3 ORDER BY 1" ).arg( OrvPostgresConn::quotedIdentifier( field.name() ), sharedData()->quotedTable, whereSubset( *sharedData() ) );
  // The limit is formatted as a text of its own and then appended. Calling arg() on the whole
  // statement would also touch a %1 in the condition. A negative limit means no limit, and 0
  // returns no values.
  if ( limit >= 0 )
    sql += QStringLiteral( " LIMIT %1" ).arg( params.add( QVariant( qlonglong( limit ) ), OrvPostgresParams::Int8 ) );
  OrvPostgresResult res = readQuery( *sharedData(), sql, params );
  if ( !res.ok() )
  {
    pushError( tr( "Reading the values of %1 failed: %2" ).arg( OrvPostgresConn::quotedIdentifier( field.name() ), res.error() ) );
    return;
  }
  for ( int r = 0; r < res.rows(); ++r )
    uniqueValues << ( res.isNull( r, 0 ) ? QVariant( field.type() ) : convertValue( field.type(), res.text( r, 0 ) ) );
}

bool OrvPostgresProvider::run( OrvPostgresConn *conn, const QString &sql, const OrvPostgresParams &params, QString &error,
                               qint64 *affected )
{
  // For statements whose rows are not needed. The error is written only on failure, and affected
  // may be null when the number of rows does not matter, as for ALTER TABLE and CREATE INDEX.
  OrvPostgresResult res = conn->exec( sql, params );
  if ( !res.ok() )
  {
    error = res.error();
    return false;
  }
  if ( affected )
    *affected = res.affectedRows();
  return true;
}

bool OrvPostgresProvider::runEdit( const QString &what, const std::function<bool( OrvPostgresConn *, QString & )> &work )
{
  if ( !mValid )
  {
    pushError( tr( "%1: the layer is not valid" ).arg( what ) );
    return false;
  }
  QString error;
  // The connection is chosen in this order: the layer's transaction, then the lease of a running
  // edit commit, then a fresh one from the pool. The lease is declared outside the branch so that
  // the connection stays with this edit until the method returns.
  OrvPostgresConnPtr tx = sharedData()->transactionConn();
  OrvPostgresConnLease lease;
  OrvPostgresConn *conn = nullptr;
  if ( tx )
    conn = tx.get();
  else if ( mCommitLease )
    conn = mCommitLease.get();
  else
  {
    lease = OrvPostgresConnPool::instance()->acquire( sharedData()->connInfo, error );
    if ( !lease )
    {
      fail( tr( "%1 failed: %2" ).arg( what, error ) );
      return false;
    }
    conn = lease.get();
  }
  // Inside a transaction already (the layer's or a commit's): a savepoint.
  const bool nested = tx || mCommitLease;
  // The hold covers the opening command, the work and the closing command. On a connection shared
  // with other layers of the transaction, a foreign statement in between would fall inside this
  // savepoint and be undone with it.
  auto locker = conn->hold();
  if ( !conn->execCommand( nested ? QStringLiteral( "SAVEPOINT orvo_edit" ) : QStringLiteral( "BEGIN" ), &error ) )
  {
    fail( tr( "%1 failed: %2" ).arg( what, error ) );
    return false;
  }
  bool ok = work( conn, error );
  // COMMIT can itself fail, for example on a constraint that is checked at the end of the
  // transaction, so its result counts like that of the work. The features or columns are not to be
  // reported as saved before this point.
  if ( ok )
    ok = conn->execCommand( nested ? QStringLiteral( "RELEASE SAVEPOINT orvo_edit" ) : QStringLiteral( "COMMIT" ), &error );
  if ( !ok )
  {
    if ( nested )
    {
      // Rolling back to a savepoint undoes the work but leaves the savepoint standing, so it is
      // released as well. The outer transaction stays usable and keeps its earlier edits. No error
      // text is asked for here, which keeps the message of the first failure for the user.
      conn->execCommand( QStringLiteral( "ROLLBACK TO SAVEPOINT orvo_edit" ) );
      conn->execCommand( QStringLiteral( "RELEASE SAVEPOINT orvo_edit" ) );
    }
    else
      conn->execCommand( QStringLiteral( "ROLLBACK" ) );
    fail( tr( "%1 failed, nothing was changed: %2" ).arg( what, error ) );
    return false;
  }
  dataEdited();
  return true;
}

void OrvPostgresProvider::dataEdited()
{
  {
    // Called after a successful edit and at the end of an edit commit. Unlike reloadData() it
    // sends no signal; it just makes the next count, extent and minimum or maximum ask the server
    // again.
    OrvThreadWait::Locker<QMutex> locker( &mCacheMutex );
    mExtentValid = false;
    mFeatureCount = -1;
  }
  clearMinMaxCache();
}

bool OrvPostgresProvider::acceptsKind( const OrvGeometry &geometry, QString &error ) const
{
  // A layer of one kind on a column of every kind: a geometry of another
  // kind would be stored where the layer no longer sees it.
  if ( sharedData()->kindCondition.isEmpty() )
    return true;
  // An object without geometry counts as Unknown. Z and M are dropped before the comparison, so a
  // point with Z is accepted in a point layer. Both callers leave out empty geometries, as those
  // are stored as NULL or not at all.
  const OrvWKBTypes::Type type = geometry.constGet() ? geometry.constGet()->wkbType() : OrvWKBTypes::Unknown;
  if ( kindMembers( mWkbType ).contains( OrvWKBTypes::flatType( type ) ) )
    return true;
  error = tr( "a geometry of type %1 does not belong to this layer of type %2" )
          .arg( OrvWKBTypes::displayString( OrvWKBTypes::flatType( type ) ), OrvWKBTypes::displayString( mWkbType ) );
  return false;
}

QString OrvPostgresProvider::geometryValue( const OrvGeometry &geometry, OrvPostgresParams &params ) const
{
  if ( geometry.isEmpty() )
    return QStringLiteral( "NULL" );
  // The geometry travels as a binary parameter, and its placeholder is numbered by params. Pass
  // the same object that the rest of the statement uses, or the numbers will not match the values.
  // WKB carries no SRID, so the layer's is added on the server.
  QString value = QStringLiteral( "ST_SetSRID(ST_GeomFromWKB(%1), %2)" ).arg( params.addBytes( geometry.asWkb() ) ).arg( sharedData()->srid );
  if ( sharedData()->geography )
    value += QStringLiteral( "::geography" );
  return value;
}

bool OrvPostgresProvider::addFeatures( OrvFeatureList &flist )
{
  if ( !( mCapabilities & AddFeatures ) )
  {
    pushError( tr( "%1 cannot take new features (read-only, or no key)" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  // The work is done on a copy, so the caller's list keeps its old ids and attributes when the
  // edit fails. It is replaced only after runEdit() has succeeded.
  OrvFeatureList result = flist;
  const OrvPostgresSharedDataPtr shared = sharedData();
  QStringList returning;
  // The key is read back as text from RETURNING, because the server may fill it from a sequence
  // and it is not known before the insert.
  for ( const QString &k : qAsConst( shared->keyColumns ) )
    returning << ( shared->keyKind == OrvPostgresSharedData::KeyInt ? QStringLiteral( "%1::int8::text" ) : QStringLiteral( "%1::text" ) ).arg( OrvPostgresConn::quotedIdentifier( k ) );
  QVector<OrvFeatureId> newIds;
  QVector<QStringList> newKeys;
  const bool ok = runEdit( tr( "Adding features to %1" ).arg( shared->quotedTable ), [&]( OrvPostgresConn * conn, QString & error )
  {
    for ( OrvFeature &f : result )
    {
      OrvPostgresParams params;
      QStringList cols, values;
      const OrvAttributes attrs = f.attributes();
      for ( int i = 0; i < shared->fields.count() && i < attrs.size(); ++i )
      {
        QVariant v = attrs.at( i );
        const bool null = !v.isValid() || v.isNull();
        // A null, or the default's own text, lets the server apply the column's default.
        if ( mHasDefault.value( i ) && ( null || ( v.type() == QVariant::String && v.toString() == mDefaultExpr.value( i ) ) ) )
          continue;
        if ( null )
          continue;
        // The copy v may be changed by this call into the field's own type. A value that cannot be
        // converted ends the whole edit, and the rows inserted before it are rolled back.
        if ( !shared->fields.at( i ).convertCompatible( v, &error ) )
          return false;
        cols << OrvPostgresConn::quotedIdentifier( shared->fields.at( i ).name() );
        values << params.add( v );
      }
      if ( !shared->geometryColumn.isEmpty() && f.constGeometry() && !f.constGeometry()->isEmpty() )
      {
        if ( !acceptsKind( *f.constGeometry(), error ) )
          return false;
        cols << OrvPostgresConn::quotedIdentifier( shared->geometryColumn );
        values << geometryValue( *f.constGeometry(), params );
      }
      // SQL does not allow an empty column list, so a feature without any value to write needs the
      // DEFAULT VALUES form.
      const QString sql = cols.isEmpty()
                          ? QStringLiteral( "INSERT INTO %1 DEFAULT VALUES RETURNING %2" ).arg( shared->quotedTable, returning.join( QLatin1String( ", " ) ) )
                          : QStringLiteral( "INSERT INTO %1 (%2) VALUES (%3) RETURNING %4" ).arg( shared->quotedTable, cols.join( QLatin1String( ", " ) ),
                              values.join( QLatin1String( ", " ) ), returning.join( QLatin1String( ", " ) ) );
      OrvPostgresResult res = conn->exec( sql, params );
      if ( !res.ok() )
      {
        error = res.error();
        return false;
      }
      QStringList key;
      for ( int c = 0; c < res.columns(); ++c )
        key << res.text( 0, c );
      newKeys << key;
    }
    return true;
  } );
  if ( !ok )
    return false;
  // newKeys holds one entry per feature in the same order as result, since the loop above either
  // adds a key or ends the edit. An integer key becomes the id itself; other keys get theirs from
  // the shared mapping.
  for ( int i = 0; i < result.size(); ++i )
  {
    const QStringList &key = newKeys.at( i );
    result[i].setFeatureId( shared->keyKind == OrvPostgresSharedData::KeyInt ? key.value( 0 ).toLongLong() : sharedData()->idForKey( key ) );
  }
  flist = result;
  return true;
}

bool OrvPostgresProvider::deleteFeatures( const OrvFeatureIds &ids )
{
  if ( !( mCapabilities & DeleteFeatures ) )
  {
    pushError( tr( "%1 cannot delete features (read-only, or no key)" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  const OrvPostgresSharedDataPtr shared = sharedData();
  return runEdit( tr( "Deleting features of %1" ).arg( shared->quotedTable ), [&]( OrvPostgresConn * conn, QString & error )
  {
    for ( OrvFeatureId id : ids )
    {
      OrvPostgresParams params;
      // The key values are bound into params and the text with their placeholders comes back. An
      // empty text means that the id belongs to no known key; without this test the statement
      // would end in a bare WHERE.
      const QString where = shared->whereKey( id, params );
      qint64 affected = 0;
      if ( where.isEmpty() )
      {
        error = tr( "no feature has the id %1" ).arg( id );
        return false;
      }
      if ( !run( conn, QStringLiteral( "DELETE FROM %1 WHERE %2" ).arg( shared->quotedTable, where ), params, error, &affected ) )
        return false;
      // Another user may have deleted the row in the meantime. Then no row is affected, the edit
      // fails, and the features deleted earlier in the same call come back with the rollback.
      if ( affected != 1 )
      {
        error = tr( "no feature has the id %1" ).arg( id );
        return false;
      }
    }
    return true;
  } );
}

bool OrvPostgresProvider::changeAttributeValues( const OrvChangedAttributesMap &attrMap )
{
  return changeFeatures( attrMap, OrvGeometryMap() );
}

bool OrvPostgresProvider::changeGeometryValues( const OrvGeometryMap &geometryMap )
{
  return changeFeatures( OrvChangedAttributesMap(), geometryMap );
}

bool OrvPostgresProvider::changeFeatures( const OrvChangedAttributesMap &attrMap, const OrvGeometryMap &geometryMap )
{
  if ( attrMap.isEmpty() && geometryMap.isEmpty() )
    return true;
  if ( ( !attrMap.isEmpty() && !( mCapabilities & ChangeAttributeValues ) )
       || ( !geometryMap.isEmpty() && !( mCapabilities & ChangeGeometries ) ) )
  {
    pushError( tr( "%1 cannot change features (read-only, or no key)" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  const OrvPostgresSharedDataPtr shared = sharedData();
  // The ids of both maps are merged into one set, so a feature with new attributes and a new
  // geometry gets a single UPDATE, and triggers on the table run once for it.
  QSet<OrvFeatureId> ids;
  for ( auto it = attrMap.constBegin(); it != attrMap.constEnd(); ++it )
    ids << it.key();
  for ( auto it = geometryMap.constBegin(); it != geometryMap.constEnd(); ++it )
    ids << it.key();
  return runEdit( tr( "Changing features of %1" ).arg( shared->quotedTable ), [&]( OrvPostgresConn * conn, QString & error )
  {
    for ( OrvFeatureId id : ids )
    {
      OrvPostgresParams params;
      QStringList sets;
      const OrvAttributeMap attrs = attrMap.value( id );
      for ( auto a = attrs.constBegin(); a != attrs.constEnd(); ++a )
      {
        if ( a.key() < 0 || a.key() >= shared->fields.count() )
        {
          error = tr( "there is no field %1" ).arg( a.key() );
          return false;
        }
        QVariant v = a.value();
        // A null is not converted but bound as SQL NULL. This differs from addFeatures(), where a
        // null lets the default of the column apply.
        if ( !v.isNull() && !shared->fields.at( a.key() ).convertCompatible( v, &error ) )
          return false;
        sets << QStringLiteral( "%1 = %2" ).arg( OrvPostgresConn::quotedIdentifier( shared->fields.at( a.key() ).name() ), params.add( v ) );
      }
      // An empty geometry passes without a check of its kind, because geometryValue() turns it
      // into NULL, which clears the column for this feature.
      if ( geometryMap.contains( id ) && !geometryMap.value( id ).isEmpty() && !acceptsKind( geometryMap.value( id ), error ) )
        return false;
      if ( geometryMap.contains( id ) )
        sets << QStringLiteral( "%1 = %2" ).arg( OrvPostgresConn::quotedIdentifier( shared->geometryColumn ), geometryValue( geometryMap.value( id ), params ) );
      if ( sets.isEmpty() )
        continue;
      // The key goes into the same parameters as the new values. With two changed attributes and a
      // key of one column the statement reads SET a = $1, b = $2 WHERE key = $3 in outline.
      const QString where = shared->whereKey( id, params );
      if ( where.isEmpty() )
      {
        error = tr( "no feature has the id %1" ).arg( id );
        return false;
      }
      qint64 affected = 0;
      if ( !run( conn, QStringLiteral( "UPDATE %1 SET %2 WHERE %3" ).arg( shared->quotedTable, sets.join( QLatin1String( ", " ) ), where ),
                 params, error, &affected ) )
        return false;
      if ( affected != 1 )
      {
        error = tr( "no feature has the id %1" ).arg( id );
        return false;
      }
    }
    return true;
  } );
}

bool OrvPostgresProvider::addAttributes( const QList<OrvField> &attributes )
{
  if ( !( mCapabilities & AddAttributes ) )
  {
    pushError( tr( "%1 cannot take new fields (not its owner, or not a table)" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  const QString table = sharedData()->quotedTable;
  const bool ok = runEdit( tr( "Adding fields to %1" ).arg( table ), [&]( OrvPostgresConn * conn, QString & error )
  {
    for ( const OrvField &field : attributes )
    {
      // PostgreSQL can roll back ALTER TABLE, so a field that fails here also takes back the
      // columns added before it in this call.
      const QString type = columnType( field );
      if ( type.isEmpty() || field.name().isEmpty() )
      {
        error = tr( "the field %1 has no type this database stores" ).arg( OrvPostgresConn::quotedIdentifier( field.name() ) );
        return false;
      }
      if ( !run( conn, QStringLiteral( "ALTER TABLE %1 ADD COLUMN %2 %3" ).arg( table, OrvPostgresConn::quotedIdentifier( field.name() ), type ), OrvPostgresParams(), error ) )
        return false;
    }
    return true;
  } );
  return ok && reloadFields();
}

bool OrvPostgresProvider::reloadFields()
{
  QString error;
  OrvPostgresConnPtr tx = sharedData()->transactionConn();
  OrvPostgresConnLease lease;
  // The columns are read on the connection that changed them if its transaction is still open.
  // Another connection would not yet see an added column and would bring back the old list.
  OrvPostgresConn *conn = tx ? tx.get() : mCommitLease.get();
  if ( !conn )
  {
    lease = OrvPostgresConnPool::instance()->acquire( sharedData()->connInfo, error );
    if ( !lease )
    {
      fail( tr( "Reading the columns of %1 failed: %2" ).arg( sharedData()->quotedTable, error ) );
      return false;
    }
    conn = lease.get();
  }
  // The ids carry over; loadFields() publishes a new record, so sources handed out keep their fields.
  return loadFields( conn, mRelation );
}

bool OrvPostgresProvider::deleteAttributes( const OrvAttributeIds &attributes )
{
  if ( !( mCapabilities & DeleteAttributes ) )
  {
    pushError( tr( "%1 cannot delete fields (not its owner, or not a table)" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  const OrvPostgresSharedDataPtr shared = sharedData();
  QStringList names;
  // The indexes are checked and turned into names before anything is sent, all against the same
  // record, so a wrong index leaves the table untouched.
  for ( int i : attributes )
  {
    if ( i < 0 || i >= shared->fields.count() )
    {
      pushError( tr( "Deleting fields of %1 failed: there is no field %2" ).arg( shared->quotedTable ).arg( i ) );
      return false;
    }
    // The key columns are kept by name in the record and are not read again after an edit. Without
    // its column, each access by id would fail.
    if ( shared->keyColumns.contains( shared->fields.at( i ).name() ) )
    {
      pushError( tr( "Deleting fields of %1 failed: %2 is the key" ).arg( shared->quotedTable, OrvPostgresConn::quotedIdentifier( shared->fields.at( i ).name() ) ) );
      return false;
    }
    names << shared->fields.at( i ).name();
  }
  const bool ok = runEdit( tr( "Deleting fields of %1" ).arg( shared->quotedTable ), [&]( OrvPostgresConn * conn, QString & error )
  {
    for ( const QString &name : names )
      if ( !run( conn, QStringLiteral( "ALTER TABLE %1 DROP COLUMN %2" ).arg( shared->quotedTable, OrvPostgresConn::quotedIdentifier( name ) ), OrvPostgresParams(), error ) )
        return false;
    return true;
  } );
  return ok && reloadFields();
}

bool OrvPostgresProvider::renameAttributes( const OrvFieldNameMap &renamedAttributes )
{
  if ( !( mCapabilities & RenameAttributes ) )
  {
    pushError( tr( "%1 cannot rename fields (not its owner, or not a table)" ).arg( sharedData()->quotedTable ) );
    return false;
  }
  const OrvPostgresSharedDataPtr shared = sharedData();
  for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
  {
    // The same rule as for deleting: the record would go on using the old name of a renamed key
    // column. One bad entry refuses the whole set before the first statement.
    if ( it.key() < 0 || it.key() >= shared->fields.count() || it.value().isEmpty()
         || shared->keyColumns.contains( shared->fields.at( it.key() ).name() ) )
    {
      pushError( tr( "Renaming fields of %1 failed: field %2 cannot be renamed to %3" ).arg( shared->quotedTable ).arg( it.key() ).arg( OrvPostgresConn::quotedIdentifier( it.value() ) ) );
      return false;
    }
  }
  const bool ok = runEdit( tr( "Renaming fields of %1" ).arg( shared->quotedTable ), [&]( OrvPostgresConn * conn, QString & error )
  {
    // Through temporary names first, so that a swap of two names works.
    QMap<int, QString> temp;
    // Take fields 0 and 1 named a and b that are to trade names. Renaming a to b at once fails, as
    // b exists. Here they become orvo_rename_0 and orvo_rename_1 first, which frees both names for
    // the second loop.
    for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
    {
      const QString tmp = QStringLiteral( "orvo_rename_%1" ).arg( it.key() );
      if ( !run( conn, QStringLiteral( "ALTER TABLE %1 RENAME COLUMN %2 TO %3" ).arg( shared->quotedTable, OrvPostgresConn::quotedIdentifier( shared->fields.at( it.key() ).name() ), OrvPostgresConn::quotedIdentifier( tmp ) ),
                 OrvPostgresParams(), error ) )
        return false;
      temp.insert( it.key(), tmp );
    }
    for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
      if ( !run( conn, QStringLiteral( "ALTER TABLE %1 RENAME COLUMN %2 TO %3" ).arg( shared->quotedTable, OrvPostgresConn::quotedIdentifier( temp.value( it.key() ) ), OrvPostgresConn::quotedIdentifier( it.value() ) ),
                 OrvPostgresParams(), error ) )
        return false;
    return true;
  } );
  return ok && reloadFields();
}

QVariant OrvPostgresProvider::defaultValue( int fieldId, bool )
{
  // The default's SQL text: adding a feature with it (or a null) lets the server apply it.
  if ( fieldId < 0 || fieldId >= mDefaultExpr.size() || !mHasDefault.value( fieldId ) )
    return QVariant();
  return mDefaultExpr.at( fieldId );
}

bool OrvPostgresProvider::createSpatialIndex()
{
  if ( !( mCapabilities & CreateSpatialIndex ) )
    return false;
  const OrvPostgresSharedDataPtr shared = sharedData();
  return runEdit( tr( "Creating a spatial index on %1" ).arg( shared->quotedTable ), [&]( OrvPostgresConn * conn, QString & error )
  {
    // The server picks the name of the index, so there is no clash with an existing one, but
    // calling this twice makes two indexes. The statement runs in a transaction, which rules out
    // CREATE INDEX CONCURRENTLY here.
    return run( conn, QStringLiteral( "CREATE INDEX ON %1 USING GIST (%2)" ).arg( shared->quotedTable, OrvPostgresConn::quotedIdentifier( shared->geometryColumn ) ), OrvPostgresParams(), error );
  } );
}

bool OrvPostgresProvider::createAttributeIndex( int field )
{
  if ( !( mCapabilities & CreateAttributeIndex ) || field < 0 || field >= sharedData()->fields.count() )
    return false;
  const OrvPostgresSharedDataPtr shared = sharedData();
  return runEdit( tr( "Creating an index on %1" ).arg( shared->quotedTable ), [&]( OrvPostgresConn * conn, QString & error )
  {
    return run( conn, QStringLiteral( "CREATE INDEX ON %1 (%2)" ).arg( shared->quotedTable, OrvPostgresConn::quotedIdentifier( shared->fields.at( field ).name() ) ), OrvPostgresParams(), error );
  } );
}

OrvAttributeList OrvPostgresProvider::pkAttributeIndexes()
{
  OrvAttributeList list;
  const OrvPostgresSharedDataPtr shared = sharedData();
  // The indexes follow the order of the key, which may differ from the order of the fields. A
  // layer without a key gives an empty list.
  for ( const QString &k : qAsConst( shared->keyColumns ) )
    list << shared->fields.indexFromName( k );
  return list;
}

bool OrvPostgresProvider::beginEditCommit( QString &error )
{
  // In a layer transaction the edits already belong to one unit that its owner ends, so no second
  // one is opened; endEditCommit() then finds no lease and does nothing. A second call while a
  // commit is open changes nothing either.
  if ( !mValid || sharedData()->transactionConn() || mCommitLease )
    return true;
  OrvPostgresConnLease lease = OrvPostgresConnPool::instance()->acquire( sharedData()->connInfo, error );
  if ( !lease )
    return false;
  {
    // The hold ends with this block, before the lease it came from is moved into the member.
    auto locker = lease->hold();
    if ( !lease->execCommand( QStringLiteral( "BEGIN" ), &error ) )
      return false;
  }
  // Set only after BEGIN has worked. From here on runEdit() and reloadFields() use this
  // connection, and each edit becomes a savepoint in its transaction until endEditCommit() is
  // called.
  mCommitLease = std::move( lease );
  return true;
}

bool OrvPostgresProvider::endEditCommit( bool keep, QString &error )
{
  if ( !mCommitLease )
    return true;
  // The lease is taken out of the member first, so that the reload further down picks a connection
  // from the pool and not the one whose transaction has just ended.
  OrvPostgresConnLease lease = std::move( mCommitLease );
  bool kept = keep;
  // Not keeping what was asked not to be kept is no failure; a rollback that fails is.
  bool ended = true;
  {
    auto locker = lease->hold();
    if ( kept && !lease->execCommand( QStringLiteral( "COMMIT" ), &error ) )
      kept = false;
    QString why;
    // With keep true and a failed COMMIT the rollback still runs, but its own error is put aside
    // in why so that the caller sees the reason the commit failed. With keep false a failing
    // rollback is the error, and the method returns false for it.
    if ( !kept && !lease->execCommand( QStringLiteral( "ROLLBACK" ), &why ) && !keep )
    {
      error = why;
      ended = false;
    }
  }
  lease.release();
  if ( !kept )
  {
    // The table as it was: its columns too.
    reloadFields();
  }
  // Reads made during the commit ran on other connections and may have cached values from before
  // it, so the caches are emptied again now that the outcome is settled.
  dataEdited();
  return keep ? kept : ended;
}

OrvTransaction *OrvPostgresProvider::transaction() const
{
  return mTransaction.data();
}

void OrvPostgresProvider::setTransaction( OrvTransaction *transaction )
{
  // The cast gives null for a null pointer and for a transaction of another provider; both take
  // the layer out of its transaction.
  OrvPostgresTransaction *pgTransaction = qobject_cast<OrvPostgresTransaction *>( transaction );
  mTransaction = pgTransaction;
  // Sources handed out keep the connection they had.
  OrvPostgresSharedDataPtr shared = sharedData()->withFields( sharedData()->fields, sharedData()->fieldTypes );
  // The connection is stored in the new record, where readQuery(), runEdit() and reloadFields()
  // look for it. From the moment the record is published, reads and edits go through the
  // transaction, or back to the pool when the connection is empty.
  shared->setTransactionConn( pgTransaction ? pgTransaction->connection() : OrvPostgresConnPtr() );
  setSharedData( shared );
}
