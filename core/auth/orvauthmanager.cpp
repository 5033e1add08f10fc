/*
 * Gives the application its stored settings, credentials, certificates and SSL exceptions, guarded
 * by one recursive mutex. ensureInit() opens the store on first use; if that fails, the manager
 * stays disabled. Work that seals or unseals a record goes through lockedWithKey(), which has the
 * master password asked for when no key is held. Where a write also touches the state in memory,
 * the database comes first and the memory follows on success. authDatabaseChanged is emitted with
 * the mutex held, so a directly connected slot must not wait for another thread that uses the
 * manager.
 */
#include "auth/orvauthmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSslConfiguration>
#include <QThread>
#include <QUuid>

#include "app/orvapplication.h"
#include "app/orvmessagelog.h"
#include "auth/orvauthcertificates.h"
#include "auth/orvauthcrypto.h"
#include "auth/orvauthdatabase.h"
#include "auth/orvauthmasterpassword.h"
#include "auth/orvauthsslservers.h"
#include "auth/orvauthstorage.h"
#include "auth/orvcredentials.h"

const QString OrvAuthManager::smAuthConfigTable = QStringLiteral( "auth_configs" );
const QString OrvAuthManager::smAuthServersTable = QStringLiteral( "auth_servers" );
const QString OrvAuthManager::smAuthManTag = QObject::tr( "Authentication Manager" );
const QString OrvAuthManager::smAuthCfgRegex = QStringLiteral( "authcfg=([a-z]|[A-Z]|[0-9]){7}" );

namespace
{
  const QString DEFAULT_TRUST_SETTING = QStringLiteral( "certdefaulttrust" );
  const QString EXTRA_CA_FILE_SETTING = QStringLiteral( "cafile" );
  const QString EXTRA_CA_ALLOW_INVALID_SETTING = QStringLiteral( "cafileallowinvalid" );

  //! Splits a connection string on blanks outside single quotes.
  QStringList splitConnectionItems( const QString &connInfo )
  {
    QStringList items;
    QString current;
    bool quoted = false;
    for ( int i = 0; i < connInfo.size(); ++i )
    {
      const QChar c = connInfo.at( i );
      // A backslash and the character after it are copied together, so an escaped quote does not
      // open or close a quoted part. A backslash at the very end is taken as an ordinary
      // character.
      if ( c == QLatin1Char( '\\' ) && i + 1 < connInfo.size() )
      {
        current += c;
        current += connInfo.at( ++i );
        continue;
      }
      if ( c == QLatin1Char( '\'' ) )
        quoted = !quoted;
      // Blanks in a row make no empty items, as current is empty from the second one on. For
      // example, user='a b'  port=5 gives two items, user='a b' and port=5, with the quotes kept.
      // After a quote that is never closed, the rest of the string is one item.
      if ( c.isSpace() && !quoted )
      {
        if ( !current.isEmpty() )
          items << current;
        current.clear();
        continue;
      }
      current += c;
    }
    if ( !current.isEmpty() )
      items << current;
    return items;
  }
}

OrvAuthManager::OrvAuthManager()
  : mAuthDbPath( QDir::cleanPath( OrvApplication::orvoAuthDbFilePath() ) )
{
  // The mutex is recursive because locked methods call one another: init() holds it while
  // registerCoreAuthMethods() takes it again. A plain mutex would deadlock there.
  QT_WARNING_PUSH
  QT_WARNING_DISABLE_DEPRECATED
  mMutex.reset( new QMutex( QMutex::Recursive ) );
  QT_WARNING_POP
}

OrvAuthManager::~OrvAuthManager() = default;

OrvAuthManager *OrvAuthManager::instance()
{
  // The initializer of a local static runs once even when several threads arrive together, so they
  // all get the same manager. Without a QCoreApplication it stays in the thread that asked first.
  static OrvAuthManager *sInstance = []
  {
    OrvAuthManager *manager = new OrvAuthManager();
    // The shared manager lives in the application's thread, like its other singletons.
    if ( QCoreApplication *app = QCoreApplication::instance() )
      manager->moveToThread( app->thread() );
    return manager;
  }();
  return sInstance;
}

void OrvAuthManager::disable( const QString &message )
{
  // With the flag set and the store gone, ensureInit() returns false from now on. init() has set
  // mInitDone before it comes here, so the opening is not tried again.
  mDisabled = true;
  mDisabledMessage = message;
  mStore.reset();
  warn( message, CRITICAL );
}

void OrvAuthManager::warn( const QString &message, MessageLevel level ) const
{
  emit messageOut( message, smAuthManTag, level );
}

bool OrvAuthManager::init( const QString &pluginPath )
{
  Q_UNUSED( pluginPath )
  QMutexLocker locker( mMutex.get() );
  if ( mInitDone )
    return !mDisabled;
  // Set before the work is done: the steps below run in this thread with the mutex held, and one
  // of them reaching ensureInit() would otherwise start init() over.
  mInitDone = true;
  std::unique_ptr<OrvAuthStorage> store( new OrvAuthStorage( mAuthDbPath ) );
  QString error;
  if ( !store->open( error ) )
  {
    disable( error );
    return false;
  }
  // The store has to be in place before updateConfigAuthMethods(), which reads through mStore and
  // would only clear the mapping without it.
  mStore = std::move( store );
  registerCoreAuthMethods();
  updateConfigAuthMethods();
  return true;
}

bool OrvAuthManager::ensureInit()
{
  QMutexLocker locker( mMutex.get() );
  if ( !mInitDone )
    init();
  // A disabled manager has no store. The second test also covers a nested call made while init()
  // is still opening it.
  return !mDisabled && mStore;
}

bool OrvAuthManager::isDisabled() const
{
  return mDisabled;
}

const QString OrvAuthManager::disabledMessage() const
{
  return mDisabled ? tr( "Authentication system is DISABLED:\n%1" ).arg( mDisabledMessage ) : QString();
}

