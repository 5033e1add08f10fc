/*
 * Parses, prints and compares project versions. Parsing accepts any string and has no error
 * result, so malformed text ends up as zeros. Comparison goes from major to minor to sub, which
 * puts 1.10.0 above 1.9.5, and "1.2.3-A" equals "1.2.3-B".
 */
#include "layers/orvprojectversion.h"

#include <QStringList>
#include <tuple>

OrvProjectVersion::OrvProjectVersion( int major, int minor, int sub, const QString &name )
  : mMajor( major )
  , mMinor( minor )
  , mSub( sub )
  , mName( name )
{
}

OrvProjectVersion::OrvProjectVersion( const QString &string )
{
  const QString trimmed = string.trimmed();
  // Only the first dash separates, so "1.2.3-Foo-Bar" has the name "Foo-Bar".
  const int dash = trimmed.indexOf( QLatin1Char( '-' ) );
  const QString numbers = dash < 0 ? trimmed : trimmed.left( dash );
  if ( dash >= 0 )
    mName = trimmed.mid( dash + 1 );
  const QStringList parts = numbers.split( QLatin1Char( '.' ) );
  int *fields[] = { &mMajor, &mMinor, &mSub };
  for ( int i = 0; i < 3 && i < parts.size(); ++i )
  {
    bool ok = false;
    const int value = parts.at( i ).toInt( &ok );
    *fields[i] = ok && value >= 0 ? value : 0;
  }
}

QString OrvProjectVersion::text() const
{
  const QString numbers = QStringLiteral( "%1.%2.%3" ).arg( mMajor ).arg( mMinor ).arg( mSub );
  return mName.isEmpty() ? numbers : numbers + QLatin1Char( '-' ) + mName;
}

bool OrvProjectVersion::operator==( const OrvProjectVersion &other ) const
{
  return std::tie( mMajor, mMinor, mSub ) == std::tie( other.mMajor, other.mMinor, other.mSub );
}

bool OrvProjectVersion::operator>=( const OrvProjectVersion &other ) const
{
  return std::tie( mMajor, mMinor, mSub ) >= std::tie( other.mMajor, other.mMinor, other.mSub );
}

bool OrvProjectVersion::operator>( const OrvProjectVersion &other ) const
{
  return std::tie( mMajor, mMinor, mSub ) > std::tie( other.mMajor, other.mMinor, other.mSub );
}
