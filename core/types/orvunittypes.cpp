/*
 * Names distance, area and angle units, finds a unit from its name, and gives the factor between
 * two units of one kind. Each kind has a table of unit sizes in one base (meters, square meters,
 * degrees), so a factor is the quotient of two entries. Decoding keeps no table of names: it runs
 * the naming function over a list of units and compares, so a name has to be changed in one place
 * only. There is no state to set up; results depend on the arguments and, for user names, on the
 * installed translation.
 */
#include "types/orvunittypes.h"

#include <QCoreApplication>
#include <cmath>

#include "types/orvnumberformat.h"

// The equator of the ellipsoid divided by 360, about 111319.49 m. An east-west degree shrinks
// towards the poles, so factors between degrees and lengths are approximate away from the equator.
const double OrvUnitTypes::METERS_PER_DEGREE = 2.0 * M_PI * 6378137.0 / 360.0;

namespace
{
  // The candidates lookup() goes through, in this order. A unit left out of its list could still
  // be named but not decoded. The unknown unit is listed too, so the text "<unknown>" decodes to
  // it with ok set to true.
  const Orvo::UnitType kDistanceUnits[] = { Orvo::Meters, Orvo::Kilometers, Orvo::Feet, Orvo::Yards, Orvo::Miles,
                                             Orvo::NauticalMiles, Orvo::Degrees, Orvo::UnknownUnit };
  const OrvUnitTypes::AreaUnit kAreaUnits[] = { OrvUnitTypes::SquareMeters, OrvUnitTypes::SquareKilometers, OrvUnitTypes::SquareFeet,
                                                OrvUnitTypes::SquareYards, OrvUnitTypes::SquareMiles, OrvUnitTypes::Hectares,
                                                OrvUnitTypes::Acres, OrvUnitTypes::SquareNauticalMiles, OrvUnitTypes::SquareDegrees,
                                                OrvUnitTypes::UnknownAreaUnit };
  const OrvUnitTypes::AngleUnit kAngleUnits[] = { OrvUnitTypes::AngleDegrees, OrvUnitTypes::Radians, OrvUnitTypes::Gon,
                                                  OrvUnitTypes::MinutesOfArc, OrvUnitTypes::SecondsOfArc, OrvUnitTypes::Turn,
                                                  OrvUnitTypes::UnknownAngleUnit };

  // Meters in one unit; 0 for an unknown unit.
  double metersPer( Orvo::UnitType unit )
  {
    switch ( unit )
    {
      case Orvo::Meters: return 1.0;
      case Orvo::Kilometers: return 1000.0;
      case Orvo::Feet: return 0.3048;
      case Orvo::Yards: return 0.9144;
      case Orvo::Miles: return 1609.344;
      case Orvo::NauticalMiles: return 1852.0;
      // A degree counts as a fixed length here, which is why degrees and meters have a factor at
      // all.
      case Orvo::Degrees: return OrvUnitTypes::METERS_PER_DEGREE;
      case Orvo::UnknownUnit: break;
    }
    return 0.0;
  }

  // Square meters in one unit; 0 for an unknown unit. Units that are squares of a length repeat
  // the number from metersPer(), so the two tables must be changed together.
  double squareMetersPer( OrvUnitTypes::AreaUnit unit )
  {
    switch ( unit )
    {
      case OrvUnitTypes::SquareMeters: return 1.0;
      case OrvUnitTypes::SquareKilometers: return 1e6;
      case OrvUnitTypes::SquareFeet: return 0.3048 * 0.3048;
      case OrvUnitTypes::SquareYards: return 0.9144 * 0.9144;
      case OrvUnitTypes::SquareMiles: return 1609.344 * 1609.344;
      case OrvUnitTypes::Hectares: return 10000.0;
      // 4840 square yards of 0.83612736 square meters each.
      case OrvUnitTypes::Acres: return 4046.8564224;
      case OrvUnitTypes::SquareNauticalMiles: return 1852.0 * 1852.0;
      case OrvUnitTypes::SquareDegrees: return OrvUnitTypes::METERS_PER_DEGREE * OrvUnitTypes::METERS_PER_DEGREE;
      case OrvUnitTypes::UnknownAreaUnit: break;
    }
    return 0.0;
  }

  // Degrees in one unit; 0 for an unknown unit.
  double degreesPer( OrvUnitTypes::AngleUnit unit )
  {
    switch ( unit )
    {
      case OrvUnitTypes::AngleDegrees: return 1.0;
      case OrvUnitTypes::Radians: return 180.0 / M_PI;
      // A full circle has 400 gon, and 360 / 400 = 0.9.
      case OrvUnitTypes::Gon: return 0.9;
      case OrvUnitTypes::MinutesOfArc: return 1.0 / 60.0;
      case OrvUnitTypes::SecondsOfArc: return 1.0 / 3600.0;
      case OrvUnitTypes::Turn: return 360.0;
      case OrvUnitTypes::UnknownAngleUnit: break;
    }
    return 0.0;
  }

