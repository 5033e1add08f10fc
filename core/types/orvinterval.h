#ifndef ORVINTERVAL_H
#define ORVINTERVAL_H

#include <QMetaType>
#include <QString>
#include <QVariant>

#include "runtime/orvo_core_export.h"

/**
 * A span of time in seconds, with a validity flag. Months are 30 days and
 * years 365.25 days.
 */
class ORVO_CORE_EXPORT OrvInterval
{
  public:
    static const int YEARS = 31557600;
    static const int MONTHS = 60 * 60 * 24 * 30;
    static const int WEEKS = 60 * 60 * 24 * 7;
    static const int DAY = 60 * 60 * 24;
    static const int HOUR = 60 * 60;
    static const int MINUTE = 60;

    //! An invalid interval of 0 seconds.
    OrvInterval();
    //! A valid interval of \a seconds.
    explicit OrvInterval( double seconds );

    double years() const { return mSeconds / YEARS; }
    void setYears( double years ) { mSeconds = years * YEARS; mValid = true; }
    double months() const { return mSeconds / MONTHS; }
    void setMonths( double months ) { mSeconds = months * MONTHS; mValid = true; }
    double weeks() const { return mSeconds / WEEKS; }
    void setWeeks( double weeks ) { mSeconds = weeks * WEEKS; mValid = true; }
    double days() const { return mSeconds / DAY; }
    void setDays( double days ) { mSeconds = days * DAY; mValid = true; }
    double hours() const { return mSeconds / HOUR; }
    void setHours( double hours ) { mSeconds = hours * HOUR; mValid = true; }
    double minutes() const { return mSeconds / MINUTE; }
    void setMinutes( double minutes ) { mSeconds = minutes * MINUTE; mValid = true; }
    double seconds() const { return mSeconds; }
    void setSeconds( double seconds ) { mSeconds = seconds; mValid = true; }
    bool isValid() const { return mValid; }
    void setValid( bool valid ) { mValid = valid; }

    //! Equal when both are invalid, or both valid and of the same length.
    bool operator==( const OrvInterval &other ) const;

    /**
     * Reads "1 year 2 months 3.5 days 4:05:06"-style text: numbers each
     * followed by a unit name (singular, plural or short), and an optional
     * hours:minutes[:seconds] clock part. Anything else gives an invalid
     * interval.
     */
    static OrvInterval fromString( const QString &string );

    operator QVariant() const { return QVariant::fromValue( *this ); }

  private:
    double mSeconds = 0.0;
    bool mValid = false;
};

Q_DECLARE_METATYPE( OrvInterval )

#endif
