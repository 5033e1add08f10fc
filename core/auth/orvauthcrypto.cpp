#include "auth/orvauthcrypto.h"

#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

const int OrvAuthCrypto::DEFAULT_ITERATIONS = 600000;

namespace
{
  constexpr int NONCE_SIZE = 12;
  constexpr int TAG_SIZE = 16;
  const QByteArray SEALED_PREFIX = QByteArrayLiteral( "v1:" );

  struct CipherContextDeleter
  {
    void operator()( EVP_CIPHER_CTX *ctx ) const { EVP_CIPHER_CTX_free( ctx ); }
  };
  using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;
}

QByteArray OrvAuthCrypto::randomBytes( int count )
{
  QByteArray bytes( count, '\0' );
  if ( RAND_bytes( reinterpret_cast<unsigned char *>( bytes.data() ), count ) != 1 )
    return QByteArray();
  return bytes;
}

OrvAuthCrypto::Derived OrvAuthCrypto::derive( const QString &password, const QByteArray &salt, int iterations )
{
  Derived result;
  if ( salt.isEmpty() || iterations < 1 )
    return result;
  QByteArray pass = password.toUtf8();
  QByteArray out( 64, '\0' );
  const int ok = PKCS5_PBKDF2_HMAC( pass.constData(), pass.size(),
                                    reinterpret_cast<const unsigned char *>( salt.constData() ), salt.size(),
                                    iterations, EVP_sha256(), out.size(), reinterpret_cast<unsigned char *>( out.data() ) );
  wipe( pass );
  if ( ok == 1 )
  {
    result.key = out.left( 32 );
    result.verifier = out.mid( 32 );
  }
  wipe( out );
  return result;
}

bool OrvAuthCrypto::equal( const QByteArray &a, const QByteArray &b )
{
  return a.size() == b.size() && CRYPTO_memcmp( a.constData(), b.constData(), a.size() ) == 0;
}

QString OrvAuthCrypto::encrypt( const QByteArray &key, const QString &context, const QByteArray &plain )
{
  if ( key.size() != 32 )
    return QString();
  const QByteArray nonce = randomBytes( NONCE_SIZE );
  CipherContext ctx( EVP_CIPHER_CTX_new() );
  if ( nonce.size() != NONCE_SIZE || !ctx )
    return QString();
  const QByteArray aad = context.toUtf8();
  QByteArray out( NONCE_SIZE + TAG_SIZE + plain.size(), '\0' );
  unsigned char *nonceOut = reinterpret_cast<unsigned char *>( out.data() );
  unsigned char *tagOut = nonceOut + NONCE_SIZE;
  unsigned char *cipherOut = tagOut + TAG_SIZE;
  memcpy( nonceOut, nonce.constData(), NONCE_SIZE );
  int len = 0;
  int total = 0;
  if ( EVP_EncryptInit_ex( ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr ) != 1
       || EVP_CIPHER_CTX_ctrl( ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_SIZE, nullptr ) != 1
       || EVP_EncryptInit_ex( ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>( key.constData() ), nonceOut ) != 1
       || EVP_EncryptUpdate( ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>( aad.constData() ), aad.size() ) != 1
       || EVP_EncryptUpdate( ctx.get(), cipherOut, &len, reinterpret_cast<const unsigned char *>( plain.constData() ), plain.size() ) != 1 )
    return QString();
  total = len;
  if ( EVP_EncryptFinal_ex( ctx.get(), cipherOut + total, &len ) != 1
       || EVP_CIPHER_CTX_ctrl( ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, tagOut ) != 1 )
    return QString();
  return QString::fromLatin1( SEALED_PREFIX + out.toBase64() );
}

bool OrvAuthCrypto::decrypt( const QByteArray &key, const QString &context, const QString &sealed, QByteArray &plain )
{
  plain.clear();
  const QByteArray text = sealed.toLatin1();
  if ( key.size() != 32 || !text.startsWith( SEALED_PREFIX ) )
    return false;
  const auto decoded = QByteArray::fromBase64Encoding( text.mid( SEALED_PREFIX.size() ), QByteArray::AbortOnBase64DecodingErrors );
  if ( !decoded || decoded.decoded.size() < NONCE_SIZE + TAG_SIZE )
    return false;
  const QByteArray &in = decoded.decoded;
  const unsigned char *nonce = reinterpret_cast<const unsigned char *>( in.constData() );
  const unsigned char *tag = nonce + NONCE_SIZE;
  const unsigned char *cipher = tag + TAG_SIZE;
  const int cipherSize = in.size() - NONCE_SIZE - TAG_SIZE;
  const QByteArray aad = context.toUtf8();
  CipherContext ctx( EVP_CIPHER_CTX_new() );
  if ( !ctx )
    return false;
  QByteArray out( cipherSize, '\0' );
  int len = 0;
  if ( EVP_DecryptInit_ex( ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr ) != 1
       || EVP_CIPHER_CTX_ctrl( ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_SIZE, nullptr ) != 1
       || EVP_DecryptInit_ex( ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>( key.constData() ), nonce ) != 1
       || EVP_DecryptUpdate( ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>( aad.constData() ), aad.size() ) != 1
       || EVP_DecryptUpdate( ctx.get(), reinterpret_cast<unsigned char *>( out.data() ), &len, cipher, cipherSize ) != 1
       || EVP_CIPHER_CTX_ctrl( ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_SIZE, const_cast<unsigned char *>( tag ) ) != 1 )
  {
    wipe( out );
    return false;
  }
  int finalLen = 0;
  // The tag is checked here: a changed byte anywhere fails the whole record.
  if ( EVP_DecryptFinal_ex( ctx.get(), reinterpret_cast<unsigned char *>( out.data() ) + len, &finalLen ) != 1 )
  {
    wipe( out );
    return false;
  }
  out.truncate( len + finalLen );
  plain = out;
  return true;
}

void OrvAuthCrypto::wipe( QByteArray &secret )
{
  if ( !secret.isEmpty() && secret.isDetached() )
    OPENSSL_cleanse( secret.data(), secret.size() );
  secret.clear();
}

void OrvAuthCrypto::wipe( QString &secret )
{
  if ( !secret.isEmpty() && secret.isDetached() )
    OPENSSL_cleanse( secret.data(), secret.size() * sizeof( QChar ) );
  secret.clear();
}
