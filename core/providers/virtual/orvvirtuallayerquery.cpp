/*
 * Builds the private in-memory database of a virtual layer, one virtual table per layer, and tests
 * statements by preparing them without running them.
 */
#include "providers/virtual/orvvirtuallayerquery.h"

#include <sqlite3.h>

#include "providers/orvsqlitestatement.h"

bool OrvVirtualLayerQuery::open( const QList<OrvVirtualLayerTable> &tables, QString *error )
{
  // The module and its tables keep pointers into this list, so it must stay unchanged while the
  // database is open.
  mTables = tables;
  if ( !mDb.open( QStringLiteral( ":memory:" ), OrvSqliteDatabase::Create, true, error ) )
    return false;
  if ( !OrvVirtualLayerTables::create( mDb.handle(), &mTables, error ) )
    return false;
  mDb.restrictToQueries();
  return true;
}

bool OrvVirtualLayerQuery::isQuery( sqlite3 *db, const QString &sql, QString *error )
{
  OrvSqliteStatement st;
  if ( !st.prepare( db, sql ) )
  {
    if ( error )
      *error = st.error();
    return false;
  }
  // SQLite counts BEGIN as read-only too; having no result columns is what rules it out.
  if ( !sqlite3_stmt_readonly( st.handle() ) || sqlite3_column_count( st.handle() ) == 0 )
  {
    if ( error )
      *error = QStringLiteral( "The query of a virtual layer must be a SELECT statement" );
    return false;
  }
  return true;
}
