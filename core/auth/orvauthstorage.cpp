/*
 * Opens and checks the SQLite file behind the authentication data, creates its tables, and reads
 * and writes settings and configurations in it. The other methods that touch the database go
 * through mDb, which stays null until open() has succeeded, so open() must come first. Sealed text
 * passes through here unchanged: callers supply it ready for storing and get it back as stored.
 * For a change of key, sealedValues() lists each sealed value with its place and context, and
 * replaceSealedValue() writes the new text back to that place.
 */
#include "auth/orvauthstorage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "auth/orvauthconfig.h"

const QString OrvAuthStorage::PASS_TABLE = QStringLiteral( "auth_pass" );
const QString OrvAuthStorage::CONFIGS_TABLE = QStringLiteral( "auth_configs" );
const QString OrvAuthStorage::SETTINGS_TABLE = QStringLiteral( "auth_settings" );
const QString OrvAuthStorage::IDENTITIES_TABLE = QStringLiteral( "auth_identities" );
const QString OrvAuthStorage::SERVERS_TABLE = QStringLiteral( "auth_servers" );
const QString OrvAuthStorage::AUTHORITIES_TABLE = QStringLiteral( "auth_authorities" );
const QString OrvAuthStorage::TRUST_TABLE = QStringLiteral( "auth_trust" );

namespace
{
  // IF NOT EXISTS leaves a table that is already there untouched, so a column added here does not
  // reach files made earlier. A new table must also be added to the list in eraseAll(), and one
  // with sealed values to sealedValues() and hasSealedValues().
  const char *const SCHEMA[] =
  {
    "CREATE TABLE IF NOT EXISTS auth_pass (salt TEXT NOT NULL, iterations INTEGER NOT NULL, verifier TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_configs (id TEXT PRIMARY KEY, name TEXT, uri TEXT, type TEXT NOT NULL, version INTEGER NOT NULL, config TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_settings (setting TEXT PRIMARY KEY, value TEXT, encrypted INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS auth_identities (id TEXT PRIMARY KEY, key TEXT NOT NULL, cert TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_servers (id TEXT NOT NULL, host TEXT NOT NULL, cert TEXT, config TEXT NOT NULL, PRIMARY KEY (id, host))",
    "CREATE TABLE IF NOT EXISTS auth_authorities (id TEXT PRIMARY KEY, cert TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS auth_trust (id TEXT PRIMARY KEY, policy INTEGER NOT NULL)",
  };

  // The messages are looked up under the context OrvAuthManager, so their translations must be
  // filed under that name and not under this class.
  QString storageTr( const char *text )
  {
    return QCoreApplication::translate( "OrvAuthManager", text );
  }

  //! A configuration without its settings from id, name, uri, type and version.
  void readConfigHeader( const OrvAuthDatabase::Statement &stmt, OrvAuthMethodConfig &config )
  {
    // The column numbers rely on the callers selecting id, name, uri, type and version first and
    // in this order; further columns may follow from 5 on.
    config.setId( stmt.text( 0 ) );
    config.setName( stmt.text( 1 ) );
    config.setUri( stmt.text( 2 ) );
    config.setMethod( stmt.text( 3 ) );
    config.setVersion( static_cast<int>( stmt.integer( 4 ) ) );
    // Drops settings left in an object the caller uses again, so that they are not taken for those
    // of this record.
    config.clearConfigMap();
  }
}

// The prefix keeps records of different tables apart when their ids are equal: id abc gives
// config:abc here and identity:abc for an identity. Values already sealed depend on this exact
// text, so changing a prefix would keep them from being opened.
QString OrvAuthStorage::configContext( const QString &id )
{
  return QStringLiteral( "config:" ) + id;
}

QString OrvAuthStorage::settingContext( const QString &key )
{
  return QStringLiteral( "setting:" ) + key;
}

QString OrvAuthStorage::identityContext( const QString &id )
{
  return QStringLiteral( "identity:" ) + id;
}

OrvAuthStorage::OrvAuthStorage( const QString &path )
  : mPath( path )
{
}