QSqlDatabase OrvAuthManager::authDbConnection() const
{
  // The random part makes a new connection for each call; a fixed name would replace the
  // connection of an earlier caller. It is separate from the handle in mStore and stays registered
  // with Qt until QSqlDatabase::removeDatabase(). On a disabled manager it is returned unopened.
  const QString name = QStringLiteral( "authentication.configs:%1" ).arg( QUuid::createUuid().toString( QUuid::WithoutBraces ) );
  QSqlDatabase db = QSqlDatabase::addDatabase( QStringLiteral( "QSQLITE" ), name );
  db.setDatabaseName( mAuthDbPath );
  if ( !mDisabled )
    db.open();
  return db;
}

// master password

bool OrvAuthManager::setMasterPassword( bool verify )
{
  {
    // The inner block ends this lock before the provider is asked. As the mutex is recursive, a
    // lock that a caller in this thread already holds is not released by it.
    QMutexLocker locker( mMutex.get() );
    if ( !ensureInit() )
      return false;
    if ( masterPasswordIsSet() )
      return true;
  }
  // The provider is asked with the manager unlocked: it may wait for
  // another thread (a GUI, a Python provider) that uses the manager.
  // The installed provider is the only source: with none, nothing is read
  // from a terminal.
  OrvCredentials *credentials = OrvCredentials::instance();
  if ( !credentials )
  {
    warn( tr( "A master password is needed and no credentials provider is installed" ) );
    return false;
  }
  QString pass;
  // The provider is also told whether a verifier is stored, so it can tell a first password from a
  // repeated one. An empty answer counts as none.
  if ( !credentials->getMasterPassword( pass, masterPasswordHashInDb() ) || pass.isEmpty() )
  {
    warn( tr( "Master password was not given" ) );
    return false;
  }
  const bool ok = setMasterPassword( pass, verify );
  // Wiped after the attempt whatever its result, which is why ok is kept instead of returning the
  // call directly.
  OrvAuthCrypto::wipe( pass );
  return ok;
}

bool OrvAuthManager::setMasterPassword( const QString &pass, bool verify )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || pass.isEmpty() )
    return false;
  // With a verifier stored the password is checked whether asked to or
  // not; without one it becomes the database's either way.
  Q_UNUSED( verify );
  // Both Unlocked outcomes are a success, the first with a warning that the old format remains.
  // masterPasswordVerified is emitted when the password was accepted or refused; the last two
  // cases concern the database rather than the password and emit nothing.
  switch ( mMaster.unlock( *mStore, pass ) )
  {
    case OrvAuthMasterPassword::UnlockedNotRewritten:
      warn( tr( "The authentication database could not be rewritten with separately derived keys; it stays as it was" ), CRITICAL );
      [[fallthrough]];
    case OrvAuthMasterPassword::Unlocked:
      emit masterPasswordVerified( true );
      return true;
    case OrvAuthMasterPassword::Refused:
      warn( tr( "Master password is not valid" ) );
      emit masterPasswordVerified( false );
      return false;
    case OrvAuthMasterPassword::SealedWithoutVerifier:
      warn( tr( "The database holds encrypted records but no master password" ), CRITICAL );
      return false;
    case OrvAuthMasterPassword::Failed:
      warn( tr( "The master password could not be stored" ), CRITICAL );
      return false;
  }
  return false;
}

bool OrvAuthManager::verifyMasterPassword( const QString &compare )
{
  QMutexLocker locker( mMutex.get() );
  // With no verifier stored there is nothing to compare with: the result is false and no signal is
  // sent.
  if ( !ensureInit() || !masterPasswordHashInDb() )
    return false;
  // Without a password to compare, the held key is checked: it is the
  // database's while the stored verifier is the one it was unlocked with.
  const bool ok = compare.isNull() ? mMaster.heldKeyIsCurrent( *mStore ) : mMaster.matches( *mStore, compare );
  emit masterPasswordVerified( ok );
  return ok;
}

bool OrvAuthManager::masterPasswordIsSet() const
{
  QMutexLocker locker( mMutex.get() );
  return mMaster.isSet();
}

bool OrvAuthManager::masterPasswordHashInDb() const
{
  QMutexLocker locker( mMutex.get() );
  // Being const, this does not open the store: before the first ensureInit() it is false even if
  // the file holds a verifier. setMasterPassword() and verifyMasterPassword() call ensureInit()
  // first, so they get a real answer.
  return mStore && OrvAuthMasterPassword::isStored( *mStore );
}

bool OrvAuthManager::masterPasswordSame( const QString &pass ) const
{
  QMutexLocker locker( mMutex.get() );
  return mStore && mMaster.isHeldPassword( *mStore, pass );
}

void OrvAuthManager::clearMasterPassword()
{
  QMutexLocker locker( mMutex.get() );
  // The next work that needs the key finds none and has the password asked for again.
  mMaster.clear();
}

// Runs work under the mutex and reads its optional: a value ends the call, whether it means
// success or failure, and nullopt says that the key is missing. With T = bool, a returned false is
// still a value, so a plain failure prompts nobody. As work may run twice, it must change nothing
// before it returns nullopt.
template <typename T, typename Work>
T OrvAuthManager::lockedWithKey( Work work, const T &failed )
{
  // There is at most one prompt and two runs. The first nullopt leads to setMasterPassword(),
  // asked turns true, and a second nullopt returns failed. That can happen when another thread
  // clears the key between the prompt and the second run.
  for ( bool asked = false;; asked = true )
  {
    {
      QMutexLocker locker( mMutex.get() );
      const std::optional<T> result = work();
      if ( result )
        return *result;
    }
    // The key is needed and not held: the password is asked for with the
    // lock let go, once, and the work done again from the start, as what
    // it read may have changed meanwhile.
    if ( asked || !setMasterPassword( false ) )
      return failed;
  }
}

