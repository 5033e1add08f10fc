#ifndef ORVUNITTYPES_H
#define ORVUNITTYPES_H

#include <QString>

#include "types/orvo.h"
#include "runtime/orvo_core_export.h"

/**
 * Distance, area and angle units: names for files and for users, and
 * conversion factors between them.
 */
class ORVO_CORE_EXPORT OrvUnitTypes
{
  public:
    enum DistanceUnitType
    {
      Standard = 0,
      Geographic,
      UnknownType,
    };

    enum AreaUnit
    {
      SquareMeters = 0,
      SquareKilometers,
      SquareFeet,
      SquareYards,
      SquareMiles,
      Hectares,
      Acres,
      SquareNauticalMiles,
      SquareDegrees,
      UnknownAreaUnit,
    };

    enum AngleUnit
    {
      AngleDegrees = 0,
      Radians,
      Gon,
      MinutesOfArc,
      SecondsOfArc,
      Turn,
      UnknownAngleUnit,
    };

    //! Length of one degree along the equator of the WGS 84 ellipsoid, in meters.
    static const double METERS_PER_DEGREE;

    static DistanceUnitType unitType( Orvo::UnitType unit );
    static DistanceUnitType unitType( AreaUnit unit );

    //! Stable name for files and settings ("meters", "km").
    static QString encodeUnit( Orvo::UnitType unit );
    static QString encodeUnit( AreaUnit unit );
    static QString encodeUnit( AngleUnit unit );
    //! The unit named by encodeUnit(); \a ok tells whether the name was known.
    static Orvo::UnitType decodeDistanceUnit( const QString &string, bool *ok = nullptr );
    static AreaUnit decodeAreaUnit( const QString &string, bool *ok = nullptr );
    static AngleUnit decodeAngleUnit( const QString &string, bool *ok = nullptr );

    //! Name for users ("kilometers", "square feet").
    static QString toString( Orvo::UnitType unit );
    static QString toString( AreaUnit unit );
    static QString toString( AngleUnit unit );
    //! The unit whose user name is \a string; \a ok tells whether it was known.
    static Orvo::UnitType stringToDistanceUnit( const QString &string, bool *ok = nullptr );
    static AreaUnit stringToAreaUnit( const QString &string, bool *ok = nullptr );

    //! Factor that turns a value in \a fromUnit into \a toUnit; 1 when either is unknown.
    static double fromUnitToUnitFactor( Orvo::UnitType fromUnit, Orvo::UnitType toUnit );
    static double fromUnitToUnitFactor( AreaUnit fromUnit, AreaUnit toUnit );
    static double fromUnitToUnitFactor( AngleUnit fromUnit, AngleUnit toUnit );

    //! The area unit of squares of \a distanceUnit.
    static AreaUnit distanceToAreaUnit( Orvo::UnitType distanceUnit );

    //! \a angle with \a decimals decimals and the unit's symbol.
    static QString formatAngle( double angle, int decimals, AngleUnit unit );
};

#endif
