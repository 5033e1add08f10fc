#include "ogc/orvgmlcoordinates.h"

#include <QRegularExpression>

#include <cmath>

bool OrvGmlCoordinates::readNumbers( const QString &text, QVector<double> &out, const QString &cs, const QString &ts )
{
  QString t = text;
  if ( !cs.isEmpty() && cs != QLatin1String( " " ) )
    t.replace( cs, QStringLiteral( " " ) );
  if ( !ts.isEmpty() && ts != QLatin1String( " " ) )
    t.replace( ts, QStringLiteral( " " ) );
  static const QRegularExpression space( QStringLiteral( "\\s+" ) );
  for ( const QStringRef &part : t.splitRef( space, Qt::SkipEmptyParts ) )
  {
    bool ok = false;
    const double v = part.toDouble( &ok );
    if ( !ok || !std::isfinite( v ) )
      return false;
    out << v;
  }
  return true;
}

OrvCoordinateReferenceSystem OrvGmlCoordinates::crsFromSrsName( const QString &srsName )
{
  OrvCoordinateReferenceSystem crs;
  QString name = srsName;
  static const QRegularExpression urlRx( QStringLiteral( "^https?://www\\.opengis\\.net/def/crs/([^/]+)/[^/]*/([^/]+)$" ) );
  static const QRegularExpression xmlRx( QStringLiteral( "^https?://www\\.opengis\\.net/gml/srs/epsg\\.xml#(\\d+)$" ) );
  const QRegularExpressionMatch url = urlRx.match( name );
  const QRegularExpressionMatch xml = xmlRx.match( name );
  if ( url.hasMatch() )
    name = url.captured( 1 ) + ':' + url.captured( 2 );
  else if ( xml.hasMatch() )
    name = QStringLiteral( "EPSG:" ) + xml.captured( 1 );
  if ( !crs.createFromOgcWmsCrs( name ) )
    crs.createFromString( name );
  return crs;
}

bool OrvGmlCoordinates::honoursAxisOrder( const QString &srsName )
{
  return srsName.startsWith( QLatin1String( "urn:" ), Qt::CaseInsensitive ) || srsName.startsWith( QLatin1String( "http://www.opengis.net/def/crs/" ) );
}

bool OrvGmlCoordinates::swapsAxes( const QString &srsName )
{
  if ( !honoursAxisOrder( srsName ) )
    return false;
  const OrvCoordinateReferenceSystem crs = crsFromSrsName( srsName );
  return crs.isValid() && crs.axisInverted();
}