bool OrvAuthManager::resetMasterPassword( const QString &newpass, const QString &oldpass, bool keepbackup, QString *backuppath )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || newpass.isEmpty() )
    return false;
  // The old password is tested before the backup, so a mistyped one leaves no backup file behind.
  // The rewrite starts only after a requested backup has succeeded.
  if ( !mMaster.matches( *mStore, oldpass ) )
  {
    warn( tr( "Master password reset: the current password is not valid" ) );
    return false;
  }
  if ( keepbackup && !mStore->backup( backuppath ) )
  {
    warn( tr( "Master password reset: the database could not be backed up" ), CRITICAL );
    return false;
  }
  QString error;
  if ( !mMaster.reset( *mStore, newpass, oldpass, error ) )
  {
    warn( error, CRITICAL );
    return false;
  }
  // Methods may still hold settings read before the reset; dropping them makes the next use read
  // the rewritten records.
  clearAllCachedConfigs();
  emit authDatabaseChanged();
  return true;
}

bool OrvAuthManager::backupAuthenticationDatabase( QString *backuppath )
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() && mStore->backup( backuppath );
}

bool OrvAuthManager::eraseAuthenticationDatabase( bool backup, QString *backuppath )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() )
    return false;
  // A backup that was asked for and fails stops the erasure, so the records do not go without
  // their copy.
  if ( backup && !mStore->backup( backuppath ) )
    return false;
  if ( !mStore->eraseAll() )
    return false;
  // From here on the database is empty, and the held key, the cached configurations and the
  // certificate caches would describe records that are gone. Resetting the two erase flags lets a
  // later schedule send its request again.
  mMaster.clear();
  clearAllCachedConfigs();
  mMethods.clearConfigs();
  mIgnoredSslErrors.clear();
  mCertificates.clearCaches();
  mScheduledDbErase = false;
  mScheduledDbEraseRequestEmitted = false;
  emit authDatabaseChanged();
  return true;
}

void OrvAuthManager::setScheduledAuthDbErase( bool scheduleErase )
{
  mScheduledDbErase = scheduleErase;
  if ( !scheduleErase )
  {
    mScheduledDbEraseRequestEmitted = false;
    return;
  }
  // One request goes out for each schedule: the calls true, true emit once, and true, false, true
  // emit twice, since false resets the flag.
  if ( !mScheduledDbEraseRequestEmitted )
  {
    mScheduledDbEraseRequestEmitted = true;
    emit authDatabaseEraseRequested();
  }
}

// settings

bool OrvAuthManager::storeAuthSetting( const QString &key, const QVariant &value, bool encrypt )
{
  // The return type is spelled out because the returns differ: false and true are bools and
  // nullopt is not, and both must become a std::optional<bool>.
  return lockedWithKey<bool>( [&]() -> std::optional<bool>
  {
    if ( key.isEmpty() || !ensureInit() )
      return false;
    QString stored = value.toString();
    if ( encrypt )
    {
      // Nothing has been written yet, so the second run after the prompt starts from an unchanged
      // setting.
      if ( !mMaster.isSet() )
        return std::nullopt;
      // The setting's key goes into the context, so the sealed text can be opened under this key
      // alone. An empty result means that sealing failed, and nothing is stored then.
      stored = mMaster.seal( OrvAuthStorage::settingContext( key ), stored.toUtf8() );
      if ( stored.isEmpty() )
        return false;
    }
    // The encrypt flag is stored along with the text. getAuthSetting() gets it back as sealed and
    // decides by it whether the master password is needed.
    if ( !mStore->storeSetting( key, stored, encrypt ) )
      return false;
    emit authDatabaseChanged();
    return true;
  }, false );
}

QVariant OrvAuthManager::getAuthSetting( const QString &key, const QVariant &defaultValue, bool decrypt )
{
  return lockedWithKey<QVariant>( [&]() -> std::optional<QVariant>
  {
    // The default is returned for an empty key, a failed start, an absent setting and a failed
    // decryption alike, and of these the setting that cannot be decrypted is the one reported
    // here. A caller cannot tell them from a stored value that equals the default.
    if ( key.isEmpty() || !ensureInit() )
      return defaultValue;
    QString value;
    bool sealed = false;
    if ( !mStore->setting( key, value, sealed ) )
      return defaultValue;
    // With decrypt false a sealed value is handed out still sealed, and no password is asked for.
    if ( !sealed || !decrypt )
      return value;
    if ( !mMaster.isSet() )
      return std::nullopt;
    QString result;
    if ( !mMaster.unsealText( OrvAuthStorage::settingContext( key ), value, result ) )
    {
      warn( tr( "The setting %1 cannot be decrypted" ).arg( key ), CRITICAL );
      return defaultValue;
    }
    return result;
  }, defaultValue );
}

bool OrvAuthManager::existsAuthSetting( const QString &key )
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() && mStore->hasSetting( key );
}

bool OrvAuthManager::removeAuthSetting( const QString &key )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || !mStore->removeSetting( key ) )
    return false;
  emit authDatabaseChanged();
  return true;
}

// methods and configurations

bool OrvAuthManager::registerCoreAuthMethods()
{
  QMutexLocker locker( mMutex.get() );
  return mMethods.registerCoreMethods( this );
}

QStringList OrvAuthManager::authMethodsKeys( const QString &dataprovider )
{
  QMutexLocker locker( mMutex.get() );
  ensureInit();
  return mMethods.keys( dataprovider );
}

OrvAuthMethod *OrvAuthManager::authMethod( const QString &authMethodKey )
{
  QMutexLocker locker( mMutex.get() );
  ensureInit();
  return mMethods.method( authMethodKey );
}

QWidget *OrvAuthManager::authMethodEditWidget( const QString &authMethodKey, QWidget *parent )
{
  Q_UNUSED( authMethodKey )
  Q_UNUSED( parent )
  // The core methods have no editing widgets: they are configured through
  // their settings.
  return nullptr;
}

OrvAuthMethod::Expansions OrvAuthManager::supportedAuthMethodExpansions( const QString &authMethodKey )
{
  OrvAuthMethod *method = authMethod( authMethodKey );
  return method ? method->supportedExpansions() : OrvAuthMethod::Expansions();
}

