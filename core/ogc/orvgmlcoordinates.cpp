/*
 * Turns the text of GML coordinates into numbers and an srsName into a CRS, and tells from the
 * name whether the northing comes first. swapsAxes tests the form of the name before it builds the
 * CRS, so a name of another form costs no CRS lookup.
 */
#include "ogc/orvgmlcoordinates.h"

#include <QRegularExpression>

#include <cmath>

bool OrvGmlCoordinates::readNumbers( const QString &text, QVector<double> &out, const QString &cs, const QString &ts )
{
  QString t = text;
  // A lone space needs no replacing, as the split below is at white space: with cs "," the text
  // "1,2 3,4" becomes "1 2 3 4".
  if ( !cs.isEmpty() && cs != QLatin1String( " " ) )
    t.replace( cs, QStringLiteral( " " ) );
  if ( !ts.isEmpty() && ts != QLatin1String( " " ) )
    t.replace( ts, QStringLiteral( " " ) );
  static const QRegularExpression space( QStringLiteral( "\\s+" ) );
  for ( const QStringRef &part : t.splitRef( space, Qt::SkipEmptyParts ) )
  {
    bool ok = false;
    const double v = part.toDouble( &ok );
    // Numbers appended before the bad part stay in out.
    if ( !ok || !std::isfinite( v ) )
      return false;
    out << v;
  }
  return true;
}

OrvCoordinateReferenceSystem OrvGmlCoordinates::crsFromSrsName( const QString &srsName )
{
  // The CRS's own reader knows every OGC form of a name; other text (a
  // PROJ string, WKT) is read as the CRS it describes.
  OrvCoordinateReferenceSystem crs;
  if ( !crs.createFromOgcWmsCrs( srsName ) )
    crs.createFromString( srsName );
  return crs;
}

bool OrvGmlCoordinates::honoursAxisOrder( const QString &srsName )
{
  static const QRegularExpression register_( QStringLiteral( "^https?://www\\.opengis\\.net/def/crs/" ), QRegularExpression::CaseInsensitiveOption );
  return srsName.startsWith( QLatin1String( "urn:" ), Qt::CaseInsensitive ) || register_.match( srsName ).hasMatch();
}

bool OrvGmlCoordinates::swapsAxes( const QString &srsName )
{
  if ( !honoursAxisOrder( srsName ) )
    return false;
  const OrvCoordinateReferenceSystem crs = crsFromSrsName( srsName );
  return crs.isValid() && crs.axisInverted();
}
