#ifndef ORVAUTHMASTERPASSWORD_H
#define ORVAUTHMASTERPASSWORD_H

#include <QByteArray>
#include <QString>

#include "auth/orvauthsecret.h"

class OrvAuthStorage;

/**
 * The master password of an authentication database: its stored verifier
 * (a salt, an iteration count and the verifier, in the auth_pass table), and
 * the key of the records while the database is unlocked. The password itself
 * is never kept, only the key derived from it, overwritten when cleared.
 *
 * The verifier is stored as "v2:" then base64 since it and the key are
 * expanded separately from one derivation. A verifier in plain base64 is of
 * the split layout (one derivation cut into the key and the verifier): such a
 * database opens with its password and is then rewritten, its records sealed
 * again under the new key and the verifier replaced, in one transaction.
 */
class OrvAuthMasterPassword
{
  public:
    enum Outcome
    {
      Unlocked,              //!< the password is the database's; its key is held
      UnlockedNotRewritten,  //!< so, but a database of the split layout could not be rewritten
      Refused,               //!< not the database's password
      SealedWithoutVerifier, //!< sealed records but no verifier: no password can open them
      Failed,                //!< the derivation or the database failed
    };

    bool isSet() const { return !mKey.isEmpty(); }
    static bool isStored( OrvAuthStorage &storage );

    /**
     * Checks pass against the stored verifier and keeps the key. Without a
     * verifier, pass becomes the master password.
     */
    Outcome unlock( OrvAuthStorage &storage, const QString &pass );

    //! Whether the held key is still the one the stored verifier answers to.
    bool heldKeyIsCurrent( OrvAuthStorage &storage ) const;

    //! Whether pass matches the stored verifier (one derivation).
    bool matches( OrvAuthStorage &storage, const QString &pass ) const;

    //! Whether pass is the password of the held key (one derivation).
    bool isHeldPassword( OrvAuthStorage &storage, const QString &pass ) const;

    /**
     * Seals every record again under newpass and stores its verifier, all or
     * nothing; oldpass must match the stored verifier. error tells what failed.
     */
    bool reset( OrvAuthStorage &storage, const QString &newpass, const QString &oldpass, QString &error );

    //! Drops the held key, overwriting it.
    void clear();

    QString seal( const QString &context, const QByteArray &plain ) const;
    bool unseal( const QString &context, const QString &sealed, QByteArray &plain ) const;
    //! As unseal(), for text: the plain bytes are wiped once converted.
    bool unsealText( const QString &context, const QString &sealed, QString &text ) const;

  private:
    struct Stored
    {
      QByteArray salt;
      int iterations = 0;
      QByteArray verifier;
      bool split = false;
      QString row; //!< the row as stored, to tell when it changes
    };

    static bool readStored( OrvAuthStorage &storage, Stored &stored );

    /**
     * Seals every record again from oldKey to newKey and stores the new
     * verifier, in one transaction; the stored row it wrote goes to row.
     * Refuses when the stored row is no longer expectedRow (empty: none),
     * the one oldKey was checked against.
     */
    static bool rewrite( OrvAuthStorage &storage, const QString &expectedRow, const OrvAuthSecret &oldKey, const OrvAuthSecret &newKey,
                         const QByteArray &salt, int iterations, const QByteArray &verifier, QString &row, QString &error );

    OrvAuthSecret mKey;
    QString mRow;
};

#endif