OrvAuthMethodConfigsMap OrvAuthManager::availableAuthMethodConfigs( const QString &dataprovider )
{
  QMutexLocker locker( mMutex.get() );
  OrvAuthMethodConfigsMap configs;
  if ( !ensureInit() )
    return configs;
  // An empty dataprovider lets all configurations through; otherwise a configuration stays if its
  // method is among the provider's. The mutex is held over both lists, so they belong to the same
  // state.
  const QStringList providerMethods = authMethodsKeys( dataprovider );
  for ( const OrvAuthMethodConfig &config : mStore->configs() )
    if ( dataprovider.isEmpty() || providerMethods.contains( config.method() ) )
      configs.insert( config.id(), config );
  return configs;
}

void OrvAuthManager::updateConfigAuthMethods()
{
  QMutexLocker locker( mMutex.get() );
  // Without a store the mapping from configuration to method is emptied rather than left from an
  // earlier load.
  if ( mStore )
    mMethods.loadConfigMethods( mStore->db() );
  else
    mMethods.clearConfigs();
}

QStringList OrvAuthManager::configIds() const
{
  QMutexLocker locker( mMutex.get() );
  // Like the other const getters, this does not start the initialization: it is empty until
  // another call has opened the store.
  return mStore ? mStore->configIds() : QStringList();
}

bool OrvAuthManager::configIdUnique( const QString &id ) const
{
  QMutexLocker locker( mMutex.get() );
  // False means taken, but also an empty id or no store. Callers that negate this to ask whether a
  // record exists, such as removeAuthenticationConfig(), call ensureInit() first to rule out the
  // missing store.
  return !id.isEmpty() && mStore && !mStore->hasConfig( id );
}

bool OrvAuthManager::hasConfigId( const QString &txt ) const
{
  static const QRegularExpression rx( QStringLiteral( "^(authcfg=)?[a-zA-Z0-9]{7}$" ) );
  if ( !rx.match( txt ).hasMatch() )
    return false;
  // right( 7 ) drops the optional prefix: authcfg=abc1234 and abc1234 both look up abc1234.
  return !configIdUnique( txt.right( 7 ) );
}

const QString OrvAuthManager::uniqueConfigId() const
{
  static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for ( ;; )
  {
    const QByteArray random = OrvAuthCrypto::randomBytes( 7 );
    QString id;
    // Each byte picks one of 62 characters; sizeof( chars ) is 63 because it counts the closing
    // null. A byte of 200 gives 200 % 62 = 14, the letter o. The cast makes the result the same
    // whether char is signed or not.
    for ( char c : random )
      id += QLatin1Char( chars[static_cast<unsigned char>( c ) % ( sizeof( chars ) - 1 )] );
    // The loop goes round again when the generator returned too few bytes or the id is taken.
    // Without a store, uniqueness cannot be tested and the first complete id is used.
    if ( id.size() == 7 && ( !mStore || configIdUnique( id ) ) )
      return id;
  }
}

OrvAuthMethod *OrvAuthManager::configAuthMethod( const QString &authcfg )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() )
    return nullptr;
  return mMethods.configMethod( authcfg );
}

QString OrvAuthManager::configAuthMethodKey( const QString &authcfg ) const
{
  QMutexLocker locker( mMutex.get() );
  return mMethods.configMethodKey( authcfg );
}

bool OrvAuthManager::storeAuthenticationConfig( OrvAuthMethodConfig &mconfig )
{
  return lockedWithKey<bool>( [&]() -> std::optional<bool>
  {
    if ( !ensureInit() )
      return false;
    // The checks that need no key come first, so an unusable configuration is turned down without
    // a password prompt.
    if ( !mconfig.isValid() || !mMethods.contains( mconfig.method() ) )
    {
      warn( tr( "Store config FAILED: the configuration names no known method" ) );
      return false;
    }
    // This method only inserts: an id in use is refused, and changes go through
    // updateAuthenticationConfig(). The id is settled before the sealing because it is part of the
    // context. If the prompt causes a second run, an empty id is drawn anew.
    QString id = mconfig.id();
    if ( id.isEmpty() )
      id = uniqueConfigId();
    else if ( !QRegularExpression( QStringLiteral( "^[a-zA-Z0-9]{7}$" ) ).match( id ).hasMatch() || !configIdUnique( id ) )
    {
      warn( tr( "Store config FAILED: the id %1 is not free or not seven letters and digits" ).arg( id ) );
      return false;
    }
    if ( !mMaster.isSet() )
      return std::nullopt;
    const QString sealed = mMaster.seal( OrvAuthStorage::configContext( id ), mconfig.configString().toUtf8() );
    if ( sealed.isEmpty() )
    {
      warn( tr( "Store config FAILED: the settings could not be sealed" ), CRITICAL );
      return false;
    }
    if ( !mStore->insertConfig( id, mconfig, sealed ) )
    {
      const QString why = tr( "Store config FAILED: the database %1 refused the record: %2" ).arg( mAuthDbPath, mStore->db().error() );
      warn( why, CRITICAL );
      OrvMessageLog::logMessage( why, smAuthManTag, OrvMessageLog::CRITICAL );
      return false;
    }
    // The caller's object gets its id only after the insert, so following a failure an empty id is
    // still empty and the call can be repeated.
    mconfig.setId( id );
    mMethods.setConfigMethod( id, mconfig.method() );
    emit authDatabaseChanged();
    return true;
  }, false );
}

bool OrvAuthManager::updateAuthenticationConfig( const OrvAuthMethodConfig &config )
{
  return lockedWithKey<bool>( [&]() -> std::optional<bool>
  {
    if ( !ensureInit() )
      return false;
    // configIdUnique() is true for an id that has no record, so updating an unknown configuration
    // ends here.
    if ( !config.isValid( true ) || !mMethods.contains( config.method() ) || configIdUnique( config.id() ) )
    {
      warn( tr( "Update of config FAILED: no such configuration, or it names no known method" ) );
      return false;
    }
    if ( !mMaster.isSet() )
      return std::nullopt;
    const QString sealed = mMaster.seal( OrvAuthStorage::configContext( config.id() ), config.configString().toUtf8() );
    if ( sealed.isEmpty()
         || !mStore->updateConfig( config, sealed ) )
      return false;
    // The configuration may name another method than before, so the mapping is renewed. The cached
    // copy still has the old settings and is dropped, to be read again on next use.
    mMethods.setConfigMethod( config.id(), config.method() );
    clearCachedConfig( config.id() );
    emit authDatabaseChanged();
    return true;
  }, false );
}

