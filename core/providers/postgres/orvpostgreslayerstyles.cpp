/*
 * Saves, finds and lists layer styles in one table of the layer's own database. Each public call
 * opens a session, which leases a pooled connection and works out the four values that identify
 * the layer; one shared clause then matches these in the queries by layer. Saving runs in a
 * transaction that creates the table when needed, while the reading calls first check that it
 * exists and treat a missing table as having no styles.
 */
#include "providers/postgres/orvpostgreslayerstyles.h"

#include "providers/orvdatasourceuri.h"
#include "providers/postgres/orvpostgresconn.h"
#include "providers/postgres/orvpostgresconnpool.h"
#include "providers/postgres/orvpostgresparams.h"
#include "providers/postgres/orvpostgresresult.h"

namespace
{
  // The layer a URI names, the database's name filled in from the server.
  struct Session
  {
    // The lease must live as long as the session, since every query of a call runs on it.
    OrvPostgresConnLease conn;
    OrvLayerStyleTarget target;
  };

  bool openSession( const QString &uri, Session &s, QString &error )
  {
    const OrvDataSourceURI dsUri( uri );
    if ( dsUri.table().isEmpty() )
    {
      error = QStringLiteral( "The data source names no table" );
      return false;
    }
    // A null lease means the connection failed; the reason is then in error.
    s.conn = OrvPostgresConnPool::instance()->acquire( dsUri.connectionInfo( false ), error );
    if ( !s.conn )
      return false;
    OrvPostgresResult db = s.conn->exec( QStringLiteral( "SELECT current_database()" ) );
    if ( !db.ok() )
    {
      error = db.error();
      return false;
    }
    s.target.catalog = db.text( 0, 0 );
    // The schema is stored by name, so a URI without one is filed under public. A URI that spells
    // out public finds the same styles.
    s.target.schema = dsUri.schema().isEmpty() ? QStringLiteral( "public" ) : dsUri.schema();
    s.target.table = dsUri.table();
    s.target.geometryColumn = dsUri.geometryColumn();
    return true;
  }

  // False means either that the table is missing or that the query failed; only the latter sets
  // error. Callers that need to tell them apart look at error, which therefore has to be empty
  // beforehand.
  bool styleTableExists( Session &s, QString &error )
  {
    OrvPostgresResult res = s.conn->exec( QStringLiteral( "SELECT to_regclass('public.layer_styles') IS NOT NULL" ) );
    if ( !res.ok() )
    {
      error = res.error();
      return false;
    }
    return res.text( 0, 0 ) == QLatin1String( "t" );
  }

  // "f_table_catalog = $1 AND ...", the layer's values added to params.
  QString targetClause( const OrvLayerStyleTarget &t, OrvPostgresParams &params )
  {
    // One after the other: the placeholders are numbered in the order they are added.
    const QString catalog = params.addText( t.catalog );
    const QString schema = params.addText( t.schema );
    const QString table = params.addText( t.table );
    // A layer without a geometry column is stored with NULL. The clause below uses IS NOT DISTINCT
    // FROM because a plain = NULL is never true, and such a layer would not find its own styles.
    const QString geometryColumn = t.geometryColumn.isEmpty() ? params.addNull( OrvPostgresParams::Text )
                                   : params.addText( t.geometryColumn );
    return QStringLiteral( "f_table_catalog = %1 AND f_table_schema = %2 AND f_table_name = %3 "
                           "AND f_geometry_column IS NOT DISTINCT FROM %4" )
           .arg( catalog, schema, table, geometryColumn );
  }

  bool run( Session &s, const QString &sql, const OrvPostgresParams &params, QString &error )
  {
    // Checked before sending: a parameter with a NUL is still in the list, so the statement would
    // otherwise run with a value cut short.
    if ( !params.ok() )
    {
      error = QStringLiteral( "A style value holds a NUL character" );
      return false;
    }
    OrvPostgresResult res = s.conn->exec( sql, params );
    if ( !res.ok() )
    {
      error = res.error();
      return false;
    }
    return true;
  }
}

