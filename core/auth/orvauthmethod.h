#ifndef ORVAUTHMETHOD_H
#define ORVAUTHMETHOD_H

#include <QFlags>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvAuthManager;
class OrvAuthMethodConfig;

/**
 * Base of the authentication methods: applies a stored configuration, named
 * by its id, to a network request, a network reply or the items of a data
 * source URI. A method belongs to the manager that loaded it (its parent) and
 * reads configurations through it.
 */
class ORVO_CORE_EXPORT OrvAuthMethod : public QObject
{
    Q_OBJECT

  public:
    enum Expansion
    {
      NetworkRequest = 0x1,
      NetworkReply = 0x2,
      DataSourceURI = 0x4,
      GenericDataSourceURI = 0x8,
      All = NetworkRequest | NetworkReply | DataSourceURI | GenericDataSourceURI,
    };
    Q_DECLARE_FLAGS( Expansions, Expansion )

    virtual QString key() const = 0;
    virtual QString description() const = 0;
    virtual QString displayDescription() const = 0;

    Expansions supportedExpansions() const { return mExpansions; }
    QStringList supportedDataProviders() const { return mDataProviders; }
    int version() const { return mVersion; }

    //! Applies configuration authcfg to request; the base changes nothing.
    virtual bool updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider = QString() );
    //! Applies configuration authcfg to a reply on its way; the base changes nothing.
    virtual bool updateNetworkReply( QNetworkReply *reply, const QString &authcfg, const QString &dataprovider = QString() );
    //! Adds or replaces connection items ("key=value") from authcfg; the base changes nothing.
    virtual bool updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider = QString() );

    //! Drops what the method keeps of configuration authcfg.
    virtual void clearCachedConfig( const QString &authcfg ) = 0;
    //! Brings a configuration of an older version of the method up to date.
    virtual void updateMethodConfig( OrvAuthMethodConfig &mconfig ) = 0;

    // Meant for the methods themselves; public so that bindings reach them
    // on every method object.
    static QString authMethodTag() { return QObject::tr( "Authentication method" ); }
    void setExpansions( Expansions expansions ) { mExpansions = expansions; }
    void setDataProviders( const QStringList &dataproviders ) { mDataProviders = dataproviders; }
    void setVersion( int version ) { mVersion = version; }

  protected:
    OrvAuthMethod();

    //! The manager that owns the method (the shared one when it has no owner).
    OrvAuthManager *manager() const;

    /**
     * Loads configuration authcfg with its secrets; false (with a message
     * from the manager) when it is missing, of another method or cannot be
     * decrypted.
     */
    bool loadConfig( const QString &authcfg, OrvAuthMethodConfig &config ) const;

    //! Replaces the item that starts with "key=" in items, or appends it.
    static void setUriItem( QStringList &items, const QString &key, const QString &value );
    //! Removes every item that starts with "key=".
    static void removeUriItem( QStringList &items, const QString &key );

  private:
    Expansions mExpansions;
    QStringList mDataProviders;
    int mVersion = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvAuthMethod::Expansions )

#endif
