#ifndef ORVAUTHPKIMETHODS_H
#define ORVAUTHPKIMETHODS_H

#include <map>
#include <memory>

#include <QHash>
#include <QMutex>
#include <QSslKey>

#include "auth/orvauthconfig.h"
#include "auth/orvauthmethod.h"
#include "auth/orvauthtempfile.h"

/**
 * Client certificates: the identity (certificate, private key, authorities)
 * of a configuration goes on the TLS configuration of requests, and into
 * PostgreSQL connections as sslcert/sslkey/sslrootcert files. The key file
 * is written encrypted under a random pass phrase that only the connection
 * string carries (sslpassword), so no key lies in the clear on disk. A
 * configuration keeps one set of such files, written again only when its
 * identity or authorities change.
 * Subclasses say where the identity comes from.
 */
class OrvAuthPkiMethod : public OrvAuthMethod
{
    Q_OBJECT

  public:
    bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() ) override;
    bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() ) override;
    void clearCachedConfig( const QString &authcfg ) override;
    void updateMethodConfig( OrvAuthMethodConfig &mconfig ) override;

  protected:
    OrvAuthPkiMethod();
    //! The identity of a configuration of this method (a null bundle when it cannot be read).
    virtual OrvPkiBundle readBundle( const OrvAuthMethodConfig &config ) = 0;

  private:
    //! The files a connection of one configuration is given.
    struct ConnectionFiles
    {
      QByteArray certPem;
      QSslKey key;
      QByteArray caPem;
      QString pass;
      std::unique_ptr<OrvAuthTempFile> cert, keyFile, ca;
    };

    bool bundle( const QString &authcfg, OrvPkiBundle &bundle );

    QMutex mMutex;
    QHash<QString, OrvPkiBundle> mBundleCache;
    std::map<QString, ConnectionFiles> mConnectionFiles;
};

//! PEM certificate and key files ("certpath", "keypath", "keypass").
class OrvAuthPkiPathsMethod : public OrvAuthPkiMethod
{
    Q_OBJECT

  public:
    OrvAuthPkiPathsMethod();
    QString key() const override;
    QString description() const override;
    QString displayDescription() const override;

  protected:
    OrvPkiBundle readBundle( const OrvAuthMethodConfig &config ) override;
};

//! A PKCS#12 bundle ("bundlepath", "bundlepass").
class OrvAuthPkcs12Method : public OrvAuthPkiMethod
{
    Q_OBJECT

  public:
    OrvAuthPkcs12Method();
    QString key() const override;
    QString description() const override;
    QString displayDescription() const override;

  protected:
    OrvPkiBundle readBundle( const OrvAuthMethodConfig &config ) override;
};

//! An identity stored in the authentication database ("certid").
class OrvAuthIdentityCertMethod : public OrvAuthPkiMethod
{
    Q_OBJECT

  public:
    OrvAuthIdentityCertMethod();
    QString key() const override;
    QString description() const override;
    QString displayDescription() const override;

  protected:
    OrvPkiBundle readBundle( const OrvAuthMethodConfig &config ) override;
};

#endif
