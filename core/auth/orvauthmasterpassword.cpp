#include "auth/orvauthmasterpassword.h"

#include <QCoreApplication>
#include <QList>

#include "auth/orvauthcrypto.h"
#include "auth/orvauthstorage.h"

namespace
{
  constexpr int SALT_SIZE = 16;
  const QByteArray VERIFIER_PREFIX = QByteArrayLiteral( "v2:" );

  QString passwordTr( const char *text )
  {
    return QCoreApplication::translate( "OrvAuthManager", text );
  }

  QString rowText( const QString &salt, qint64 iterations, const QString &verifier )
  {
    return salt + QLatin1Char( '|' ) + QString::number( iterations ) + QLatin1Char( '|' ) + verifier;
  }

  //! The key and verifier of pass as the stored layout derives them.
  template <typename Stored>
  OrvAuthCrypto::Derived derived( const Stored &stored, const QString &pass )
  {
    const OrvAuthSecret password = OrvAuthSecret::fromUtf8( pass );
    return stored.split ? OrvAuthCrypto::deriveSplit( password, stored.salt, stored.iterations )
           : OrvAuthCrypto::derive( password, stored.salt, stored.iterations );
  }
}

bool OrvAuthMasterPassword::isStored( OrvAuthStorage &storage )
{
  return storage.db().value( QStringLiteral( "SELECT count(*) FROM auth_pass" ) ).toInt() > 0;
}

bool OrvAuthMasterPassword::readStored( OrvAuthStorage &storage, Stored &stored )
{
  OrvAuthDatabase::Statement stmt = storage.db().prepare( QStringLiteral( "SELECT salt, iterations, verifier FROM auth_pass" ) );
  if ( !stmt.next() )
    return false;
  const QByteArray verifier = stmt.text( 2 ).toLatin1();
  stored.salt = QByteArray::fromBase64( stmt.text( 0 ).toLatin1() );
  stored.iterations = static_cast<int>( stmt.integer( 1 ) );
  stored.split = !verifier.startsWith( VERIFIER_PREFIX );
  stored.verifier = QByteArray::fromBase64( stored.split ? verifier : verifier.mid( VERIFIER_PREFIX.size() ) );
  stored.row = rowText( stmt.text( 0 ), stmt.integer( 1 ), stmt.text( 2 ) );
  return true;
}

OrvAuthMasterPassword::Outcome OrvAuthMasterPassword::unlock( OrvAuthStorage &storage, const QString &pass )
{
  Stored stored;
  if ( readStored( storage, stored ) )
  {
    OrvAuthCrypto::Derived check = derived( stored, pass );
    if ( check.verifier.isEmpty() || !OrvAuthCrypto::equal( check.verifier, stored.verifier ) )
    {
      clear();
      return Refused;
    }
    if ( !stored.split )
    {
      mKey = std::move( check.key );
      mRow = stored.row;
      return Unlocked;
    }
    // The split layout's key is the secret of the same derivation made to
    // 32 bytes: it is expanded as a new database's is, with no second
    // derivation, and the records are sealed again under the new key.
    OrvAuthCrypto::Derived expanded = OrvAuthCrypto::expand( check.key );
    QString row;
    QString error;
    if ( !expanded.key.isEmpty()
         && rewrite( storage, stored.row, check.key, expanded.key, stored.salt, stored.iterations, expanded.verifier, row, error ) )
    {
      mKey = std::move( expanded.key );
      mRow = row;
      return Unlocked;
    }
    mKey = std::move( check.key );
    mRow = stored.row;
    return UnlockedNotRewritten;
  }
  // No verifier yet: the password becomes the database's, verified or
  // not, as there is none to compare it with.
  // Sealed records without a verifier could not be opened by any new
  // password: refuse instead of setting one that decrypts nothing.
  if ( storage.hasSealedValues() )
    return SealedWithoutVerifier;
  const QByteArray salt = OrvAuthCrypto::randomBytes( SALT_SIZE );
  OrvAuthCrypto::Derived made = OrvAuthCrypto::derive( OrvAuthSecret::fromUtf8( pass ), salt, OrvAuthCrypto::DEFAULT_ITERATIONS );
  QString row;
  QString error;
  if ( made.key.isEmpty() || !rewrite( storage, QString(), OrvAuthSecret(), made.key, salt, OrvAuthCrypto::DEFAULT_ITERATIONS, made.verifier, row, error ) )
    return Failed;
  mKey = std::move( made.key );
  mRow = row;
  return Unlocked;
}

bool OrvAuthMasterPassword::heldKeyIsCurrent( OrvAuthStorage &storage ) const
{
  Stored stored;
  return isSet() && readStored( storage, stored ) && stored.row == mRow;
}

bool OrvAuthMasterPassword::matches( OrvAuthStorage &storage, const QString &pass ) const
{
  Stored stored;
  if ( pass.isEmpty() || !readStored( storage, stored ) )
    return false;
  const OrvAuthCrypto::Derived check = derived( stored, pass );
  return !check.verifier.isEmpty() && OrvAuthCrypto::equal( check.verifier, stored.verifier );
}

