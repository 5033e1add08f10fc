#ifndef ORVAUTHMETHODREGISTRY_H
#define ORVAUTHMETHODREGISTRY_H

#include <QHash>
#include <QString>
#include <QStringList>

class QObject;
class OrvAuthDatabase;
class OrvAuthMethod;

/**
 * The authentication methods by key, and which method serves each stored
 * configuration. The methods belong to the object given at registration
 * (the manager), in whose thread they live.
 */
class OrvAuthMethodRegistry
{
  public:
    //! Registers the core's methods under owner, once each; whether any is known.
    bool registerCoreMethods( QObject *owner );

    //! Keys of the methods that serve dataprovider (all for an empty one), sorted.
    QStringList keys( const QString &dataprovider = QString() ) const;
    OrvAuthMethod *method( const QString &key ) const { return mMethods.value( key, nullptr ); }
    bool contains( const QString &key ) const { return mMethods.contains( key ); }

    //! Reads which method serves each configuration from the database.
    void loadConfigMethods( OrvAuthDatabase &db );
    QString configMethodKey( const QString &authcfg ) const { return mConfigMethods.value( authcfg ); }
    OrvAuthMethod *configMethod( const QString &authcfg ) const { return method( configMethodKey( authcfg ) ); }
    void setConfigMethod( const QString &authcfg, const QString &key ) { mConfigMethods.insert( authcfg, key ); }
    void removeConfig( const QString &authcfg ) { mConfigMethods.remove( authcfg ); }
    void clearConfigs() { mConfigMethods.clear(); }

    //! Has the method of a configuration (of every one) drop what it cached of it.
    void clearCachedConfig( const QString &authcfg ) const;
    void clearAllCachedConfigs() const;

  private:
    QHash<QString, OrvAuthMethod *> mMethods;
    QHash<QString, QString> mConfigMethods;
};

#endif
