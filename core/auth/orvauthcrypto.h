#ifndef ORVAUTHCRYPTO_H
#define ORVAUTHCRYPTO_H

#include <QByteArray>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * The ciphers of the authentication database (OpenSSL's libcrypto).
 *
 * The master password never leaves memory: the database keeps a random salt,
 * the iteration count and a verifier, all derived with PBKDF2-HMAC-SHA256. One
 * derivation gives 64 bytes: the first 32 are the AES-256 key of the records,
 * the last 32 the verifier, so knowing the verifier tells nothing of the key.
 *
 * Records are sealed with AES-256-GCM under a fresh 96-bit nonce; the record's
 * id is bound in as associated data, so a ciphertext moved to another record,
 * cut short or changed in one bit is refused instead of decrypting to junk.
 */
class ORVO_CORE_EXPORT OrvAuthCrypto
{
  public:
    //! PBKDF2 iterations of new verifiers.
    static const int DEFAULT_ITERATIONS;

    //! A key derived from a master password, with its verifier.
    struct Derived
    {
      QByteArray key;      //!< 32 bytes, the AES-256 key
      QByteArray verifier; //!< 32 bytes, stored in the database
    };

    //! Random bytes from the system's generator.
    static QByteArray randomBytes( int count );

    //! Derives the key and verifier of password with salt; empty on failure.
    static Derived derive( const QString &password, const QByteArray &salt, int iterations );

    //! Constant-time comparison of two byte strings.
    static bool equal( const QByteArray &a, const QByteArray &b );

    //! Seals plain text under key; the result is printable ("v1:" then base64).
    static QString encrypt( const QByteArray &key, const QString &context, const QByteArray &plain );

    /**
     * Opens what encrypt() sealed with the same key and context. Returns false
     * (and leaves plain empty) for a wrong key, a foreign context or a changed
     * or shortened ciphertext.
     */
    static bool decrypt( const QByteArray &key, const QString &context, const QString &sealed, QByteArray &plain );

    //! Overwrites the bytes of a secret before it is released.
    static void wipe( QByteArray &secret );
    static void wipe( QString &secret );
};

#endif
