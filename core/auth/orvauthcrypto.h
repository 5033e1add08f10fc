#ifndef ORVAUTHCRYPTO_H
#define ORVAUTHCRYPTO_H

#include <QByteArray>
#include <QString>

#include "auth/orvauthsecret.h"
#include "runtime/orvo_core_export.h"

/**
 * The ciphers of the authentication database (OpenSSL's libcrypto).
 *
 * The master password never leaves memory: the database keeps a random salt,
 * the iteration count and a verifier. One PBKDF2-HMAC-SHA256 derivation gives
 * a 32-byte secret; HKDF-SHA256 expands it, under two separate labels, into
 * the AES-256 key of the records and the verifier, so a guess tested against
 * the verifier costs the whole derivation and the verifier tells nothing of
 * the key.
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
      OrvAuthSecret key;   //!< 32 bytes, the AES-256 key
      QByteArray verifier; //!< 32 bytes, stored in the database
    };

    //! Random bytes from the system's generator.
    static QByteArray randomBytes( int count );

    //! Derives the key and verifier of password with salt; both empty on failure.
    static Derived derive( const OrvAuthSecret &password, const QByteArray &salt, int iterations );

    /**
     * The key and verifier of databases written before the verifier had a
     * derivation of its own: one 64-byte PBKDF2 output cut in two (the key,
     * then the verifier). Only read, to open such a database once and
     * rewrite it: its key is the secret that derive() expands.
     */
    static Derived deriveSplit( const OrvAuthSecret &password, const QByteArray &salt, int iterations );

    //! The record key and verifier expanded from secret, as derive() does.
    static Derived expand( const OrvAuthSecret &secret );

    //! Constant-time comparison of two byte strings.
    static bool equal( const QByteArray &a, const QByteArray &b );

    //! Seals plain text under key; the result is printable ("v1:" then base64).
    static QString encrypt( const OrvAuthSecret &key, const QString &context, const QByteArray &plain );

    /**
     * Opens what encrypt() sealed with the same key and context. Returns false
     * (and leaves plain empty) for a wrong key, a foreign context or a changed
     * or shortened ciphertext.
     */
    static bool decrypt( const OrvAuthSecret &key, const QString &context, const QString &sealed, QByteArray &plain );

    /**
     * Overwrites the bytes of a secret and empties it. A buffer that another
     * object still shares is not overwritten under it: the secret is only
     * emptied and false returned. Secrets kept for long live in
     * OrvAuthSecret, which nothing shares.
     */
    static bool wipe( QByteArray &secret );
    static bool wipe( QString &secret );
};

#endif
