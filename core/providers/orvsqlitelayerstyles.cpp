/*
 * Stores and reads layer styles as rows of a layer_styles table in the SQLite file that holds the
 * layers. Each call that takes a path opens its own connection through openDatabase(), so nothing
 * is shared between calls. save() works inside one savepoint: it creates the table when absent,
 * clears the layer's old default if needed, then updates or inserts the row and commits. The
 * reading calls create nothing, and find no style when the table is absent. Rows are tied to a
 * layer by kTargetClause, whose four parameters bindTarget() fills.
 */
#include "providers/orvsqlitelayerstyles.h"

#include <sqlite3.h>

#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "providers/orvsqlitetransaction.h"

namespace
{
  // A query that fails counts as absence too, because only SQLITE_ROW gives true.
  bool tableExists( OrvSqliteDatabase &db, const QString &table )
  {
    OrvSqliteStatement st( db.handle(), QStringLiteral( "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?" ) );
    st.bind( 1, table );
    return st.step() == SQLITE_ROW;
  }

  bool openDatabase( OrvSqliteDatabase &db, const QString &path, bool write, QString &error )
  {
    if ( path.isEmpty() )
    {
      error = QStringLiteral( "The layer has no database file" );
      return false;
    }
    if ( !db.open( path, write ? OrvSqliteDatabase::ReadWrite : OrvSqliteDatabase::ReadOnly, false, &error ) )
      return false;
    // SQLite can open a write-protected file read-only although writing was asked for, so a
    // successful open is not enough. Without this test save() would fail only at its first write,
    // with a less telling message.
    if ( write && db.isReadOnly() )
    {
      error = QStringLiteral( "The database %1 is read-only" ).arg( path );
      return false;
    }
    return true;
  }

  /**
   * The SQL of the time now as the file writes a DATETIME: a GeoPackage in
   * ISO 8601 with milliseconds and Z ("2026-12-31T02:03:16.123Z"), other
   * SQLite databases as SQLite's CURRENT_TIMESTAMP.
   */
  QString now( OrvSqliteDatabase &db )
  {
    return tableExists( db, QStringLiteral( "gpkg_contents" ) ) ? QStringLiteral( "strftime('%Y-%m-%dT%H:%M:%fZ','now')" )
           : QStringLiteral( "CURRENT_TIMESTAMP" );
  }

  // save() calls this inside its transaction, so when the registration in gpkg_contents fails, the
  // new table is rolled back with it.
  bool createStyleTable( OrvSqliteDatabase &db, QString &error )
  {
    if ( tableExists( db, QStringLiteral( "layer_styles" ) ) )
      return true;
    // now() gives an SQL expression, not a value, so it goes into the text, in the parentheses
    // SQLite asks for around a DEFAULT expression. It is evaluated for each row inserted without
    // an update_time.
    const QString create = QStringLiteral(
                             "CREATE TABLE layer_styles ("
                             "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "f_table_catalog TEXT, f_table_schema TEXT, f_table_name TEXT, f_geometry_column TEXT, "
                             "styleName TEXT, styleQML TEXT, styleSLD TEXT, useAsDefault BOOLEAN, "
                             "description TEXT, owner TEXT, ui TEXT, update_time DATETIME DEFAULT (%1))" ).arg( now( db ) );
    if ( !db.exec( create, &error ) )
      return false;
    if ( tableExists( db, QStringLiteral( "gpkg_contents" ) ) )
    {
      // A GeoPackage lists every user table it holds.
      OrvSqliteStatement reg( db.handle(), QStringLiteral(
                                "INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change) "
                                "VALUES ('layer_styles', 'attributes', 'layer_styles', '', strftime('%Y-%m-%dT%H:%M:%fZ','now'))" ) );
      if ( !reg.exec() )
      {
        error = reg.error();
        return false;
      }
    }
    return true;
  }