bool OrvPostgresLayerStyles::save( const QString &uri, const OrvLayerStyleRecord &style, QString &error )
{
  if ( style.name.isEmpty() )
  {
    error = QStringLiteral( "A style needs a name" );
    return false;
  }
  Session s;
  if ( !openSession( uri, s, error ) )
    return false;
  if ( !s.conn->execCommand( QStringLiteral( "BEGIN" ), &error ) )
    return false;
  // The rollback leaves no open transaction on the pooled connection for its next user. It passes
  // no error pointer, so the reason already in error is kept.
  auto fail = [&s]() { s.conn->execCommand( QStringLiteral( "ROLLBACK" ) ); return false; };

  if ( !s.conn->execCommand( QStringLiteral(
                               "CREATE TABLE IF NOT EXISTS public.layer_styles ("
                               "id SERIAL PRIMARY KEY, f_table_catalog varchar, f_table_schema varchar, "
                               "f_table_name varchar, f_geometry_column varchar, stylename text, styleqml text, "
                               "stylesld text, useasdefault boolean, description text, "
                               "owner varchar(63) DEFAULT CURRENT_USER, ui text, "
                               "update_time timestamp DEFAULT CURRENT_TIMESTAMP)" ), &error ) )
    return fail();

  // A layer has one default at most, so the flag is cleared on its styles first. This includes the
  // row about to be replaced, which gets it back below. Both statements share the transaction, so
  // a failure in the second brings the old default back.
  if ( style.useAsDefault )
  {
    // Each statement has its own parameters, as the numbering starts again at $1.
    OrvPostgresParams params;
    const QString sql = QStringLiteral( "UPDATE public.layer_styles SET useasdefault = false WHERE %1" ).arg( targetClause( s.target, params ) );
    if ( !run( s, sql, params, error ) )
      return fail();
  }

  OrvPostgresParams params;
  // The layer's four values come first: $1 to $4.
  const QString where = targetClause( s.target, params );
  // These follow as $5 for the name up to $10 for ui. Only placeholders are put into the SQL
  // string, so a percent sign in a style cannot disturb the arg() calls.
  const QString name = params.addText( style.name );
  const QString qml = params.addText( style.styleXml );
  const QString sld = params.addText( style.sld );
  const QString def = params.add( style.useAsDefault, OrvPostgresParams::Bool );
  const QString description = params.addText( style.description );
  const QString ui = style.ui.isEmpty() ? params.addNull( OrvPostgresParams::Text ) : params.addText( style.ui );
  // Replace the layer's style of the same name, else add one.
  const QString sql = QStringLiteral(
                        "WITH updated AS (UPDATE public.layer_styles SET styleqml = %3, stylesld = %4, useasdefault = %5, "
                        "description = %6, ui = %7, update_time = CURRENT_TIMESTAMP WHERE %1 AND stylename = %2 RETURNING id) "
                        "INSERT INTO public.layer_styles (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, "
                        "stylename, styleqml, stylesld, useasdefault, description, ui) "
                        "SELECT %8, %9, %10, %11, %2, %3, %4, %5, %6, %7 WHERE NOT EXISTS (SELECT 1 FROM updated)" )
                      .arg( where, name, qml, sld, def, description, ui )
                      .arg( QStringLiteral( "$1" ), QStringLiteral( "$2" ), QStringLiteral( "$3" ), QStringLiteral( "$4" ) );
  // If the UPDATE finds the name, updated has a row and the INSERT selects nothing; if not, the
  // INSERT adds the style. The first arg() call fills %1 to %7, the second fills %8 to %11 with
  // the layer's own $1 to $4. The columns id, owner and update_time are left to their defaults.
  if ( !run( s, sql, params, error ) )
    return fail();
  return s.conn->execCommand( QStringLiteral( "COMMIT" ), &error ) || fail();
}

QString OrvPostgresLayerStyles::loadDefault( const QString &uri, QString &error )
{
  Session s;
  // A layer without styles gives an empty string with no error; after a failure error is set.
  if ( !openSession( uri, s, error ) || !styleTableExists( s, error ) )
    return QString();
  OrvPostgresParams params;
  // The CASE makes a NULL flag count as not default, where a plain descending sort would put NULL
  // first. When no style is the default, the one changed last is taken, and the higher id decides
  // a tie.
  const QString sql = QStringLiteral( "SELECT styleqml FROM public.layer_styles WHERE %1 "
                                      "ORDER BY CASE WHEN useasdefault THEN 1 ELSE 2 END, update_time DESC, id DESC LIMIT 1" )
                      .arg( targetClause( s.target, params ) );
  OrvPostgresResult res = s.conn->exec( sql, params );
  if ( !res.ok() )
  {
    error = res.error();
    return QString();
  }
  return res.rows() ? res.text( 0, 0 ) : QString();
}

int OrvPostgresLayerStyles::list( const QString &uri, QStringList &ids, QStringList &names, QStringList &descriptions, QString &error )
{
  Session s;
  if ( !openSession( uri, s, error ) )
    return -1;
  // No table yet means no styles, so the answer is 0; -1 is kept for errors.
  if ( !styleTableExists( s, error ) )
    return error.isEmpty() ? 0 : -1;
  OrvPostgresParams params;
  // The layer's clause is a selected column here and not a filter: the lists receive every style
  // in the table, and mine tells which belong to this layer.
  const QString sql = QStringLiteral( "SELECT id, stylename, description, (%1) AS mine FROM public.layer_styles "
                                      "ORDER BY mine DESC, useasdefault DESC, update_time DESC, id DESC" )
                      .arg( targetClause( s.target, params ) );
  OrvPostgresResult res = s.conn->exec( sql, params );
  if ( !res.ok() )
  {
    error = res.error();
    return -1;
  }
  // Only the layer's own styles are counted, so the result can be smaller than the number of
  // entries added. With five styles in the table and two of this layer, it is 2.
  int related = 0;
  for ( int row = 0; row < res.rows(); ++row )
  {
    // The three lists are appended to and not cleared; one entry in each per row keeps their
    // positions in step.
    ids << res.text( row, 0 );
    names << res.text( row, 1 );
    descriptions << res.text( row, 2 );
    if ( res.text( row, 3 ) == QLatin1String( "t" ) )
      ++related;
  }
  return related;
}

QString OrvPostgresLayerStyles::byId( const QString &uri, const QString &id, QString &error )
{
  Session s;
  bool ok = false;
  // An id that is not a number is never sent to the server; it ends in the message at the bottom.
  const qint64 key = id.toLongLong( &ok );
  if ( !openSession( uri, s, error ) )
    return QString();
  if ( ok && styleTableExists( s, error ) )
  {
    // The id alone selects the style, whichever layer it was saved for. The URI only decides which
    // database is asked.
    OrvPostgresParams params;
    OrvPostgresResult res = s.conn->exec( QStringLiteral( "SELECT styleqml FROM public.layer_styles WHERE id = %1" )
                                          .arg( params.add( key, OrvPostgresParams::Int8 ) ), params );
    if ( res.ok() && res.rows() )
      return res.text( 0, 0 );
  }
  if ( error.isEmpty() )
    error = QStringLiteral( "No style with id %1" ).arg( id );
  return QString();
}
