#ifndef ORVPROJECTVERSION_H
#define ORVPROJECTVERSION_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * The version of a project file: major, minor and sub version numbers and
 * a release name, written as "1.2.3" or "1.2.3-Name". Versions compare by
 * their numbers; the name plays no part.
 */
class ORVO_CORE_EXPORT OrvProjectVersion
{
  public:
    OrvProjectVersion() = default;
    OrvProjectVersion( int major, int minor, int sub, const QString &name = "" );
    //! Parses "major.minor.sub" optionally followed by "-name"; missing or bad numbers read as 0.
    explicit OrvProjectVersion( const QString &string );

    int majorVersion() const { return mMajor; }
    int minorVersion() const { return mMinor; }
    int subVersion() const { return mSub; }
    QString name() const { return mName; }

    //! "major.minor.sub", followed by "-name" when there is a name.
    QString text() const;
    //! All three numbers are 0.
    bool isNull() const { return mMajor == 0 && mMinor == 0 && mSub == 0; }

    bool operator==( const OrvProjectVersion &other ) const;
    bool operator!=( const OrvProjectVersion &other ) const { return !( *this == other ); }
    bool operator>=( const OrvProjectVersion &other ) const;
    bool operator>( const OrvProjectVersion &other ) const;
    bool operator<( const OrvProjectVersion &other ) const { return !( *this >= other ); }
    bool operator<=( const OrvProjectVersion &other ) const { return !( *this > other ); }

  private:
    int mMajor = 0;
    int mMinor = 0;
    int mSub = 0;
    QString mName;
};

#endif
