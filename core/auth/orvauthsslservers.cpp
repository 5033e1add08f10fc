/*
 * Keeps SSL server settings as rows of auth_servers and turns rows back into configuration
 * objects. Writing derives the row id from the certificate itself, while lookups by id take it
 * from the caller together with the host text. The methods that return configurations select host,
 * cert and config in that order and pass each row through one shared helper.
 */
#include "auth/orvauthsslservers.h"

#include <QSslCertificate>

#include "auth/orvauthcertutils.h"
#include "auth/orvauthconfig.h"
#include "auth/orvauthdatabase.h"

namespace
{
  // The column numbers follow the SELECT lists below: 0 host, 1 cert, 2 config. Text that holds no
  // readable certificate gives an empty list, and the config then keeps its initial certificate.
  OrvAuthConfigSslServer serverConfigFromRow( const OrvAuthDatabase::Statement &stmt )
  {
    OrvAuthConfigSslServer config;
    config.setSslHostPort( stmt.text( 0 ) );
    const QList<QSslCertificate> certs = QSslCertificate::fromData( stmt.text( 1 ).toLatin1() );
    if ( !certs.isEmpty() )
      config.setSslCertificate( certs.first() );
    config.loadConfigString( stmt.text( 2 ) );
    return config;
  }
}

OrvAuthSslServers::OrvAuthSslServers( OrvAuthDatabase &db )
  : mDb( db )
{
}

bool OrvAuthSslServers::store( const OrvAuthConfigSslServer &config )
{
  if ( config.isNull() || config.sslHostPort().isEmpty() )
    return false;
  const QString id = OrvAuthCertUtils::shaHexForCert( config.sslCertificate() );
  // The table's key is the pair of id and host: storing the same pair again replaces its row,
  // while another certificate for that host gets a row of its own.
  return mDb.exec( QStringLiteral( "INSERT OR REPLACE INTO auth_servers (id, host, cert, config) VALUES (?, ?, ?, ?)" ),
                   { id, config.sslHostPort(), QString::fromLatin1( config.sslCertificate().toPem() ), config.configString() } );
}

OrvAuthConfigSslServer OrvAuthSslServers::get( const QString &id, const QString &hostport )
{
  OrvAuthDatabase::Statement stmt = mDb.prepare( QStringLiteral( "SELECT host, cert, config FROM auth_servers WHERE id = ? AND host = ?" ),
                                    { id, hostport.trimmed() } );
  return stmt.next() ? serverConfigFromRow( stmt ) : OrvAuthConfigSslServer();
}

OrvAuthConfigSslServer OrvAuthSslServers::getByHost( const QString &hostport )
{
  OrvAuthDatabase::Statement stmt = mDb.prepare( QStringLiteral( "SELECT host, cert, config FROM auth_servers WHERE host = ?" ), { hostport.trimmed() } );
  return stmt.next() ? serverConfigFromRow( stmt ) : OrvAuthConfigSslServer();
}

QList<OrvAuthConfigSslServer> OrvAuthSslServers::all()
{
  QList<OrvAuthConfigSslServer> configs;
  OrvAuthDatabase::Statement stmt = mDb.prepare( QStringLiteral( "SELECT host, cert, config FROM auth_servers ORDER BY host, id" ) );
  while ( stmt.next() )
    configs << serverConfigFromRow( stmt );
  return configs;
}

bool OrvAuthSslServers::exists( const QString &id, const QString &hostport )
{
  return mDb.value( QStringLiteral( "SELECT count(*) FROM auth_servers WHERE id = ? AND host = ?" ), { id, hostport.trimmed() } ).toInt() > 0;
}

// A DELETE that matches no row still succeeds in SQL, so the check before it is what makes an
// absent record return false.
bool OrvAuthSslServers::remove( const QString &id, const QString &hostport )
{
  return exists( id, hostport )
         && mDb.exec( QStringLiteral( "DELETE FROM auth_servers WHERE id = ? AND host = ?" ), { id, hostport.trimmed() } );
}