bool OrvAuthStorage::open( QString &error )
{
  const QFileInfo info( mPath );
  if ( !QDir().mkpath( info.absolutePath() ) )
  {
    error = storageTr( "The folder of the authentication database cannot be made: %1" ).arg( info.absolutePath() );
    return false;
  }
  // The database stays in a local pointer until each check has passed, so a failed open() closes
  // it again and leaves mDb as it was.
  std::unique_ptr<OrvAuthDatabase> db( new OrvAuthDatabase( mPath ) );
  if ( !db->isOpen() )
  {
    error = storageTr( "The authentication database cannot be opened: %1" ).arg( db->error() );
    return false;
  }
  // SQLite answers this check with the single row "ok" when it finds nothing wrong, and with
  // descriptions of the problems otherwise. No row at all means that the file could not be read as
  // a database.
  OrvAuthDatabase::Statement check = db->prepare( QStringLiteral( "PRAGMA quick_check" ) );
  if ( !check.next() || check.text( 0 ) != QLatin1String( "ok" ) )
  {
    error = storageTr( "The authentication database %1 is damaged or not a database" ).arg( mPath );
    return false;
  }
  QStringList tables;
  OrvAuthDatabase::Statement list = db->prepare( QStringLiteral( "SELECT name FROM sqlite_master WHERE type='table'" ) );
  while ( list.next() )
    tables << list.text( 0 );
  // This must run before the schema is applied, or tables would be added to a foreign database. A
  // new file has no tables and passes; one holding only a table named roads is refused; one with
  // either auth_pass or auth_configs is accepted and gets the tables it lacks below.
  if ( !tables.isEmpty() && !tables.contains( PASS_TABLE ) && !tables.contains( CONFIGS_TABLE ) )
  {
    error = storageTr( "The file %1 is not an authentication database" ).arg( mPath );
    return false;
  }
  for ( const char *sql : SCHEMA )
  {
    if ( !db->exec( QString::fromLatin1( sql ) ) )
    {
      error = storageTr( "The authentication database cannot be set up: %1" ).arg( db->error() );
      return false;
    }
  }
  // A file made before files were created private is made so now.
  const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Any bit beyond reading and writing by the owner triggers the change. Mode 0644 carries the
  // group and other read bits and becomes 0600, while 0600 is left alone. The User flags are
  // masked out too because Qt reports the current user's access next to the owner's.
  if ( ( QFile::permissions( mPath ) & ~( owner | QFileDevice::ReadUser | QFileDevice::WriteUser ) ) != 0 )
    QFile::setPermissions( mPath, owner );
  mDb = std::move( db );
  return true;
}

bool OrvAuthStorage::backup( QString *backuppath )
{
  const QFileInfo info( mPath );
  const QString stamp = QDateTime::currentDateTime().toString( QStringLiteral( "yyyyMMddhhmmss" ) );
  // The first free name: the backup is made only where nothing was.
  for ( int n = 0; n < 1000; ++n )
  {
    // For a database auth.db the names tried are auth_STAMP.db, then auth_STAMP_1.db,
    // auth_STAMP_2.db and so on up to 999, which keeps backups made within the same second apart.
    const QString name = n == 0 ? QStringLiteral( "%1_%2.db" ).arg( info.completeBaseName(), stamp )
                         : QStringLiteral( "%1_%2_%3.db" ).arg( info.completeBaseName(), stamp ).arg( n );
    const QString path = info.absoluteDir().filePath( name );
    bool taken = false;
    if ( mDb->backupTo( path, &taken ) )
    {
      if ( backuppath )
        *backuppath = path;
      return true;
    }
    // Only a name already in use is worth another try; any other failure would come back under the
    // next name as well.
    if ( !taken )
      return false;
  }
  return false;
}

bool OrvAuthStorage::eraseAll()
{
  OrvAuthTransaction txn( *mDb );
  // Once one step fails, the && chain skips the remaining deletes and the commit, so a partly
  // emptied database is never committed.
  bool ok = txn.isActive();
  for ( const QString &table : { PASS_TABLE, CONFIGS_TABLE, SETTINGS_TABLE, IDENTITIES_TABLE, SERVERS_TABLE, AUTHORITIES_TABLE, TRUST_TABLE } )
    ok = ok && mDb->exec( QStringLiteral( "DELETE FROM %1" ).arg( table ) );
  return ok && txn.commit();
}

bool OrvAuthStorage::storeSetting( const QString &key, const QString &value, bool sealed )
{
  // The setting name is the primary key, so an existing value is replaced together with its flag.
  // The flag decides whether sealedValues() picks the row up, so it has to match the form of the
  // value passed in.
  return mDb->exec( QStringLiteral( "INSERT OR REPLACE INTO auth_settings (setting, value, encrypted) VALUES (?, ?, ?)" ),
                    { key, value, sealed ? 1 : 0 } );
}

// When there is no such setting, value and sealed keep what the caller had in them. A sealed value
// is returned still sealed.
bool OrvAuthStorage::setting( const QString &key, QString &value, bool &sealed )
{
  OrvAuthDatabase::Statement stmt = mDb->prepare( QStringLiteral( "SELECT value, encrypted FROM auth_settings WHERE setting = ?" ), { key } );
  if ( !stmt.next() )
    return false;
  value = stmt.text( 0 );
  sealed = stmt.integer( 1 ) != 0;
  return true;
}

bool OrvAuthStorage::hasSetting( const QString &key )
{
  return mDb->value( QStringLiteral( "SELECT count(*) FROM auth_settings WHERE setting = ?" ), { key } ).toInt() > 0;
}

bool OrvAuthStorage::removeSetting( const QString &key )
{
  return mDb->exec( QStringLiteral( "DELETE FROM auth_settings WHERE setting = ?" ), { key } );
}

QList<OrvAuthMethodConfig> OrvAuthStorage::configs()
{
  QList<OrvAuthMethodConfig> configs;
  // The config column is left out, so listing needs no key. The order of the rows is not fixed,
  // unlike in configIds().
  OrvAuthDatabase::Statement stmt = mDb->prepare( QStringLiteral( "SELECT id, name, uri, type, version FROM auth_configs" ) );
  while ( stmt.next() )
  {
    OrvAuthMethodConfig config;
    readConfigHeader( stmt, config );
    configs << config;
  }
  return configs;
}