bool OrvAuthManager::loadAuthenticationConfig( const QString &authcfg, OrvAuthMethodConfig &mconfig, bool full )
{
  return lockedWithKey<bool>( [&]() -> std::optional<bool>
  {
    if ( !ensureInit() )
      return false;
    // The record is read into a local object and copied to mconfig once decryption has succeeded;
    // on failure the caller's object stays as it was.
    OrvAuthMethodConfig stored;
    QString sealed;
    if ( !mStore->config( authcfg, stored, sealed ) )
    {
      warn( tr( "Authentication configuration %1 not found" ).arg( authcfg ) );
      return false;
    }
    QString configString;
    // With full false no key is needed, and mconfig gets what the store keeps unsealed, without
    // the settings.
    if ( full )
    {
      if ( !mMaster.isSet() )
        return std::nullopt;
      // The context must be the one used for sealing, which storeAuthenticationConfig() and
      // updateAuthenticationConfig() build from the same id.
      if ( !mMaster.unsealText( OrvAuthStorage::configContext( authcfg ), sealed, configString ) )
      {
        warn( tr( "Authentication configuration %1 cannot be decrypted" ).arg( authcfg ), CRITICAL );
        return false;
      }
    }
    mconfig = stored;
    if ( full )
    {
      // The settings have to be in mconfig before its method gets to work on it in
      // updateMethodConfig(). The decrypted string is no longer needed once it is loaded.
      mconfig.loadConfigString( configString );
      OrvAuthCrypto::wipe( configString );
      if ( OrvAuthMethod *method = mMethods.method( mconfig.method() ) )
        method->updateMethodConfig( mconfig );
    }
    return true;
  }, false );
}

bool OrvAuthManager::removeAuthenticationConfig( const QString &authcfg )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || configIdUnique( authcfg ) )
    return false;
  if ( !mStore->removeConfig( authcfg ) )
    return false;
  // Done after the database, so that a record which could not be removed keeps its method and its
  // cached settings.
  clearCachedConfig( authcfg );
  mMethods.removeConfig( authcfg );
  emit authDatabaseChanged();
  return true;
}

bool OrvAuthManager::removeAllAuthenticationConfigs()
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || !mStore->removeAllConfigs() )
    return false;
  clearAllCachedConfigs();
  mMethods.clearConfigs();
  emit authDatabaseChanged();
  return true;
}

bool OrvAuthManager::updateNetworkRequest( QNetworkRequest &request, const QString &authcfg, const QString &dataprovider )
{
  // configAuthMethod() has given up its lock by the time it returns. The method can therefore load
  // the configuration through this manager, password prompt included, without this call blocking
  // other threads.
  OrvAuthMethod *method = configAuthMethod( authcfg );
  if ( !method )
  {
    warn( tr( "No authentication method for configuration %1" ).arg( authcfg ), CRITICAL );
    return false;
  }
  // A method that does not announce this kind of expansion is not called, and the request stays
  // unchanged.
  if ( !( method->supportedExpansions() & OrvAuthMethod::NetworkRequest ) )
    return false;
  return method->updateNetworkRequest( request, authcfg, dataprovider );
}

bool OrvAuthManager::updateNetworkReply( QNetworkReply *reply, const QString &authcfg, const QString &dataprovider )
{
  OrvAuthMethod *method = configAuthMethod( authcfg );
  if ( !method || !reply )
    return false;
  if ( !( method->supportedExpansions() & OrvAuthMethod::NetworkReply ) )
    return false;
  return method->updateNetworkReply( reply, authcfg, dataprovider );
}

bool OrvAuthManager::updateDataSourceUriItems( QStringList &connectionItems, const QString &authcfg, const QString &dataprovider )
{
  OrvAuthMethod *method = configAuthMethod( authcfg );
  if ( !method )
  {
    warn( tr( "No authentication method for configuration %1" ).arg( authcfg ), CRITICAL );
    return false;
  }
  // Either flag is enough: the method may know this kind of source or sources in general.
  if ( !( method->supportedExpansions() & ( OrvAuthMethod::DataSourceURI | OrvAuthMethod::GenericDataSourceURI ) ) )
    return false;
  return method->updateDataSourceUriItems( connectionItems, authcfg, dataprovider );
}

bool OrvAuthManager::expandConnectionString( QString &connInfo, const QString &dataprovider )
{
  static const QRegularExpression rx( QStringLiteral( "^authcfg=(['\"]?)([a-zA-Z0-9]{7})\\1$" ) );
  QStringList items = splitConnectionItems( connInfo );
  QString authcfg;
  // Going backwards, removeAt() does not shift the items still to be visited. All references are
  // taken out, and the last one assigned is the first in the string: with authcfg=aaaaaaa
  // authcfg=bbbbbbb, the configuration aaaaaaa is used.
  for ( int i = items.size() - 1; i >= 0; --i )
  {
    const QRegularExpressionMatch m = rx.match( items.at( i ) );
    if ( m.hasMatch() )
    {
      authcfg = m.captured( 2 );
      items.removeAt( i );
    }
  }
  // A string without a reference needs no expansion and succeeds as it is. One that contains
  // authcfg= in a form the pattern does not accept, such as an id of six characters, fails instead
  // of being passed on unexpanded.
  if ( authcfg.isEmpty() )
    return !connInfo.contains( QLatin1String( "authcfg=" ) );
  if ( !updateDataSourceUriItems( items, authcfg, dataprovider ) )
    return false;
  // connInfo is written only after the expansion succeeded. Runs of blanks between items become
  // single spaces; blanks inside quotes are kept.
  connInfo = items.join( QLatin1Char( ' ' ) );
  return true;
}

void OrvAuthManager::clearAllCachedConfigs()
{
  QMutexLocker locker( mMutex.get() );
  mMethods.clearAllCachedConfigs();
}

