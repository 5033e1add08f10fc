/*
 * Converts doubles, map units and rectangles to DOM text and back. The writers return elements
 * that are not yet in the tree, so the caller has to append them. readRectangle() finds the
 * coordinates by the child names that writeRectangle() gives them, so the names must stay equal
 * but their order is free.
 */
#include "layers/orvxmlvalueutils.h"

#include <cmath>

#include <QLocale>

#include "types/orvunittypes.h"

QString OrvXmlValueUtils::formatDouble( double value )
{
  // QString::number() drops the sign of a negative zero.
  if ( value == 0 && std::signbit( value ) )
    return QStringLiteral( "-0" );
  // The shortest exact form keeps 0.1 as "0.1", while the default six digits would turn 1234567.25
  // into "1.23457e+06".
  return QString::number( value, 'g', QLocale::FloatingPointShortest );
}

Orvo::UnitType OrvXmlValueUtils::readMapUnits( const QDomElement &element )
{
  const QString text = element.text().trimmed();
  // Older files wrote the unit's number.
  bool isNumber = false;
  // toInt() succeeds only if the whole text is an integer, so a unit name goes on to
  // decodeDistanceUnit().
  const int number = text.toInt( &isNumber );
  if ( isNumber )
  {
    // Only listed values are cast, so a number from the document never becomes an enum value
    // outside this list.
    switch ( number )
    {
      case Orvo::Meters:
      case Orvo::Feet:
      case Orvo::Degrees:
      case Orvo::NauticalMiles:
      case Orvo::Kilometers:
      case Orvo::Yards:
      case Orvo::Miles:
        return static_cast<Orvo::UnitType>( number );
      default:
        return Orvo::UnknownUnit;
    }
  }
  bool ok = false;
  const Orvo::UnitType unit = OrvUnitTypes::decodeDistanceUnit( text, &ok );
  return ok ? unit : Orvo::UnknownUnit;
}

OrvRectangle OrvXmlValueUtils::readRectangle( const QDomElement &element )
{
  auto coordinate = [&element]( const char *name )
  {
    return element.firstChildElement( QLatin1String( name ) ).text().trimmed().toDouble();
  };
  // Set one by one: the four-number constructor would reorder what was stored.
  OrvRectangle rect;
  rect.setXMinimum( coordinate( "xmin" ) );
  rect.setYMinimum( coordinate( "ymin" ) );
  rect.setXMaximum( coordinate( "xmax" ) );
  rect.setYMaximum( coordinate( "ymax" ) );
  return rect;
}

QDomElement OrvXmlValueUtils::writeMapUnits( Orvo::UnitType units, QDomDocument &doc )
{
  QDomElement unitsNode = doc.createElement( QStringLiteral( "units" ) );
  unitsNode.appendChild( doc.createTextNode( OrvUnitTypes::encodeUnit( units ) ) );
  return unitsNode;
}

QDomElement OrvXmlValueUtils::writeRectangle( const OrvRectangle &rect, QDomDocument &doc )
{
  QDomElement extentNode = doc.createElement( QStringLiteral( "extent" ) );
  auto add = [&]( const char *name, double value )
  {
    QDomElement e = doc.createElement( QLatin1String( name ) );
    e.appendChild( doc.createTextNode( formatDouble( value ) ) );
    extentNode.appendChild( e );
  };
  add( "xmin", rect.xMinimum() );
  add( "ymin", rect.yMinimum() );
  add( "xmax", rect.xMaximum() );
  add( "ymax", rect.yMaximum() );
  return extentNode;
}