QStringList OrvAuthStorage::configIds()
{
  QStringList ids;
  OrvAuthDatabase::Statement stmt = mDb->prepare( QStringLiteral( "SELECT id FROM auth_configs ORDER BY id" ) );
  while ( stmt.next() )
    ids << stmt.text( 0 );
  return ids;
}

bool OrvAuthStorage::hasConfig( const QString &id )
{
  return mDb->value( QStringLiteral( "SELECT count(*) FROM auth_configs WHERE id = ?" ), { id } ).toInt() > 0;
}

bool OrvAuthStorage::insertConfig( const QString &id, const OrvAuthMethodConfig &config, const QString &sealedSettings )
{
  // A plain INSERT, not OR REPLACE as for settings: a taken id violates the primary key and makes
  // the call fail instead of overwriting the other configuration.
  return mDb->exec( QStringLiteral( "INSERT INTO auth_configs (id, name, uri, type, version, config) VALUES (?, ?, ?, ?, ?, ?)" ),
                    { id, config.name(), config.uri(), config.method(), config.version(), sealedSettings } );
}

bool OrvAuthStorage::updateConfig( const OrvAuthMethodConfig &config, const QString &sealedSettings )
{
  // The id only selects the row and is never changed. When no row has it, nothing is written,
  // which SQL does not treat as an error.
  return mDb->exec( QStringLiteral( "UPDATE auth_configs SET name = ?, uri = ?, type = ?, version = ?, config = ? WHERE id = ?" ),
                    { config.name(), config.uri(), config.method(), config.version(), sealedSettings, config.id() } );
}

bool OrvAuthStorage::config( const QString &id, OrvAuthMethodConfig &config, QString &sealedSettings )
{
  OrvAuthDatabase::Statement stmt = mDb->prepare( QStringLiteral( "SELECT id, name, uri, type, version, config FROM auth_configs WHERE id = ?" ), { id } );
  if ( !stmt.next() )
    return false;
  readConfigHeader( stmt, config );
  // Column 5 follows the five header columns read above.
  sealedSettings = stmt.text( 5 );
  return true;
}

bool OrvAuthStorage::removeConfig( const QString &id )
{
  return mDb->exec( QStringLiteral( "DELETE FROM auth_configs WHERE id = ?" ), { id } );
}

bool OrvAuthStorage::removeAllConfigs()
{
  return mDb->exec( QStringLiteral( "DELETE FROM auth_configs" ) );
}

// Collects the sealed values of three tables: the config text of each configuration, the key of
// each identity, and those settings flagged as encrypted. Each entry carries the names needed to
// write it back and the context built from its own key, so the caller can treat all three kinds
// alike.
QList<OrvAuthStorage::SealedValue> OrvAuthStorage::sealedValues()
{
  QList<SealedValue> values;
  OrvAuthDatabase::Statement s = mDb->prepare( QStringLiteral( "SELECT id, config FROM auth_configs" ) );
  while ( s.next() )
    values << SealedValue { CONFIGS_TABLE, QStringLiteral( "id" ), QStringLiteral( "config" ), s.text( 0 ), s.text( 1 ), configContext( s.text( 0 ) ) };
  OrvAuthDatabase::Statement i = mDb->prepare( QStringLiteral( "SELECT id, key FROM auth_identities" ) );
  while ( i.next() )
    values << SealedValue { IDENTITIES_TABLE, QStringLiteral( "id" ), QStringLiteral( "key" ), i.text( 0 ), i.text( 1 ), identityContext( i.text( 0 ) ) };
  OrvAuthDatabase::Statement t = mDb->prepare( QStringLiteral( "SELECT setting, value FROM auth_settings WHERE encrypted" ) );
  while ( t.next() )
    values << SealedValue { SETTINGS_TABLE, QStringLiteral( "setting" ), QStringLiteral( "value" ), t.text( 0 ), t.text( 1 ), settingContext( t.text( 0 ) ) };
  return values;
}

// Counts the same three sets that sealedValues() reads, so the two must be changed together. Two
// configurations, no identity and one encrypted setting give 2 + 0 + 1 = 3, hence true.
bool OrvAuthStorage::hasSealedValues()
{
  return mDb->value( QStringLiteral( "SELECT (SELECT count(*) FROM auth_configs) + (SELECT count(*) FROM auth_identities)"
                                     " + (SELECT count(*) FROM auth_settings WHERE encrypted)" ) ).toInt() > 0;
}

// Table and column names cannot be bound as SQL parameters, so they are put into the text; they
// must be the names set by sealedValues(), never outside input. For a configuration the statement
// becomes UPDATE auth_configs SET config = ? WHERE id = ?, with the value and the key bound.
bool OrvAuthStorage::replaceSealedValue( const SealedValue &sealed, const QString &value )
{
  return mDb->exec( QStringLiteral( "UPDATE %1 SET %2 = ? WHERE %3 = ?" ).arg( sealed.table, sealed.valueColumn, sealed.keyColumn ),
                    { value, sealed.key } );
}