void OrvAuthManager::clearCachedConfig( const QString &authcfg )
{
  QMutexLocker locker( mMutex.get() );
  mMethods.clearCachedConfig( authcfg );
}

// certificate identities

bool OrvAuthManager::storeCertIdentity( const QSslCertificate &cert, const QSslKey &key )
{
  return lockedWithKey<bool>( [&]() -> std::optional<bool>
  {
    // A public key is refused, since an identity needs the private one. These tests come before
    // the key is asked for, so bad input causes no prompt.
    if ( cert.isNull() || key.isNull() || key.type() != QSsl::PrivateKey || !ensureInit() )
      return false;
    if ( !mMaster.isSet() )
      return std::nullopt;
    // The certificate's digest is both the record's id and the context of its sealed key, which
    // ties the key to this certificate.
    const QString id = OrvAuthCertUtils::shaHexForCert( cert );
    QByteArray keyPem = key.toPem();
    const QString sealed = mMaster.seal( OrvAuthStorage::identityContext( id ), keyPem );
    // Wiped before the result is tested, so the plain key is cleared on the failure path as well.
    OrvAuthCrypto::wipe( keyPem );
    if ( sealed.isEmpty() || !OrvAuthCertificates::storeIdentity( mStore->db(), id, sealed, cert ) )
      return false;
    emit authDatabaseChanged();
    return true;
  }, false );
}

const QSslCertificate OrvAuthManager::getCertIdentity( const QString &id )
{
  QMutexLocker locker( mMutex.get() );
  if ( id.isEmpty() || !ensureInit() )
    return QSslCertificate();
  return OrvAuthCertificates::identity( mStore->db(), id );
}

const QPair<QSslCertificate, QSslKey> OrvAuthManager::getCertIdentityBundle( const QString &id )
{
  using Bundle = QPair<QSslCertificate, QSslKey>;
  return lockedWithKey<Bundle>( [&]() -> std::optional<Bundle>
  {
    Bundle bundle;
    QString sealed;
    // The certificate is read along with the sealed key and needs no decryption, so an unknown id
    // ends here without a password prompt.
    if ( id.isEmpty() || !ensureInit() || !OrvAuthCertificates::sealedIdentity( mStore->db(), id, sealed, bundle.first ) )
      return Bundle();
    if ( !mMaster.isSet() )
      return std::nullopt;
    QByteArray keyPem;
    if ( !mMaster.unseal( OrvAuthStorage::identityContext( id ), sealed, keyPem ) )
    {
      warn( tr( "The key of identity %1 cannot be decrypted" ).arg( id ), CRITICAL );
      return Bundle();
    }
    bundle.second = OrvAuthCertUtils::keyFromPem( keyPem );
    OrvAuthCrypto::wipe( keyPem );
    return bundle;
  }, Bundle() );
}

const QStringList OrvAuthManager::getCertIdentityBundleToPem( const QString &id )
{
  const QPair<QSslCertificate, QSslKey> bundle = getCertIdentityBundle( id );
  // It is both or nothing: the list is empty or holds the certificate at 0 and its key at 1.
  // toPem() is called without a pass phrase, so the second string is the private key in plain
  // text.
  if ( bundle.first.isNull() || bundle.second.isNull() )
    return QStringList();
  return QStringList() << QString::fromLatin1( bundle.first.toPem() ) << QString::fromLatin1( bundle.second.toPem() );
}

const QList<QSslCertificate> OrvAuthManager::getCertIdentities()
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() ? OrvAuthCertificates::identities( mStore->db() ) : QList<QSslCertificate>();
}

QStringList OrvAuthManager::getCertIdentityIds() const
{
  QMutexLocker locker( mMutex.get() );
  return mStore ? OrvAuthCertificates::identityIds( mStore->db() ) : QStringList();
}

bool OrvAuthManager::existsCertIdentity( const QString &id )
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() && OrvAuthCertificates::existsIdentity( mStore->db(), id );
}

bool OrvAuthManager::removeCertIdentity( const QString &id )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || !OrvAuthCertificates::removeIdentity( mStore->db(), id ) )
    return false;
  // Any cached configuration may have used the identity, and nothing here tells which, so all are
  // dropped.
  clearAllCachedConfigs();
  emit authDatabaseChanged();
  return true;
}

// SSL server configurations

bool OrvAuthManager::storeSslCertCustomConfig( const OrvAuthConfigSslServer &config )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || !OrvAuthSslServers( mStore->db() ).store( config ) )
    return false;
  // The cached entry is replaced, or removed when the configuration lists no errors, so the change
  // applies without a full rebuild.
  mIgnoredSslErrors.updateFromConfig( config );
  emit authDatabaseChanged();
  return true;
}

const OrvAuthConfigSslServer OrvAuthManager::getSslCertCustomConfig( const QString &id, const QString &hostport )
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() ? OrvAuthSslServers( mStore->db() ).get( id, hostport ) : OrvAuthConfigSslServer();
}

const OrvAuthConfigSslServer OrvAuthManager::getSslCertCustomConfigByHost( const QString &hostport )
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() ? OrvAuthSslServers( mStore->db() ).getByHost( hostport ) : OrvAuthConfigSslServer();
}

const QList<OrvAuthConfigSslServer> OrvAuthManager::getSslCertCustomConfigs()
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() ? OrvAuthSslServers( mStore->db() ).all() : QList<OrvAuthConfigSslServer>();
}

bool OrvAuthManager::existsSslCertCustomConfig( const QString &id, const QString &hostport )
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() && OrvAuthSslServers( mStore->db() ).exists( id, hostport );
}

bool OrvAuthManager::removeSslCertCustomConfig( const QString &id, const QString &hostport )
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() || !OrvAuthSslServers( mStore->db() ).remove( id, hostport ) )
    return false;
  // The cache is looked up by exact text, so the key is put together again as digest:host:port:
  // with the blanks trimmed, " host:443 " gives the id followed by :host:443.
  mIgnoredSslErrors.remove( id + QLatin1Char( ':' ) + hostport.trimmed() );
  emit authDatabaseChanged();
  return true;
}

// ignored SSL errors

