/*
 * Holds secret bytes in a buffer with a single owner and overwrites them before the memory is
 * freed. The destructor and move assignment both go through clear(), so the wiping is done in one
 * place.
 */
#include "auth/orvauthsecret.h"

#include <cstring>

#include <openssl/crypto.h>

OrvAuthSecret::OrvAuthSecret( int size )
  : mData( size > 0 ? new unsigned char[size]() : nullptr )
  , mSize( size > 0 ? size : 0 )
{
}

OrvAuthSecret::OrvAuthSecret( const void *bytes, int size )
  : OrvAuthSecret( size )
{
  // For a size of zero or less, bytes is never read and may be null.
  if ( mSize )
    memcpy( mData.get(), bytes, mSize );
}

OrvAuthSecret::~OrvAuthSecret()
{
  clear();
}

OrvAuthSecret::OrvAuthSecret( OrvAuthSecret &&other ) noexcept
  : mData( std::move( other.mData ) )
  , mSize( other.mSize )
{
  // Moving the pointer leaves the size behind; unreset, other would claim bytes it no longer has.
  other.mSize = 0;
}

OrvAuthSecret &OrvAuthSecret::operator=( OrvAuthSecret &&other ) noexcept
{
  if ( this != &other )
  {
    // Assigning the pointer alone would free the old bytes without overwriting them.
    clear();
    mData = std::move( other.mData );
    mSize = other.mSize;
    other.mSize = 0;
  }
  return *this;
}

OrvAuthSecret OrvAuthSecret::fromUtf8( const QString &text )
{
  QByteArray utf8 = text.toUtf8();
  OrvAuthSecret secret( utf8.constData(), utf8.size() );
  // A fresh conversion: nothing else shares its buffer.
  if ( !utf8.isEmpty() )
    OPENSSL_cleanse( utf8.data(), utf8.size() );
  return secret;
}

OrvAuthSecret OrvAuthSecret::copy() const
{
  return OrvAuthSecret( mData.get(), mSize );
}

void OrvAuthSecret::clear()
{
  if ( mData )
    OPENSSL_cleanse( mData.get(), mSize );
  mData.reset();
  mSize = 0;
}

bool OrvAuthSecret::equals( const QByteArray &bytes ) const
{
  // The size test keeps the comparison within both buffers; two empty values are equal.
  return bytes.size() == mSize && CRYPTO_memcmp( bytes.constData(), mData.get(), mSize ) == 0;
}

bool OrvAuthSecret::equals( const OrvAuthSecret &other ) const
{
  return other.mSize == mSize && CRYPTO_memcmp( other.mData.get(), mData.get(), mSize ) == 0;
}