bool OrvAuthMasterPassword::isHeldPassword( OrvAuthStorage &storage, const QString &pass ) const
{
  Stored stored;
  if ( !isSet() || pass.isEmpty() || !readStored( storage, stored ) || stored.row != mRow )
    return false;
  return derived( stored, pass ).key.equals( mKey );
}

bool OrvAuthMasterPassword::reset( OrvAuthStorage &storage, const QString &newpass, const QString &oldpass, QString &error )
{
  Stored stored;
  OrvAuthCrypto::Derived old;
  if ( readStored( storage, stored ) && !oldpass.isEmpty() )
    old = derived( stored, oldpass );
  if ( old.verifier.isEmpty() || !OrvAuthCrypto::equal( old.verifier, stored.verifier ) )
  {
    error = passwordTr( "Master password reset: the current password is not valid" );
    return false;
  }
  const QByteArray salt = OrvAuthCrypto::randomBytes( SALT_SIZE );
  OrvAuthCrypto::Derived made = OrvAuthCrypto::derive( OrvAuthSecret::fromUtf8( newpass ), salt, OrvAuthCrypto::DEFAULT_ITERATIONS );
  QString row;
  if ( made.key.isEmpty() || !rewrite( storage, stored.row, old.key, made.key, salt, OrvAuthCrypto::DEFAULT_ITERATIONS, made.verifier, row, error ) )
    return false;
  mKey = std::move( made.key );
  mRow = row;
  return true;
}

bool OrvAuthMasterPassword::rewrite( OrvAuthStorage &storage, const QString &expectedRow, const OrvAuthSecret &oldKey, const OrvAuthSecret &newKey,
                                     const QByteArray &salt, int iterations, const QByteArray &verifier, QString &row, QString &error )
{
  // Every sealed value is opened with the old key and sealed with the new
  // one inside one transaction: a record that cannot be opened, or any
  // failed write, rolls all of it back and the old key stays valid. The
  // records and the verifier are read once the transaction holds the write
  // lock, so none that another connection commits can be left under the old
  // key while the verifier changes.
  OrvAuthDatabase &db = storage.db();
  OrvAuthTransaction txn( db );
  if ( !txn.isActive() )
  {
    error = passwordTr( "The master password could not be stored: %1" ).arg( db.error() );
    return false;
  }
  Stored current;
  if ( ( readStored( storage, current ) ? current.row : QString() ) != expectedRow )
  {
    error = passwordTr( "Master password reset: the master password was changed meanwhile; nothing was changed" );
    return false;
  }
  bool ok = true;
  const QList<OrvAuthStorage::SealedValue> values = storage.sealedValues();
  for ( const OrvAuthStorage::SealedValue &value : values )
  {
    if ( !ok )
      break;
    QByteArray plain;
    if ( !OrvAuthCrypto::decrypt( oldKey, value.context, value.value, plain ) )
    {
      error = passwordTr( "Master password reset: a record of %1 cannot be decrypted; nothing was changed" ).arg( value.table );
      return false;
    }
    const QString resealed = OrvAuthCrypto::encrypt( newKey, value.context, plain );
    OrvAuthCrypto::wipe( plain );
    ok = !resealed.isEmpty() && storage.replaceSealedValue( value, resealed );
  }
  const QString saltText = QString::fromLatin1( salt.toBase64() );
  const QString verifierText = QString::fromLatin1( VERIFIER_PREFIX + verifier.toBase64() );
  ok = ok && db.exec( QStringLiteral( "DELETE FROM auth_pass" ) )
       && db.exec( QStringLiteral( "INSERT INTO auth_pass (salt, iterations, verifier) VALUES (?, ?, ?)" ), { saltText, iterations, verifierText } )
       && txn.commit();
  if ( !ok )
  {
    error = passwordTr( "The master password could not be stored: %1" ).arg( db.error() );
    return false;
  }
  row = rowText( saltText, iterations, verifierText );
  return true;
}

void OrvAuthMasterPassword::clear()
{
  mKey.clear();
  mRow.clear();
}

QString OrvAuthMasterPassword::seal( const QString &context, const QByteArray &plain ) const
{
  return OrvAuthCrypto::encrypt( mKey, context, plain );
}

bool OrvAuthMasterPassword::unseal( const QString &context, const QString &sealed, QByteArray &plain ) const
{
  return OrvAuthCrypto::decrypt( mKey, context, sealed, plain );
}

bool OrvAuthMasterPassword::unsealText( const QString &context, const QString &sealed, QString &text ) const
{
  QByteArray plain;
  if ( !unseal( context, sealed, plain ) )
    return false;
  text = QString::fromUtf8( plain );
  OrvAuthCrypto::wipe( plain );
  return true;
}
