/*
 * Derives a record key and a verifier from a password, and seals and opens records with
 * AES-256-GCM under such a key. PBKDF2 stretches the password; its output is then either expanded
 * with HKDF or cut in two. Failures come back as empty results or false, so callers must test them
 * before going on. A sealed text opens only with the same key and the same context string it was
 * sealed with.
 */
#include "auth/orvauthcrypto.h"

#include <cstring>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

// The count is an input of the derivation: the same password and salt with another count give a
// different key and verifier. Data made with one count needs that count again.
const int OrvAuthCrypto::DEFAULT_ITERATIONS = 600000;

namespace
{
  constexpr int NONCE_SIZE = 12;
  // The full GCM tag length. Nonce and tag precede the ciphertext in a record, so these sizes are
  // part of the stored format.
  constexpr int TAG_SIZE = 16;
  const QByteArray SEALED_PREFIX = QByteArrayLiteral( "v1:" );

  // Owning the context in a unique_ptr frees it on each early return below.
  struct CipherContextDeleter
  {
    void operator()( EVP_CIPHER_CTX *ctx ) const { EVP_CIPHER_CTX_free( ctx ); }
  };
  using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

  struct KdfDeleter
  {
    void operator()( EVP_KDF *kdf ) const { EVP_KDF_free( kdf ); }
  };
  struct KdfContextDeleter
  {
    void operator()( EVP_KDF_CTX *ctx ) const { EVP_KDF_CTX_free( ctx ); }
  };
  using Kdf = std::unique_ptr<EVP_KDF, KdfDeleter>;
  using KdfContext = std::unique_ptr<EVP_KDF_CTX, KdfContextDeleter>;

  constexpr int KEY_SIZE = 32;
  // The labels of HKDF's expansions: one secret, two unrelated outputs.
  const char RECORD_KEY_LABEL[] = "orvo auth: record key";
  // Changing either label changes its output, so existing records would no longer open or existing
  // verifiers no longer match.
  const char VERIFIER_LABEL[] = "orvo auth: verifier";

  OrvAuthSecret pbkdf2( const OrvAuthSecret &password, const QByteArray &salt, int iterations, int size )
  {
    OrvAuthSecret out( size );
    // An empty salt or a count below 1 is refused before OpenSSL is called. The empty result is
    // the only sign of failure.
    if ( salt.isEmpty() || iterations < 1
         || PKCS5_PBKDF2_HMAC( reinterpret_cast<const char *>( password.data() ), password.size(),
                               reinterpret_cast<const unsigned char *>( salt.constData() ), salt.size(),
                               iterations, EVP_sha256(), out.size(), out.data() ) != 1 )
      out.clear();
    return out;
  }

  //! HKDF-SHA256 (extract, with no salt, then expand) of secret under label.
  OrvAuthSecret hkdf( const OrvAuthSecret &secret, const char *label, int size )
  {
    OrvAuthSecret out( size );
    Kdf kdf( EVP_KDF_fetch( nullptr, OSSL_KDF_NAME_HKDF, nullptr ) );
    KdfContext ctx( kdf ? EVP_KDF_CTX_new( kdf.get() ) : nullptr );
    char digest[] = "SHA256";
    // The parameters hold pointers, not copies, so digest, secret and label must outlive the
    // derive call. Length 0 for the digest name makes OpenSSL measure the string.
    OSSL_PARAM params[] =
    {
      OSSL_PARAM_construct_utf8_string( OSSL_KDF_PARAM_DIGEST, digest, 0 ),
      OSSL_PARAM_construct_octet_string( OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>( secret.data() ), secret.size() ),
      OSSL_PARAM_construct_octet_string( OSSL_KDF_PARAM_INFO, const_cast<char *>( label ), strlen( label ) ),
      OSSL_PARAM_construct_end(),
    };
    // A failed fetch leaves ctx null as well, so this one test covers both allocations.
    if ( !ctx || secret.isEmpty() || EVP_KDF_derive( ctx.get(), out.data(), out.size(), params ) != 1 )
      out.clear();
    return out;
  }
}

QByteArray OrvAuthCrypto::randomBytes( int count )
{
  QByteArray bytes( count, '\0' );
  if ( RAND_bytes( reinterpret_cast<unsigned char *>( bytes.data() ), count ) != 1 )
    return QByteArray();
  return bytes;
}

OrvAuthCrypto::Derived OrvAuthCrypto::expand( const OrvAuthSecret &secret )
{
  Derived result;
  OrvAuthSecret key = hkdf( secret, RECORD_KEY_LABEL, KEY_SIZE );
  const OrvAuthSecret verifier = hkdf( secret, VERIFIER_LABEL, KEY_SIZE );
  // Both outputs or neither: a caller never gets a key without its verifier.
  if ( key.isEmpty() || verifier.isEmpty() )
    return result;
  result.key = std::move( key );
  result.verifier = QByteArray( reinterpret_cast<const char *>( verifier.data() ), verifier.size() );
  return result;
}

OrvAuthCrypto::Derived OrvAuthCrypto::derive( const OrvAuthSecret &password, const QByteArray &salt, int iterations )
{
  const OrvAuthSecret secret = pbkdf2( password, salt, iterations, KEY_SIZE );
  return secret.isEmpty() ? Derived() : expand( secret );
}

