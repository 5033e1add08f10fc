#include "server/orvwmsutils.h"

#include <cmath>

#include <QUrl>

#include <proj.h>

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvcoordinatetransform.h"
#include "crs/orvprojcontext.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerstylemanager.h"
#include "server/orvmapserviceexception.h"

void OrvWmsUtils::appendText( QDomDocument &doc, QDomElement &parent, const QString &name, const QString &text )
{
  QDomElement e = doc.createElement( name );
  e.appendChild( doc.createTextNode( text ) );
  parent.appendChild( e );
}

namespace
{
  //! Where \a crs may be used, in longitudes and latitudes (empty when PROJ does not say).
  OrvRectangle areaOfUse( const OrvCoordinateReferenceSystem &crs )
  {
    PJ_CONTEXT *ctx = OrvProjContext::get();
    PJ *pj = crs.createProjObject( ctx );
    if ( !pj )
      return OrvRectangle();
    double west = 0, south = 0, east = 0, north = 0;
    const bool known = proj_get_area_of_use( ctx, pj, &west, &south, &east, &north, nullptr ) && west > -1000;
    proj_destroy( pj );
    // An area across the antimeridian (west east of east) is not clipped to.
    if ( !known || west > east )
      return OrvRectangle();
    OrvRectangle area;
    area.set( west, south, east, north );
    return area;
  }

  OrvRectangle boundingBox( const OrvRectangle &extent, const OrvCoordinateReferenceSystem &from, const OrvCoordinateReferenceSystem &to )
  {
    if ( from == to )
      return extent;
    OrvCoordinateTransform ct( from, to );
    return ct.transformBoundingBox( extent );
  }
}

OrvRectangle OrvWmsUtils::transformed( const OrvRectangle &extent, const OrvCoordinateReferenceSystem &from, const OrvCoordinateReferenceSystem &to )
{
  if ( !from.isValid() || !to.isValid() || from == to )
    return extent;
  try
  {
    // What the target CRS cannot hold (latitudes past 85 degrees in web
    // Mercator, say) is left out before the edges are transformed: they
    // would reach infinity, or wrap round to nonsense.
    OrvRectangle source = extent;
    const OrvRectangle area = areaOfUse( to );
    if ( !area.isEmpty() )
    {
      OrvCoordinateReferenceSystem wgs84;
      wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
      const OrvRectangle geo = boundingBox( extent, from, wgs84 );
      if ( !area.contains( geo ) )
      {
        const OrvRectangle inside = geo.intersect( &area );
        if ( inside.isEmpty() )
          return OrvRectangle();
        const OrvRectangle back = boundingBox( inside, wgs84, from );
        source = extent.intersect( &back );
        if ( source.isEmpty() )
          return OrvRectangle();
      }
    }
    return boundingBox( source, from, to );
  }
  catch ( ... )
  {
    return OrvRectangle();
  }
}

QString OrvWmsUtils::number( double value )
{
  // Plain decimals (60, not 6e+01), the fewest that read back exactly.
  if ( std::isfinite( value ) && std::fabs( value ) < 1e15 )
  {
    for ( int decimals = 0; decimals <= 17; ++decimals )
    {
      const QString text = QString::number( value, 'f', decimals );
      if ( text.toDouble() == value )
        return text;
    }
  }
  for ( int precision = 1; precision < 17; ++precision )
  {
    const QString text = QString::number( value, 'g', precision );
    if ( text.toDouble() == value )
      return text;
  }
  return QString::number( value, 'g', 17 );
}

