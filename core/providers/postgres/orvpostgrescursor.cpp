/*
 * Declares a binary cursor under a name of its own, reads it in blocks and closes it on the server
 * at most once. The connection is only borrowed and must outlive the object, since the destructor
 * may still send CLOSE.
 */
#include "providers/postgres/orvpostgrescursor.h"

#include <QAtomicInteger>

OrvPostgresCursor::OrvPostgresCursor( OrvPostgresConn *conn, const QString &query, const OrvPostgresParams &params )
  : mConn( conn )
{
  // Shared by all threads, so that no two cursors in the process get the same name.
  static QAtomicInteger<quint64> sNext( 0 );
  mName = QStringLiteral( "orvcursor_%1" ).arg( ++sNext );
  OrvPostgresResult res = mConn->exec( QStringLiteral( "DECLARE %1 BINARY NO SCROLL CURSOR FOR %2" ).arg( mName, query ),
                                       params );
  mOpen = res.ok();
  if ( !mOpen )
    mError = res.error();
}

OrvPostgresCursor::~OrvPostgresCursor()
{
  close();
}

OrvPostgresResult OrvPostgresCursor::fetch( int rows )
{
  if ( !mOpen )
    return OrvPostgresResult( nullptr, QStringLiteral( "the cursor is closed" ) );
  return mConn->exec( QStringLiteral( "FETCH FORWARD %1 FROM %2" ).arg( rows ).arg( mName ), OrvPostgresParams(), true );
}

void OrvPostgresCursor::close()
{
  if ( !mOpen )
    return;
  mOpen = false;
  // In an aborted transaction the cursor is gone already; the error is of no use.
  if ( mConn->isOk() )
    mConn->exec( QStringLiteral( "CLOSE %1" ).arg( mName ) );
}
