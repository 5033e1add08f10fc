#ifndef ORVAUTHMANAGER_H
#define ORVAUTHMANAGER_H

#include <memory>
#include <optional>

#include <QMap>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QSqlDatabase>
#include <QSslCertificate>
#include <QSslError>
#include <QSslKey>
#include <QStringList>
#include <QVariant>

#include "auth/orvauthcertificates.h"
#include "auth/orvauthcertutils.h"
#include "auth/orvauthconfig.h"
#include "auth/orvauthignoredsslerrors.h"
#include "auth/orvauthmasterpassword.h"
#include "auth/orvauthmethod.h"
#include "auth/orvauthmethodregistry.h"
#include "runtime/orvo_core_export.h"

class OrvAuthStorage;

/**
 * Keeps users' secrets: the authentication database (SQLite, in the profile
 * folder) holds authentication configurations, client identities, authorities,
 * trust policies and per-server SSL settings. Every secret part (a
 * configuration's settings, private keys, settings stored encrypted) is
 * sealed with AES-256 under a key derived from the master password, which
 * itself is never stored nor kept: the database keeps only a salted
 * verifier, the manager only the derived key while it is unlocked. The
 * master password is asked of the installed credentials provider when a
 * secret is needed and no key is held, with the manager's lock let go. No
 * secret is logged or put in a message.
 *
 * The manager is the face of classes of one job each: the database file
 * (OrvAuthStorage), its ciphers (OrvAuthCrypto), the master password
 * (OrvAuthMasterPassword), the methods (OrvAuthMethodRegistry), certificates
 * and identities (OrvAuthCertificates), per-server SSL settings
 * (OrvAuthSslServers) and the SSL errors to let pass
 * (OrvAuthIgnoredSslErrors). It holds the lock, unlocks with the master
 * password and tells what happened.
 */
class ORVO_CORE_EXPORT OrvAuthManager : public QObject
{
    Q_OBJECT

  public:
    enum MessageLevel
    {
      INFO = 0,
      WARNING = 1,
      CRITICAL = 2,
    };
    Q_ENUM( MessageLevel )

    OrvAuthManager();
    ~OrvAuthManager() override;

    //! The shared manager, made on first use and owned by the core.
    static OrvAuthManager *instance();

    //! Opens (creating it when missing) the database and loads the methods; false when it is unusable.
    bool init( const QString &pluginPath = QString() );
    bool isDisabled() const;
    const QString disabledMessage() const;

    //! A new connection to the database (each call its own connection name).
    QSqlDatabase authDbConnection() const;
    const QString authenticationDbPath() const { return mAuthDbPath; }
    const QString authDbConfigTable() const { return smAuthConfigTable; }
    const QString authDbServersTable() const { return smAuthServersTable; }
    const QString authManTag() const { return smAuthManTag; }
    QMutex *mutex() { return mMutex.get(); }

    // master password

    //! Unlocks with a password asked of the credentials provider (never of a terminal it does not own).
    bool setMasterPassword( bool verify = false );
    /**
     * Unlocks with pass: it must match the stored verifier. Without a
     * verifier in the database, pass becomes the master password, unless
     * verify is set.
     */
    bool setMasterPassword( const QString &pass, bool verify = false );
    //! Checks the held master password (or compare, when given) against the stored verifier.
    bool verifyMasterPassword( const QString &compare = QString() );
    bool masterPasswordIsSet() const;
    bool masterPasswordHashInDb() const;
    bool masterPasswordSame( const QString &pass ) const;
    void clearMasterPassword();
    /**
     * Re-encrypts every secret under newpass, all or nothing: oldpass must be
     * the master password; with keepbackup a copy of the database is made
     * first and its path written to backuppath.
     */
    bool resetMasterPassword( const QString &newpass, const QString &oldpass, bool keepbackup, QString *backuppath = nullptr );

    bool backupAuthenticationDatabase( QString *backuppath = nullptr );
    bool eraseAuthenticationDatabase( bool backup, QString *backuppath = nullptr );
    bool scheduledAuthDbErase() const { return mScheduledDbErase; }
    void setScheduledAuthDbErase( bool scheduleErase );
    void setScheduledAuthDbEraseRequestEmitted( bool emitted ) { mScheduledDbEraseRequestEmitted = emitted; }

    // settings

    bool storeAuthSetting( const QString &key, const QVariant &value, bool encrypt = false );
    QVariant getAuthSetting( const QString &key, const QVariant &defaultValue = QVariant(), bool decrypt = false );
    bool existsAuthSetting( const QString &key );
    bool removeAuthSetting( const QString &key );

    // methods and configurations

    bool registerCoreAuthMethods();
    QStringList authMethodsKeys( const QString &dataprovider = QString() );
    OrvAuthMethod *authMethod( const QString &authMethodKey );
    QWidget *authMethodEditWidget( const QString &authMethodKey, QWidget *parent );
    OrvAuthMethod::Expansions supportedAuthMethodExpansions( const QString &authMethodKey );

    OrvAuthMethodConfigsMap availableAuthMethodConfigs( const QString &dataprovider = QString() );
    void updateConfigAuthMethods();
    QStringList configIds() const;
    static const QString configIdRegex() { return smAuthCfgRegex; }
    bool configIdUnique( const QString &id ) const;
    bool hasConfigId( const QString &txt ) const;
    const QString uniqueConfigId() const;
    OrvAuthMethod *configAuthMethod( const QString &authcfg );
    QString configAuthMethodKey( const QString &authcfg ) const;

    bool storeAuthenticationConfig( OrvAuthMethodConfig &mconfig );
    bool updateAuthenticationConfig( const OrvAuthMethodConfig &config );
    bool loadAuthenticationConfig( const QString &authcfg, OrvAuthMethodConfig &mconfig, bool full = false );
    bool removeAuthenticationConfig( const QString &authcfg );
    bool removeAllAuthenticationConfigs();

    bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() );
    bool updateNetworkReply( QNetworkReply *reply, const QString &authcfg, const QString &dataprovider = QString() );
    bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() );

    /**
     * Expands "authcfg=ID" in a space-separated connection string of
     * dataprovider: the item is replaced by what the configuration's method
     * adds. False (and connInfo unchanged) when it cannot be applied.
     */
    bool expandConnectionString( QString &connInfo, const QString &dataprovider );

    void clearAllCachedConfigs();
    void clearCachedConfig( const QString &authcfg );

    // certificate identities

    bool storeCertIdentity( const QSslCertificate &cert, const QSslKey &key );
    const QSslCertificate getCertIdentity( const QString &id );
    const QPair<QSslCertificate, QSslKey> getCertIdentityBundle( const QString &id );
    const QStringList getCertIdentityBundleToPem( const QString &id );
    const QList<QSslCertificate> getCertIdentities();
    QStringList getCertIdentityIds() const;
    bool existsCertIdentity( const QString &id );
    bool removeCertIdentity( const QString &id );

    // SSL server configurations

    bool storeSslCertCustomConfig( const OrvAuthConfigSslServer &config );
    const OrvAuthConfigSslServer getSslCertCustomConfig( const QString &id, const QString &hostport );
    const OrvAuthConfigSslServer getSslCertCustomConfigByHost( const QString &hostport );
    const QList<OrvAuthConfigSslServer> getSslCertCustomConfigs();
    bool existsSslCertCustomConfig( const QString &id, const QString &hostport );
    bool removeSslCertCustomConfig( const QString &id, const QString &hostport );
    void dumpIgnoredSslErrorsCache_();
    bool updateIgnoredSslErrorsCacheFromConfig( const OrvAuthConfigSslServer &config );
    //! shahostport is "<certificate digest>:<host>:<port>".
    bool updateIgnoredSslErrorsCache( const QString &shahostport, const QList<QSslError> &errors );
    bool rebuildIgnoredSslErrorCache();
    /**
     * Of errors met on a connection to hostport whose server presented
     * peerCert, those that the stored configuration of that server and
     * certificate lets pass.
     */
    QList<QSslError> ignorableSslErrors( const QString &hostport, const QSslCertificate &peerCert, const QList<QSslError> &errors );

    // authorities and trust

    bool storeCertAuthorities( const QList<QSslCertificate> &certs );
    bool storeCertAuthority( const QSslCertificate &cert );
    const QSslCertificate getCertAuthority( const QString &id );
    bool existsCertAuthority( const QSslCertificate &cert );
    bool removeCertAuthority( const QSslCertificate &cert );
    static const QList<QSslCertificate> getSystemRootCAs();
    const QList<QSslCertificate> getExtraFileCAs();
    const QList<QSslCertificate> getDatabaseCAs();
    const QMap<QString, QSslCertificate> getMappedDatabaseCAs();
    bool rebuildCaCertsCache();

    bool storeCertTrustPolicy( const QSslCertificate &cert, OrvAuthCertUtils::CertTrustPolicy policy );
    OrvAuthCertUtils::CertTrustPolicy getCertTrustPolicy( const QSslCertificate &cert );
    bool removeCertTrustPolicies( const QList<QSslCertificate> &certs );
    bool removeCertTrustPolicy( const QSslCertificate &cert );
    OrvAuthCertUtils::CertTrustPolicy getCertificateTrustPolicy( const QSslCertificate &cert );
    bool setDefaultCertTrustPolicy( OrvAuthCertUtils::CertTrustPolicy policy );
    OrvAuthCertUtils::CertTrustPolicy defaultCertTrustPolicy();
    const QMap<OrvAuthCertUtils::CertTrustPolicy, QStringList> getCertTrustCache() const;
    bool rebuildCertTrustCache();
    const QList<QSslCertificate> getTrustedCaCerts( bool includeinvalid = false );
    const QList<QSslCertificate> getUntrustedCaCerts( QList<QSslCertificate> trustedCAs = QList<QSslCertificate>() );
    bool rebuildTrustedCaCertsCache();
    const QList<QSslCertificate> getTrustedCaCertsCache() const;
    const QByteArray getTrustedCaCertsPemText();
    bool initSslCaches();

    static const QString smAuthConfigTable;
    static const QString smAuthServersTable;
    static const QString smAuthManTag;
    static const QString smAuthCfgRegex;

  signals:
    void messageOut( const QString &message, const QString &tag = smAuthManTag, OrvAuthManager::MessageLevel level = INFO ) const;
    void masterPasswordVerified( bool verified ) const;
    void authDatabaseEraseRequested() const;
    void authDatabaseChanged() const;

  private:
    bool ensureInit();

    /**
     * The result of work() run under the manager's lock; work gives none
     * when it needs the master key and none is held. The provider is then
     * asked, with the lock let go, and work run again; failed when no
     * password was given.
     */
    template <typename T, typename Work>
    T lockedWithKey( Work work, const T &failed );
    void disable( const QString &message );
    void warn( const QString &message, MessageLevel level = WARNING ) const;

    QString mAuthDbPath;
    std::unique_ptr<OrvAuthStorage> mStore;
    OrvAuthMasterPassword mMaster;
    std::unique_ptr<QMutex> mMutex;
    bool mInitDone = false;
    bool mDisabled = false;
    QString mDisabledMessage;
    bool mScheduledDbErase = false;
    bool mScheduledDbEraseRequestEmitted = false;

    OrvAuthMethodRegistry mMethods;
    OrvAuthIgnoredSslErrors mIgnoredSslErrors;
    OrvAuthCertificates mCertificates;
};

#endif