void OrvWmsUtils::appendCrsAndBoxes( QDomDocument &doc, QDomElement &parent, const QString &version, const QStringList &crsList,
                                     const OrvCoordinateReferenceSystem &extentCrs, const OrvRectangle &extent )
{
  const bool v130 = version != QLatin1String( "1.1.1" );
  for ( const QString &crs : crsList )
    appendText( doc, parent, v130 ? QStringLiteral( "CRS" ) : QStringLiteral( "SRS" ), crs );
  if ( extent.isEmpty() || !extent.isFinite() )
    return;
  OrvCoordinateReferenceSystem wgs84;
  wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
  const OrvRectangle geo = transformed( extent, extentCrs, wgs84 );
  if ( !geo.isEmpty() )
  {
    if ( v130 )
    {
      QDomElement box = doc.createElement( QStringLiteral( "EX_GeographicBoundingBox" ) );
      appendText( doc, box, QStringLiteral( "westBoundLongitude" ), number( geo.xMinimum() ) );
      appendText( doc, box, QStringLiteral( "eastBoundLongitude" ), number( geo.xMaximum() ) );
      appendText( doc, box, QStringLiteral( "southBoundLatitude" ), number( geo.yMinimum() ) );
      appendText( doc, box, QStringLiteral( "northBoundLatitude" ), number( geo.yMaximum() ) );
      parent.appendChild( box );
    }
    else
    {
      QDomElement box = doc.createElement( QStringLiteral( "LatLonBoundingBox" ) );
      box.setAttribute( QStringLiteral( "minx" ), number( geo.xMinimum() ) );
      box.setAttribute( QStringLiteral( "miny" ), number( geo.yMinimum() ) );
      box.setAttribute( QStringLiteral( "maxx" ), number( geo.xMaximum() ) );
      box.setAttribute( QStringLiteral( "maxy" ), number( geo.yMaximum() ) );
      parent.appendChild( box );
    }
  }
  for ( const QString &authid : crsList )
  {
    OrvCoordinateReferenceSystem crs;
    if ( !crs.createFromOgcWmsCrs( authid ) )
      continue;
    OrvRectangle r = transformed( extent, extentCrs, crs );
    if ( r.isEmpty() || !r.isFinite() )
      continue;
    if ( v130 && crs.axisInverted() )
      r.invert();
    QDomElement box = doc.createElement( QStringLiteral( "BoundingBox" ) );
    box.setAttribute( v130 ? QStringLiteral( "CRS" ) : QStringLiteral( "SRS" ), authid );
    box.setAttribute( QStringLiteral( "minx" ), number( r.xMinimum() ) );
    box.setAttribute( QStringLiteral( "miny" ), number( r.yMinimum() ) );
    box.setAttribute( QStringLiteral( "maxx" ), number( r.xMaximum() ) );
    box.setAttribute( QStringLiteral( "maxy" ), number( r.yMaximum() ) );
    parent.appendChild( box );
  }
}

QString OrvWmsUtils::withParameters( const QString &url, const QString &parameters )
{
  if ( url.isEmpty() )
    return QStringLiteral( "?" ) + parameters;
  if ( !url.contains( QLatin1Char( '?' ) ) )
    return url + QLatin1Char( '?' ) + parameters;
  if ( url.endsWith( QLatin1Char( '?' ) ) || url.endsWith( QLatin1Char( '&' ) ) )
    return url + parameters;
  return url + QLatin1Char( '&' ) + parameters;
}

QString OrvWmsUtils::percentEncoded( const QString &text )
{
  return QString::fromLatin1( QUrl::toPercentEncoding( text ) );
}

QString OrvWmsUtils::styleName( const QString &managerName )
{
  return managerName.isEmpty() ? QStringLiteral( "default" ) : managerName;
}

QStringList OrvWmsUtils::styleNames( OrvMapLayer *layer )
{
  QStringList names;
  for ( const QString &s : layer->styleManager()->styles() )
    names << styleName( s );
  if ( names.isEmpty() )
    names << QStringLiteral( "default" );
  names.removeDuplicates();
  return names;
}

QString OrvWmsUtils::managerStyleName( OrvMapLayer *layer, const QString &name )
{
  if ( name.isEmpty() || name.compare( QLatin1String( "default" ), Qt::CaseInsensitive ) == 0 )
  {
    const QString current = layer->styleManager()->currentStyle();
    return current.isNull() ? QStringLiteral( "" ) : current;
  }
  return layer->styleManager()->styles().contains( name ) ? name : QString();
}

void OrvWmsUtils::completeLinks( QDomDocument &doc, const QString &url )
{
  const QDomNodeList links = doc.elementsByTagName( QStringLiteral( "OnlineResource" ) );
  for ( int i = 0; i < links.size(); ++i )
  {
    QDomElement e = links.at( i ).toElement();
    const QString href = e.attribute( QStringLiteral( "xlink:href" ) );
    if ( href.startsWith( QLatin1Char( '?' ) ) )
      e.setAttribute( QStringLiteral( "xlink:href" ), withParameters( url, href.mid( 1 ) ) );
  }
}