  // Both sizes must be in the same base unit. Miles to kilometers is 1609.344 / 1000 = 1.609344. A
  // size of 0 marks an unknown unit; returning 1 then leaves the value as it was and avoids a
  // division by zero.
  double ratio( double from, double to )
  {
    return from == 0.0 || to == 0.0 ? 1.0 : from / to;
  }

  // The context string is the key under which translations are filed, so changing it would lose
  // them. Without a matching translation the English text comes back.
  QString tr( const char *text )
  {
    return QCoreApplication::translate( "OrvUnitTypes", text );
  }

  // Search shared by the decoders. Blanks at the ends and letter case do not matter, so " KM "
  // finds "km". The first match wins if two units have the same name. When nothing matches, the
  // caller gets fallback and ok is false; ok may be null.
  template<typename E, size_t N, typename Name>
  E lookup( const E ( &all )[N], const QString &string, Name name, E fallback, bool *ok )
  {
    const QString s = string.trimmed();
    for ( E e : all )
    {
      if ( s.compare( name( e ), Qt::CaseInsensitive ) == 0 )
      {
        if ( ok )
          *ok = true;
        return e;
      }
    }
    if ( ok )
      *ok = false;
    return fallback;
  }
}

OrvUnitTypes::DistanceUnitType OrvUnitTypes::unitType( Orvo::UnitType unit )
{
  switch ( unit )
  {
    case Orvo::Degrees: return Geographic;
    case Orvo::UnknownUnit: return UnknownType;
    // Takes in each remaining unit, and would also take in one added to the enum later.
    default: return Standard;
  }
}

OrvUnitTypes::DistanceUnitType OrvUnitTypes::unitType( AreaUnit unit )
{
  switch ( unit )
  {
    case SquareDegrees: return Geographic;
    case UnknownAreaUnit: return UnknownType;
    default: return Standard;
  }
}

// These names are not translated, so what is written under one language can be read under another.
// Changing one would make decodeDistanceUnit() miss the old spelling.
QString OrvUnitTypes::encodeUnit( Orvo::UnitType unit )
{
  switch ( unit )
  {
    case Orvo::Meters: return QStringLiteral( "meters" );
    case Orvo::Kilometers: return QStringLiteral( "km" );
    case Orvo::Feet: return QStringLiteral( "feet" );
    case Orvo::Yards: return QStringLiteral( "yd" );
    case Orvo::Miles: return QStringLiteral( "mi" );
    case Orvo::NauticalMiles: return QStringLiteral( "nautical miles" );
    case Orvo::Degrees: return QStringLiteral( "degrees" );
    case Orvo::UnknownUnit: break;
  }
  return QStringLiteral( "<unknown>" );
}

QString OrvUnitTypes::encodeUnit( AreaUnit unit )
{
  switch ( unit )
  {
    case SquareMeters: return QStringLiteral( "m2" );
    case SquareKilometers: return QStringLiteral( "km2" );
    case SquareFeet: return QStringLiteral( "ft2" );
    case SquareYards: return QStringLiteral( "y2" );
    case SquareMiles: return QStringLiteral( "mi2" );
    case Hectares: return QStringLiteral( "ha" );
    case Acres: return QStringLiteral( "ac" );
    case SquareNauticalMiles: return QStringLiteral( "nm2" );
    case SquareDegrees: return QStringLiteral( "deg2" );
    case UnknownAreaUnit: break;
  }
  return QStringLiteral( "<unknown>" );
}

// Names are unique within a kind only: "degrees" is both an angle and a distance unit, so the
// caller has to choose the decoder by kind.
QString OrvUnitTypes::encodeUnit( AngleUnit unit )
{
  switch ( unit )
  {
    case AngleDegrees: return QStringLiteral( "degrees" );
    case Radians: return QStringLiteral( "radians" );
    case Gon: return QStringLiteral( "gon" );
    case MinutesOfArc: return QStringLiteral( "moa" );
    case SecondsOfArc: return QStringLiteral( "soa" );
    case Turn: return QStringLiteral( "tr" );
    case UnknownAngleUnit: break;
  }
  return QStringLiteral( "<unknown>" );
}

Orvo::UnitType OrvUnitTypes::decodeDistanceUnit( const QString &string, bool *ok )
{
  // The lambda selects the encodeUnit() overload; the bare name would be ambiguous as a template
  // argument.
  return lookup( kDistanceUnits, string, []( Orvo::UnitType u ) { return encodeUnit( u ); }, Orvo::UnknownUnit, ok );
}

OrvUnitTypes::AreaUnit OrvUnitTypes::decodeAreaUnit( const QString &string, bool *ok )
{
  return lookup( kAreaUnits, string, []( AreaUnit u ) { return encodeUnit( u ); }, UnknownAreaUnit, ok );
}

OrvUnitTypes::AngleUnit OrvUnitTypes::decodeAngleUnit( const QString &string, bool *ok )
{
  return lookup( kAngleUnits, string, []( AngleUnit u ) { return encodeUnit( u ); }, UnknownAngleUnit, ok );
}