  // IS treats two NULLs as equal, where = would give NULL and a layer without a schema would never
  // match its own rows. The clause takes four parameters, so a query that starts with it has its
  // next one at 5.
  const char *kTargetClause = "f_table_catalog IS ? AND f_table_schema IS ? AND f_table_name = ? AND f_geometry_column IS ?";

  // Fills first to first + 3 in the order of kTargetClause, which is also the order of the first
  // four columns of the INSERT in save(); the three must change together.
  void bindTarget( OrvSqliteStatement &st, int first, const OrvLayerStyleTarget &t )
  {
    // Empty parts are stored as NULL, so that IS compares them.
    auto nullable = []( const QString &s ) { return s.isEmpty() ? QVariant() : QVariant( s ); };
    st.bind( first, nullable( t.catalog ) );
    st.bind( first + 1, nullable( t.schema ) );
    st.bind( first + 2, t.table );
    st.bind( first + 3, nullable( t.geometryColumn ) );
  }
}

bool OrvSqliteLayerStyles::save( const QString &path, const OrvLayerStyleTarget &target, const OrvLayerStyleRecord &style, QString &error )
{
  if ( style.name.isEmpty() )
  {
    error = QStringLiteral( "A style needs a name" );
    return false;
  }
  OrvSqliteDatabase db;
  if ( !openDatabase( db, path, true, error ) )
    return false;
  // The early returns below rely on this guard, whose destructor rolls back what was done. It is
  // declared after db and before the statements, so these are finalised first and the rollback
  // then runs while db still exists.
  OrvSqliteTransaction tx( db );
  if ( !tx.isActive() )
  {
    error = tx.error();
    return false;
  }
  if ( !createStyleTable( db, error ) )
    return false;

  // The old default is cleared before the write sets the new one, in this layer's rows alone. A
  // style saved without the flag leaves another style's default as it is.
  if ( style.useAsDefault )
  {
    OrvSqliteStatement clear( db.handle(), QStringLiteral( "UPDATE layer_styles SET useAsDefault = 0 WHERE %1" ).arg( kTargetClause ) );
    bindTarget( clear, 1, target );
    if ( !clear.exec() )
    {
      error = clear.error();
      return false;
    }
  }

  // The CREATE TABLE above puts no unique key on layer and name, so this lookup is what keeps a
  // second save of the same name from adding a second row.
  OrvSqliteStatement find( db.handle(), QStringLiteral( "SELECT id FROM layer_styles WHERE %1 AND styleName = ?" ).arg( kTargetClause ) );
  bindTarget( find, 1, target );
  find.bind( 5, style.name );
  const bool exists = find.step() == SQLITE_ROW;
  // The -1 is never bound: id is used in the UPDATE branch only.
  const qint64 id = exists ? find.columnInt64( 0 ) : -1;

  OrvSqliteStatement write;
  if ( exists )
  {
    // Target, name and owner stay as stored. update_time is renewed, which moves the style up in
    // the order that loadDefault() and list() use.
    write.prepare( db.handle(), QStringLiteral(
                     "UPDATE layer_styles SET styleQML = ?, styleSLD = ?, useAsDefault = ?, description = ?, ui = ?, "
                     "update_time = %1 WHERE id = ?" ).arg( now( db ) ) );
    write.bind( 1, style.styleXml );
    write.bind( 2, style.sld );
    write.bind( 3, style.useAsDefault ? 1 : 0 );
    write.bind( 4, style.description );
    write.bind( 5, style.ui.isEmpty() ? QVariant() : QVariant( style.ui ) );
    write.bind( 6, id );
  }
  else
  {
    // The owner is a literal '' and takes no parameter, so ui is the eleventh column but parameter
    // 10.
    write.prepare( db.handle(), QStringLiteral(
                     "INSERT INTO layer_styles (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, "
                     "styleName, styleQML, styleSLD, useAsDefault, description, owner, ui, update_time) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, %1)" ).arg( now( db ) ) );
    bindTarget( write, 1, target );
    write.bind( 5, style.name );
    write.bind( 6, style.styleXml );
    write.bind( 7, style.sld );
    write.bind( 8, style.useAsDefault ? 1 : 0 );
    write.bind( 9, style.description );
    write.bind( 10, style.ui.isEmpty() ? QVariant() : QVariant( style.ui ) );
  }
  if ( !write.exec() )
  {
    error = write.error();
    return false;
  }
  return tx.commit( &error );
}