void OrvAuthManager::dumpIgnoredSslErrorsCache_()
{
  QMutexLocker locker( mMutex.get() );
  const QStringList lines = mIgnoredSslErrors.describe();
  if ( lines.isEmpty() )
    warn( tr( "Ignored SSL errors cache EMPTY" ), INFO );
  for ( const QString &line : lines )
    warn( tr( "Ignored SSL errors of %1" ).arg( line ), INFO );
}

bool OrvAuthManager::updateIgnoredSslErrorsCacheFromConfig( const OrvAuthConfigSslServer &config )
{
  QMutexLocker locker( mMutex.get() );
  return mIgnoredSslErrors.updateFromConfig( config );
}

bool OrvAuthManager::updateIgnoredSslErrorsCache( const QString &shahostport, const QList<QSslError> &errors )
{
  QMutexLocker locker( mMutex.get() );
  if ( mIgnoredSslErrors.update( shahostport, errors ) )
    return true;
  warn( tr( "Ignored SSL errors cache: the key is not <digest>:<host>:<port>" ) );
  return false;
}

bool OrvAuthManager::rebuildIgnoredSslErrorCache()
{
  QMutexLocker locker( mMutex.get() );
  // Starting from nothing also drops entries that updateIgnoredSslErrorsCache() added and that no
  // stored configuration repeats.
  mIgnoredSslErrors.clear();
  for ( const OrvAuthConfigSslServer &config : getSslCertCustomConfigs() )
    mIgnoredSslErrors.updateFromConfig( config );
  return true;
}

QList<QSslError> OrvAuthManager::ignorableSslErrors( const QString &hostport, const QSslCertificate &peerCert, const QList<QSslError> &errors )
{
  QMutexLocker locker( mMutex.get() );
  return mIgnoredSslErrors.ignorable( hostport, peerCert, errors );
}

// authorities and trust

bool OrvAuthManager::storeCertAuthorities( const QList<QSslCertificate> &certs )
{
  // An empty list counts as a failure. The call stands left of && so that the certificates after a
  // failed one are still stored: true, false, true gives false, with two stored.
  bool ok = !certs.isEmpty();
  for ( const QSslCertificate &cert : certs )
    ok = storeCertAuthority( cert ) && ok;
  return ok;
}

bool OrvAuthManager::storeCertAuthority( const QSslCertificate &cert )
{
  QMutexLocker locker( mMutex.get() );
  // This writes to the database alone. Once the cache of authorities is filled,
  // getTrustedCaCerts() sees the change after rebuildCaCertsCache().
  if ( cert.isNull() || !ensureInit() || !OrvAuthCertificates::storeAuthority( mStore->db(), cert ) )
    return false;
  emit authDatabaseChanged();
  return true;
}

const QSslCertificate OrvAuthManager::getCertAuthority( const QString &id )
{
  QMutexLocker locker( mMutex.get() );
  if ( id.isEmpty() || !ensureInit() )
    return QSslCertificate();
  return OrvAuthCertificates::authority( mStore->db(), id );
}

bool OrvAuthManager::existsCertAuthority( const QSslCertificate &cert )
{
  QMutexLocker locker( mMutex.get() );
  return !cert.isNull() && ensureInit() && OrvAuthCertificates::existsAuthority( mStore->db(), cert );
}

bool OrvAuthManager::removeCertAuthority( const QSslCertificate &cert )
{
  QMutexLocker locker( mMutex.get() );
  if ( cert.isNull() || !ensureInit() || !OrvAuthCertificates::removeAuthority( mStore->db(), cert ) )
    return false;
  emit authDatabaseChanged();
  return true;
}

const QList<QSslCertificate> OrvAuthManager::getSystemRootCAs()
{
  return QSslConfiguration::systemCaCertificates();
}

const QList<QSslCertificate> OrvAuthManager::getExtraFileCAs()
{
  const QString path = getAuthSetting( EXTRA_CA_FILE_SETTING ).toString();
  if ( path.isEmpty() )
    return QList<QSslCertificate>();
  const bool allowInvalid = getAuthSetting( EXTRA_CA_ALLOW_INVALID_SETTING, false ).toBool();
  QList<QSslCertificate> certs;
  for ( const QSslCertificate &cert : OrvAuthCertUtils::certsFromFile( path ) )
  {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Both ends of the validity period count as valid. A certificate that expired a second ago is
    // left out unless the setting admits invalid ones.
    if ( allowInvalid || ( cert.effectiveDate() <= now && now <= cert.expiryDate() ) )
      certs << cert;
  }
  return certs;
}

const QList<QSslCertificate> OrvAuthManager::getDatabaseCAs()
{
  QMutexLocker locker( mMutex.get() );
  return ensureInit() ? OrvAuthCertificates::authorities( mStore->db() ) : QList<QSslCertificate>();
}

const QMap<QString, QSslCertificate> OrvAuthManager::getMappedDatabaseCAs()
{
  return OrvAuthCertUtils::mapDigestToCerts( getDatabaseCAs() );
}

bool OrvAuthManager::rebuildCaCertsCache()
{
  QMutexLocker locker( mMutex.get() );
  // All three sources are collected with the mutex held, so other threads using the manager see
  // the old cache or the new one, not a mixture.
  mCertificates.rebuildCaCache( getSystemRootCAs(), getExtraFileCAs(), getDatabaseCAs() );
  return true;
}

bool OrvAuthManager::storeCertTrustPolicy( const QSslCertificate &cert, OrvAuthCertUtils::CertTrustPolicy policy )
{
  QMutexLocker locker( mMutex.get() );
  if ( cert.isNull() || !ensureInit() || !OrvAuthCertificates::storeTrustPolicy( mStore->db(), cert, policy ) )
    return false;
  // Rebuilt before the signal, so a slot that reads getCertTrustCache() finds the new policy.
  rebuildCertTrustCache();
  emit authDatabaseChanged();
  return true;
}

