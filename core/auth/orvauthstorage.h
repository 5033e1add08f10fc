#ifndef ORVAUTHSTORAGE_H
#define ORVAUTHSTORAGE_H

#include <memory>

#include <QList>
#include <QString>

#include "auth/orvauthdatabase.h"

/**
 * The authentication database file: made (private from the start) when
 * missing, checked and given its tables when opened, backed up beside itself
 * and erased. It also knows which values of its tables are sealed, so that
 * they can all be sealed again under another key.
 */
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
