#ifndef ORVAUTHPKIMETHODS_H
#define ORVAUTHPKIMETHODS_H

#include <memory>
#include <vector>

#include <QHash>
#include <QMutex>
#include <QTemporaryFile>

#include "auth/orvauthconfig.h"
#include "auth/orvauthmethod.h"

/**
 * Client certificates: the identity (certificate, private key, authorities)
 * of a configuration goes on the TLS configuration of requests, and into
 * PostgreSQL connections as sslcert/sslkey/sslrootcert files. The key file
 * is written encrypted under a random pass phrase that only the connection
 * string carries (sslpassword), so no key lies in the clear on disk.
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
    bool bundle( const QString &authcfg, OrvPkiBundle &bundle );
    QString tempFile( const QByteArray &contents );

    QMutex mMutex;
    QHash<QString, OrvPkiBundle> mBundleCache;
    std::vector<std::unique_ptr<QTemporaryFile>> mTempFiles;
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