// Cuts 64 bytes of PBKDF2 output into key (bytes 0 to 31) and verifier (bytes 32 to 63). PBKDF2
// with SHA-256 works in 32-byte blocks, so this key equals the secret that derive() passes to
// expand(): expanding it gives derive()'s result for the same inputs. The two methods' own results
// are not interchangeable.
OrvAuthCrypto::Derived OrvAuthCrypto::deriveSplit( const OrvAuthSecret &password, const QByteArray &salt, int iterations )
{
  Derived result;
  const OrvAuthSecret out = pbkdf2( password, salt, iterations, 2 * KEY_SIZE );
  if ( out.isEmpty() )
    return result;
  result.key = OrvAuthSecret( out.data(), KEY_SIZE );
  result.verifier = QByteArray( reinterpret_cast<const char *>( out.data() ) + KEY_SIZE, KEY_SIZE );
  return result;
}

bool OrvAuthCrypto::equal( const QByteArray &a, const QByteArray &b )
{
  // The size test keeps the comparison within both buffers. CRYPTO_memcmp takes the same time
  // wherever the bytes differ, which a plain comparison would not.
  return a.size() == b.size() && CRYPTO_memcmp( a.constData(), b.constData(), a.size() ) == 0;
}

QString OrvAuthCrypto::encrypt( const OrvAuthSecret &key, const QString &context, const QByteArray &plain )
{
  if ( key.size() != KEY_SIZE )
    return QString();
  // Each record needs a fresh nonce: repeating one under the same key breaks GCM's secrecy and its
  // tag.
  const QByteArray nonce = randomBytes( NONCE_SIZE );
  CipherContext ctx( EVP_CIPHER_CTX_new() );
  if ( nonce.size() != NONCE_SIZE || !ctx )
    return QString();
  const QByteArray aad = context.toUtf8();
  // Laid out as nonce, tag, ciphertext. Five plain bytes make 12 + 16 + 5 = 33 bytes, 44
  // characters of Base64 and 47 with the prefix. An empty plain text still gives a non-empty
  // result, so an empty string means failure.
  QByteArray out( NONCE_SIZE + TAG_SIZE + plain.size(), '\0' );
  unsigned char *nonceOut = reinterpret_cast<unsigned char *>( out.data() );
  unsigned char *tagOut = nonceOut + NONCE_SIZE;
  unsigned char *cipherOut = tagOut + TAG_SIZE;
  memcpy( nonceOut, nonce.constData(), NONCE_SIZE );
  int len = 0;
  int total = 0;
  // The order matters: the nonce length is set before key and nonce are loaded, and the context
  // goes in, with a null output, before the plain text. The context is authenticated but not
  // stored.
  if ( EVP_EncryptInit_ex( ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr ) != 1
       || EVP_CIPHER_CTX_ctrl( ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_SIZE, nullptr ) != 1
       || EVP_EncryptInit_ex( ctx.get(), nullptr, nullptr, key.data(), nonceOut ) != 1
       || EVP_EncryptUpdate( ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char *>( aad.constData() ), aad.size() ) != 1
       || EVP_EncryptUpdate( ctx.get(), cipherOut, &len, reinterpret_cast<const unsigned char *>( plain.constData() ), plain.size() ) != 1 )
    return QString();
  total = len;
  // The tag exists only once encryption is finished, so it is fetched last.
  if ( EVP_EncryptFinal_ex( ctx.get(), cipherOut + total, &len ) != 1
       || EVP_CIPHER_CTX_ctrl( ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, tagOut ) != 1 )
    return QString();
  return QString::fromLatin1( SEALED_PREFIX + out.toBase64() );
}

bool OrvAuthCrypto::decrypt( const OrvAuthSecret &key, const QString &context, const QString &sealed, QByteArray &plain )
{
  plain.clear();
  const QByteArray text = sealed.toLatin1();
  if ( key.size() != KEY_SIZE || !text.startsWith( SEALED_PREFIX ) )
    return false;
  // Aborting on errors rejects stray characters that the default decoding would skip.
  const auto decoded = QByteArray::fromBase64Encoding( text.mid( SEALED_PREFIX.size() ), QByteArray::AbortOnBase64DecodingErrors );
  // Guarantees that cipherSize is not negative; exactly 28 bytes is a sealed empty text.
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
       || EVP_DecryptInit_ex( ctx.get(), nullptr, nullptr, key.data(), nonce ) != 1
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
    // DecryptUpdate has already written plain text to out, before the tag was checked. It is wiped
    // so that unverified data neither reaches the caller nor stays in memory.
    wipe( out );
    return false;
  }
  out.truncate( len + finalLen );
  // Shares out's buffer until the return; then plain is its only holder, and the caller can wipe()
  // it.
  plain = out;
  return true;
}

bool OrvAuthCrypto::wipe( QByteArray &secret )
{
  // Calling data() on a shared buffer would make a private copy and overwrite only that. A shared
  // secret is therefore just released, and false tells the caller that its bytes were not
  // overwritten.
  const bool overwritten = secret.isEmpty() || secret.isDetached();
  if ( !secret.isEmpty() && overwritten )
    OPENSSL_cleanse( secret.data(), secret.size() );
  secret.clear();
  return overwritten;
}

bool OrvAuthCrypto::wipe( QString &secret )
{
  const bool overwritten = secret.isEmpty() || secret.isDetached();
  // size() counts UTF-16 units of two bytes, so 8 units mean 16 bytes to overwrite.
  if ( !secret.isEmpty() && overwritten )
    OPENSSL_cleanse( secret.data(), secret.size() * sizeof( QChar ) );
  secret.clear();
  return overwritten;
}
