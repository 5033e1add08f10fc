#ifndef ORVAUTHSECRET_H
#define ORVAUTHSECRET_H

#include <memory>

#include <QByteArray>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * Bytes of a secret (a password, a key): one buffer that no other object
 * shares, overwritten when it is cleared, replaced or destroyed. It is
 * moved, never copied behind the caller's back: copy() makes a second one.
 */
class ORVO_CORE_EXPORT OrvAuthSecret
{
  public:
    OrvAuthSecret() = default;
    //! size zero bytes.
    explicit OrvAuthSecret( int size );
    OrvAuthSecret( const void *bytes, int size );
    ~OrvAuthSecret();

    OrvAuthSecret( OrvAuthSecret &&other ) noexcept;
    OrvAuthSecret &operator=( OrvAuthSecret &&other ) noexcept;
    OrvAuthSecret( const OrvAuthSecret & ) = delete;
    OrvAuthSecret &operator=( const OrvAuthSecret & ) = delete;

    //! The UTF-8 bytes of text (the conversion's own buffer is overwritten too).
    static OrvAuthSecret fromUtf8( const QString &text );

    OrvAuthSecret copy() const;

    unsigned char *data() { return mData.get(); }
    const unsigned char *data() const { return mData.get(); }
    int size() const { return mSize; }
    bool isEmpty() const { return mSize == 0; }

    //! Overwrites and drops the bytes.
    void clear();

    //! Constant-time comparison with bytes (a stored verifier).
    bool equals( const QByteArray &bytes ) const;
    bool equals( const OrvAuthSecret &other ) const;

  private:
    std::unique_ptr<unsigned char[]> mData;
    int mSize = 0;
};

#endif
