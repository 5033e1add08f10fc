#ifndef ORVAUTHSSLSERVERS_H
#define ORVAUTHSSLSERVERS_H

#include <QList>
#include <QString>

class OrvAuthConfigSslServer;
class OrvAuthDatabase;

/**
 * The SSL settings kept per server in the database (table auth_servers): one
 * record per certificate digest and "host:port".
 */
class OrvAuthSslServers
{
  public:
    explicit OrvAuthSslServers( OrvAuthDatabase &db );

    bool store( const OrvAuthConfigSslServer &config );
    OrvAuthConfigSslServer get( const QString &id, const QString &hostport );
    OrvAuthConfigSslServer getByHost( const QString &hostport );
    QList<OrvAuthConfigSslServer> all();
    bool exists( const QString &id, const QString &hostport );
    bool remove( const QString &id, const QString &hostport );

  private:
    OrvAuthDatabase &mDb;
};

#endif