// Translated on each call, so the result follows the current language and does not suit files.
QString OrvUnitTypes::toString( Orvo::UnitType unit )
{
  switch ( unit )
  {
    case Orvo::Meters: return tr( "meters" );
    case Orvo::Kilometers: return tr( "kilometers" );
    case Orvo::Feet: return tr( "feet" );
    case Orvo::Yards: return tr( "yards" );
    case Orvo::Miles: return tr( "miles" );
    case Orvo::NauticalMiles: return tr( "nautical miles" );
    case Orvo::Degrees: return tr( "degrees" );
    case Orvo::UnknownUnit: break;
  }
  return tr( "<unknown>" );
}

QString OrvUnitTypes::toString( AreaUnit unit )
{
  switch ( unit )
  {
    case SquareMeters: return tr( "square meters" );
    case SquareKilometers: return tr( "square kilometers" );
    case SquareFeet: return tr( "square feet" );
    case SquareYards: return tr( "square yards" );
    case SquareMiles: return tr( "square miles" );
    case Hectares: return tr( "hectares" );
    case Acres: return tr( "acres" );
    case SquareNauticalMiles: return tr( "square nautical miles" );
    case SquareDegrees: return tr( "square degrees" );
    case UnknownAreaUnit: break;
  }
  return tr( "<unknown>" );
}

QString OrvUnitTypes::toString( AngleUnit unit )
{
  switch ( unit )
  {
    case AngleDegrees: return tr( "degrees" );
    case Radians: return tr( "radians" );
    case Gon: return tr( "gon" );
    case MinutesOfArc: return tr( "minutes of arc" );
    case SecondsOfArc: return tr( "seconds of arc" );
    case Turn: return tr( "turns" );
    case UnknownAngleUnit: break;
  }
  return tr( "<unknown>" );
}

// Compares with the names in the current language, so a name taken from another language may not
// be found. The short names belong to decodeDistanceUnit(): in English "kilometers" is found here
// and "km" is not.
Orvo::UnitType OrvUnitTypes::stringToDistanceUnit( const QString &string, bool *ok )
{
  return lookup( kDistanceUnits, string, []( Orvo::UnitType u ) { return toString( u ); }, Orvo::UnknownUnit, ok );
}

OrvUnitTypes::AreaUnit OrvUnitTypes::stringToAreaUnit( const QString &string, bool *ok )
{
  return lookup( kAreaUnits, string, []( AreaUnit u ) { return toString( u ); }, UnknownAreaUnit, ok );
}

// Multiply by the result. Kilometers to feet gives 1000 / 0.3048, about 3280.84, so 5 km are about
// 16404.2 feet.
double OrvUnitTypes::fromUnitToUnitFactor( Orvo::UnitType fromUnit, Orvo::UnitType toUnit )
{
  return ratio( metersPer( fromUnit ), metersPer( toUnit ) );
}

// Square kilometers to hectares gives 1e6 / 10000 = 100.
double OrvUnitTypes::fromUnitToUnitFactor( AreaUnit fromUnit, AreaUnit toUnit )
{
  return ratio( squareMetersPer( fromUnit ), squareMetersPer( toUnit ) );
}

// Turns to gon gives 360 / 0.9 = 400.
double OrvUnitTypes::fromUnitToUnitFactor( AngleUnit fromUnit, AngleUnit toUnit )
{
  return ratio( degreesPer( fromUnit ), degreesPer( toUnit ) );
}

// The product of two lengths in distanceUnit is an area in the returned unit. Hectares and acres
// are not returned, since no distance unit here has them as its square.
OrvUnitTypes::AreaUnit OrvUnitTypes::distanceToAreaUnit( Orvo::UnitType distanceUnit )
{
  switch ( distanceUnit )
  {
    case Orvo::Meters: return SquareMeters;
    case Orvo::Kilometers: return SquareKilometers;
    case Orvo::Feet: return SquareFeet;
    case Orvo::Yards: return SquareYards;
    case Orvo::Miles: return SquareMiles;
    case Orvo::NauticalMiles: return SquareNauticalMiles;
    case Orvo::Degrees: return SquareDegrees;
    case Orvo::UnknownUnit: break;
  }
  return UnknownAreaUnit;
}

// The angle is not converted and must already be in the given unit. An unknown unit gives the bare
// number.
QString OrvUnitTypes::formatAngle( double angle, int decimals, AngleUnit unit )
{
  QString suffix;
  switch ( unit )
  {
    // Symbols follow the number directly, while the word suffixes bring their own space.
    case AngleDegrees: suffix = QStringLiteral( "\u00b0" ); break;
    case Radians: suffix = QStringLiteral( " rad" ); break;
    case Gon: suffix = QStringLiteral( " gon" ); break;
    case MinutesOfArc: suffix = QStringLiteral( "\u2032" ); break;
    case SecondsOfArc: suffix = QStringLiteral( "\u2033" ); break;
    case Turn: suffix = QStringLiteral( " tr" ); break;
    case UnknownAngleUnit: break;
  }
  // QString::number() writes a decimal point whatever the user's locale is.
  return QString::number( angle, 'f', orvDecimals( decimals ) ) + suffix;
}