QString OrvSqliteLayerStyles::loadDefault( const QString &path, const OrvLayerStyleTarget &target, QString &error )
{
  OrvSqliteDatabase db;
  if ( !openDatabase( db, path, false, error ) )
    return QString();
  // From here on a missing style is not an error: the string is empty and error is left as it was.
  return loadDefault( db.handle(), target );
}

// The CASE ranks a NULL useAsDefault with 0, behind a set flag. With no default the newest
// update_time wins, and of equal times the highest id.
QString OrvSqliteLayerStyles::loadDefault( sqlite3 *db, const OrvLayerStyleTarget &target )
{
  // A file without a style table fails to prepare this (SQLite checks the
  // file's schema is the one it parsed before it says so): a query of
  // sqlite_master would read every entry of the file's catalogue, for each
  // layer that loads its style.
  OrvSqliteStatement st( db, QStringLiteral(
                           "SELECT styleQML FROM layer_styles WHERE %1 "
                           "ORDER BY CASE WHEN useAsDefault THEN 1 ELSE 2 END, update_time DESC, id DESC LIMIT 1" ).arg( kTargetClause ) );
  if ( !st.isValid() )
    return QString();
  bindTarget( st, 1, target );
  return st.step() == SQLITE_ROW ? st.columnText( 0 ) : QString();
}

int OrvSqliteLayerStyles::list( const QString &path, const OrvLayerStyleTarget &target,
                                QStringList &ids, QStringList &names, QStringList &descriptions, QString &error )
{
  OrvSqliteDatabase db;
  if ( !openDatabase( db, path, false, error ) )
    return -1;
  if ( !tableExists( db, QStringLiteral( "layer_styles" ) ) )
    return 0;
  // The three lists are appended to together, so one index means the same style in each. If they
  // came in empty, the first related entries are the target's own.
  int related = 0;
  // Two passes, with the clause and then with NOT, put the target's styles first. IS matters here
  // too: it gives 0 or 1 even for NULL, so a row without a schema is not lost to both passes.
  for ( bool mine : { true, false } )
  {
    OrvSqliteStatement st( db.handle(), QStringLiteral(
                             "SELECT id, styleName, description FROM layer_styles WHERE %1(%2) "
                             "ORDER BY useAsDefault DESC, update_time DESC, id DESC" )
                           .arg( mine ? QString() : QStringLiteral( "NOT " ), QString::fromLatin1( kTargetClause ) ) );
    bindTarget( st, 1, target );
    while ( st.step() == SQLITE_ROW )
    {
      ids << QString::number( st.columnInt64( 0 ) );
      names << st.columnText( 1 );
      descriptions << st.columnText( 2 );
      if ( mine )
        ++related;
    }
  }
  return related;
}

QString OrvSqliteLayerStyles::byId( const QString &path, const QString &id, QString &error )
{
  OrvSqliteDatabase db;
  if ( !openDatabase( db, path, false, error ) )
    return QString();
  bool ok = false;
  // An id that is not a whole number, such as "abc", sets ok to false and ends in the same message
  // as an id without a row.
  const qint64 key = id.toLongLong( &ok );
  if ( ok && tableExists( db, QStringLiteral( "layer_styles" ) ) )
  {
    OrvSqliteStatement st( db.handle(), QStringLiteral( "SELECT styleQML FROM layer_styles WHERE id = ?" ) );
    st.bind( 1, key );
    if ( st.step() == SQLITE_ROW )
      return st.columnText( 0 );
  }
  error = QStringLiteral( "No style with id %1" ).arg( id );
  return QString();
}