OrvAuthCertUtils::CertTrustPolicy OrvAuthManager::getCertTrustPolicy( const QSslCertificate &cert )
{
  QMutexLocker locker( mMutex.get() );
  // NoPolicy is the answer when nothing can be looked up, and getCertificateTrustPolicy() passes
  // it on unchanged instead of putting the default in its place.
  if ( cert.isNull() || !ensureInit() )
    return OrvAuthCertUtils::NoPolicy;
  return OrvAuthCertificates::trustPolicy( mStore->db(), cert );
}

bool OrvAuthManager::removeCertTrustPolicies( const QList<QSslCertificate> &certs )
{
  // As in storeCertAuthorities(), an empty list is a failure, and one certificate that fails does
  // not keep the rest from being handled.
  bool ok = !certs.isEmpty();
  for ( const QSslCertificate &cert : certs )
    ok = removeCertTrustPolicy( cert ) && ok;
  return ok;
}

bool OrvAuthManager::removeCertTrustPolicy( const QSslCertificate &cert )
{
  QMutexLocker locker( mMutex.get() );
  if ( cert.isNull() || !ensureInit() || !OrvAuthCertificates::removeTrustPolicy( mStore->db(), cert ) )
    return false;
  rebuildCertTrustCache();
  emit authDatabaseChanged();
  return true;
}

OrvAuthCertUtils::CertTrustPolicy OrvAuthManager::getCertificateTrustPolicy( const QSslCertificate &cert )
{
  // What applies to the certificate: its own policy, else the default.
  const OrvAuthCertUtils::CertTrustPolicy policy = getCertTrustPolicy( cert );
  if ( policy == OrvAuthCertUtils::DefaultTrust )
    return defaultCertTrustPolicy();
  return policy;
}

bool OrvAuthManager::setDefaultCertTrustPolicy( OrvAuthCertUtils::CertTrustPolicy policy )
{
  // The default cannot refer to itself, so DefaultTrust is expressed by having no setting. If the
  // removal returns false, the absence of the setting still counts as success.
  if ( policy == OrvAuthCertUtils::DefaultTrust )
    return removeAuthSetting( DEFAULT_TRUST_SETTING ) || !existsAuthSetting( DEFAULT_TRUST_SETTING );
  return storeAuthSetting( DEFAULT_TRUST_SETTING, static_cast<int>( policy ) );
}

OrvAuthCertUtils::CertTrustPolicy OrvAuthManager::defaultCertTrustPolicy()
{
  const int policy = getAuthSetting( DEFAULT_TRUST_SETTING, static_cast<int>( OrvAuthCertUtils::Trusted ) ).toInt();
  // The result is one of two values: a missing setting, or a stored number other than Untrusted,
  // reads as Trusted.
  return policy == OrvAuthCertUtils::Untrusted ? OrvAuthCertUtils::Untrusted : OrvAuthCertUtils::Trusted;
}

const QMap<OrvAuthCertUtils::CertTrustPolicy, QStringList> OrvAuthManager::getCertTrustCache() const
{
  QMutexLocker locker( mMutex.get() );
  return mCertificates.trustCache();
}

bool OrvAuthManager::rebuildCertTrustCache()
{
  QMutexLocker locker( mMutex.get() );
  const bool ok = ensureInit();
  // Without a database the cache is given null in place of a database to read, and the method
  // returns false.
  mCertificates.rebuildTrustCache( ok ? &mStore->db() : nullptr );
  return ok;
}

const QList<QSslCertificate> OrvAuthManager::getTrustedCaCerts( bool includeinvalid )
{
  QMutexLocker locker( mMutex.get() );
  // The authorities are collected only when their cache is empty, while the trust policies are
  // read again on each call. A changed policy therefore shows at once, and a changed list of
  // authorities after rebuildCaCertsCache().
  if ( mCertificates.caCacheIsEmpty() )
    rebuildCaCertsCache();
  rebuildCertTrustCache();
  return mCertificates.trustedCaCerts( defaultCertTrustPolicy(), includeinvalid );
}

const QList<QSslCertificate> OrvAuthManager::getUntrustedCaCerts( QList<QSslCertificate> trustedCAs )
{
  QMutexLocker locker( mMutex.get() );
  // An empty argument stands for the cached trusted list, which is built first if it is empty too.
  // The parameter is taken by value so that it can be filled here.
  if ( trustedCAs.isEmpty() )
  {
    if ( mCertificates.trustedCache().isEmpty() )
      rebuildTrustedCaCertsCache();
    trustedCAs = mCertificates.trustedCache();
  }
  return mCertificates.untrustedCaCerts( trustedCAs );
}

bool OrvAuthManager::rebuildTrustedCaCertsCache()
{
  QMutexLocker locker( mMutex.get() );
  // getTrustedCaCerts() works the list out but does not keep it; it is stored here for
  // getTrustedCaCertsCache() and initSslCaches().
  mCertificates.setTrustedCache( getTrustedCaCerts() );
  return true;
}

const QList<QSslCertificate> OrvAuthManager::getTrustedCaCertsCache() const
{
  QMutexLocker locker( mMutex.get() );
  return mCertificates.trustedCache();
}

const QByteArray OrvAuthManager::getTrustedCaCertsPemText()
{
  QByteArray pem;
  // The list is worked out afresh here, not taken from the trusted cache, and the certificates
  // follow one another in one text.
  for ( const QSslCertificate &cert : getTrustedCaCerts() )
    pem += cert.toPem();
  return pem;
}

bool OrvAuthManager::initSslCaches()
{
  QMutexLocker locker( mMutex.get() );
  if ( !ensureInit() )
    return false;
  // The order counts: the trusted list is worked out from the authorities and the policies, so it
  // comes third. With && a step that fails would skip those after it.
  const bool ok = rebuildCaCertsCache() && rebuildCertTrustCache() && rebuildTrustedCaCertsCache() && rebuildIgnoredSslErrorCache();
  // Requests of the process verify servers against the trusted authorities.
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setCaCertificates( mCertificates.trustedCache() );
  // Qt applies the default configuration to new connections; those already open keep theirs. Later
  // changes of trust reach it when this method is called again, as the list is copied here.
  QSslConfiguration::setDefaultConfiguration( ssl );
  return ok;
}
