#ifndef ORVAUTHSTORAGE_H
#define ORVAUTHSTORAGE_H

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

#include "auth/orvauthdatabase.h"

/**
 * The authentication database file: made (private from the start) when
 * missing, checked and given its tables when opened, backed up beside itself
 * and erased; its settings and configuration records, whose sealed parts
 * the caller seals and opens. It also knows which values of its tables are
 * sealed, so that they can all be sealed again under another key.
 */
class OrvAuthMethodConfig;

class OrvAuthStorage
{
  public:
    static const QString PASS_TABLE;
    static const QString CONFIGS_TABLE;
    static const QString SETTINGS_TABLE;
    static const QString IDENTITIES_TABLE;
    static const QString SERVERS_TABLE;
    static const QString AUTHORITIES_TABLE;
    static const QString TRUST_TABLE;

    //! The associated data that binds a sealed value to its record.
    static QString configContext( const QString &id );
    static QString settingContext( const QString &key );
    static QString identityContext( const QString &id );

    //! One sealed value of the database.
    struct SealedValue
    {
      QString table, keyColumn, valueColumn, key, value, context;
    };

    explicit OrvAuthStorage( const QString &path );

    /**
     * Opens the file at the path, making it (and its folder) when missing.
     * A file that is not SQLite, is damaged or belongs to something else is
     * left as it is: false, with the reason in error.
     */
    bool open( QString &error );

    OrvAuthDatabase &db() { return *mDb; }

    /**
     * Copies the database to a new file beside it, named after it and the
     * time, private from the start; its path goes to backuppath.
     */
    bool backup( QString *backuppath );

    //! Empties every table, all or nothing.
    bool eraseAll();

    // settings

    bool storeSetting( const QString &key, const QString &value, bool sealed );
    //! The stored value of key and whether it is sealed; false when there is none.
    bool setting( const QString &key, QString &value, bool &sealed );
    bool hasSetting( const QString &key );
    bool removeSetting( const QString &key );

    // configurations

    //! Every configuration, without its settings.
    QList<OrvAuthMethodConfig> configs();
    QStringList configIds();
    bool hasConfig( const QString &id );
    //! Stores config under id with its sealed settings; false when id is taken.
    bool insertConfig( const QString &id, const OrvAuthMethodConfig &config, const QString &sealedSettings );
    bool updateConfig( const OrvAuthMethodConfig &config, const QString &sealedSettings );
    //! Configuration id without its settings, and its sealed settings; false when there is none.
    bool config( const QString &id, OrvAuthMethodConfig &config, QString &sealedSettings );
    bool removeConfig( const QString &id );
    bool removeAllConfigs();

    //! Every sealed value, read before any is changed.
    QList<SealedValue> sealedValues();

    //! Whether any value is sealed.
    bool hasSealedValues();

    //! Writes value in the place of a sealed one.
    bool replaceSealedValue( const SealedValue &sealed, const QString &value );

  private:
    QString mPath;
    std::unique_ptr<OrvAuthDatabase> mDb;
};

#endif
