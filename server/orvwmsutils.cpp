/*
 * Helps the map service write capabilities XML, carry bounding boxes between coordinate systems,
 * and settle versions, style names and links. appendCrsAndBoxes() gets its boxes from
 * transformed(), which tests whether the edges of an extent survive the projection and otherwise
 * clips to the target's area of use. An empty rectangle means that no box can be given, and the
 * box is then left out. holdChildBoxes() widens a layer's boxes to those of its child layers, so
 * the children's boxes must already be in the document.
 */
#include "server/orvwmsutils.h"

#include <cmath>
#include <vector>

#include <QUrl>

#include <proj.h>

#include "crs/orvcoordinatereferencesystem.h"
#include "crs/orvcoordinatetransform.h"
#include "crs/orvprojcontext.h"
#include "crs/orvprojobject.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerstylemanager.h"
#include "runtime/orvexception.h"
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
    // PROJ reports -1000 for bounds it does not know, hence the test on west. The bounds are plain
    // numbers by now, so pj can be destroyed before either return below.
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

  /**
   * Whether the projection of \a to is regular at each point (longitude and
   * latitude in degrees of its own geographic CRS): its scales are finite
   * and within what floating point keeps (a pole in Mercator has neither).
   */
  bool regularAt( PJ *to, const std::vector<double> &lon, const std::vector<double> &lat )
  {
    // In Mercator the scale grows about as 1/cos(latitude): near 11.5 at 85 degrees, 5730 at 89.99
    // and 11459 at 89.995, so there this limit turns down only points very close to a pole.
    constexpr double limit = 1e4;
    for ( size_t i = 0; i < lon.size(); ++i )
    {
      // The error state stays on the object, so it is cleared before the call, lest an old error
      // count against this point, and again after, lest this one leak into later uses.
      proj_errno_reset( to );
      const PJ_FACTORS f = proj_factors( to, proj_coord( proj_torad( lon[i] ), proj_torad( lat[i] ), 0, 0 ) );
      const bool failed = proj_errno( to ) != 0;
      proj_errno_reset( to );
      if ( failed || !std::isfinite( f.meridional_scale ) || !std::isfinite( f.parallel_scale )
           || std::fabs( f.meridional_scale ) > limit || std::fabs( f.parallel_scale ) > limit )
        return false;
    }
    return true;
  }

  //! Whether every point of the densified edges of \a extent transforms from \a from to \a to, the target's projection regular there.
  bool edgesTransform( const OrvRectangle &extent, const OrvCoordinateReferenceSystem &from, const OrvCoordinateReferenceSystem &to )
  {
    // Each pass adds one point to each of the four edges, 88 in all. An edge leaves out its end,
    // which is the start of the next: from 0 to 220 the points are 0, 10 and so on to 210.
    constexpr int steps = 22;
    std::vector<double> x, y;
    for ( int i = 0; i < steps; ++i )
    {
      const double fx = extent.xMinimum() + extent.width() * i / steps;
      const double fy = extent.yMinimum() + extent.height() * i / steps;
      const double lx = extent.xMaximum() - extent.width() * i / steps;
      const double ly = extent.yMaximum() - extent.height() * i / steps;
      x.insert( x.end(), { fx, extent.xMaximum(), lx, extent.xMinimum() } );
      y.insert( y.end(), { extent.yMinimum(), fy, extent.yMaximum(), ly } );
    }
    std::vector<double> tx = x, ty = y;
    try
    {
      OrvCoordinateTransform ct( from, to );
      ct.transformCoords( static_cast<int>( tx.size() ), tx.data(), ty.data(), nullptr );
    }
    catch ( OrvCsException & )
    {
      return false;
    }
    // A geographic target has no projection whose scales could run away, so a transform without an
    // exception is enough.
    if ( to.geographicFlag() )
      return true;

    // The edges in the target's own longitudes and latitudes, where its projection's scales are read.
    PJ_CONTEXT *ctx = OrvProjContext::get();
    OrvProjPtr target( to.createProjObject( ctx ) );
    OrvProjPtr source( from.createProjObject( ctx ) );
    // Where PROJ cannot give both objects, or the target is not a plain projected system, the
    // scale test is skipped and the successful transform above decides.
    if ( !target || !source || proj_get_type( target.get() ) != PJ_TYPE_PROJECTED_CRS )
      return true;
    OrvProjPtr geodetic( proj_crs_get_geodetic_crs( ctx, target.get() ) );
    OrvProjPtr op( geodetic ? proj_create_crs_to_crs_from_pj( ctx, source.get(), geodetic.get(), nullptr, nullptr ) : nullptr );
    // Normalizing puts x or longitude first on both sides; without it a system defined latitude
    // first would have its coordinates swapped by the time regularAt() reads them.
    OrvProjPtr lonLat( op ? proj_normalize_for_visualization( ctx, op.get() ) : nullptr );
    if ( !lonLat )
      return false;
    std::vector<double> lon = x, lat = y;
    // Transforms in place, with a stride of one double. Failing points come back as HUGE_VAL
    // instead of an exception, which is why the loop below looks at each value.
    proj_trans_generic( lonLat.get(), PJ_FWD, lon.data(), sizeof( double ), lon.size(), lat.data(), sizeof( double ), lat.size(),
                        nullptr, 0, 0, nullptr, 0, 0 );
    for ( size_t i = 0; i < lon.size(); ++i )
    {
      if ( !std::isfinite( lon[i] ) || !std::isfinite( lat[i] ) || lon[i] == HUGE_VAL )
        return false;
    }
    return regularAt( target.get(), lon, lat );
  }
}

// Gives the box of extent in another system, or an empty rectangle when it cannot be had. If
// either system is invalid the extent comes back unchanged, not empty, so callers that care must
// check validity first.
OrvRectangle OrvWmsUtils::transformed( const OrvRectangle &extent, const OrvCoordinateReferenceSystem &from, const OrvCoordinateReferenceSystem &to )
{
  if ( !from.isValid() || !to.isValid() || from == to )
    return extent;
  try
  {
    if ( edgesTransform( extent, from, to ) )
      return boundingBox( extent, from, to );
  }
  catch ( OrvCsException & )
  {
    // Left to the area of use, below.
  }
  try
  {
    // Where the edges cannot be transformed (latitudes past 85 degrees in
    // web Mercator, say), what lies outside the target's area of use is
    // left out first: they would reach infinity, or wrap round to nonsense.
    OrvRectangle source = extent;
    // The whole world in EPSG:4326, for example, fails the edge test for web Mercator at the
    // poles. That area of use ends near 85.06 degrees, so the extent is cut to those latitudes and
    // then transforms to finite values. An empty area, unknown or across the antimeridian, leaves
    // the extent unclipped.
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
        // Carried back to the source system, the clipped part can have a bounding box larger than
        // itself; intersecting with extent keeps the result from growing beyond what was asked.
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

// Only direct children are looked at, so for nested groups this must run on the inner layers
// before the outer ones. Boxes are widened, never shrunk, and a box of a kind or CRS the layer
// lacks is not added.
void OrvWmsUtils::holdChildBoxes( QDomDocument &doc, QDomElement &layer )
{
  auto widenText = [&]( QDomElement &box, const QDomElement &child, const QString &name, bool lower ) {
    QDomElement own = box.firstChildElement( name );
    const double theirs = child.firstChildElement( name ).text().toDouble();
    // A missing bound is taken from the child. Otherwise it is replaced only if the child reaches
    // further: an own west of 5 becomes 3 with a child's 3, and stays 5 with a child's 7.
    if ( own.isNull() || ( lower ? theirs < own.text().toDouble() : theirs > own.text().toDouble() ) )
    {
      QDomElement replacement = doc.createElement( name );
      replacement.appendChild( doc.createTextNode( number( theirs ) ) );
      if ( own.isNull() )
        box.appendChild( replacement );
      else
        box.replaceChild( replacement, own );
    }
  };
  auto widenAttributes = [&]( QDomElement &box, const QDomElement &child ) {
    for ( const QString &name : { QStringLiteral( "minx" ), QStringLiteral( "miny" ) } )
      box.setAttribute( name, number( std::min( box.attribute( name ).toDouble(), child.attribute( name ).toDouble() ) ) );
    for ( const QString &name : { QStringLiteral( "maxx" ), QStringLiteral( "maxy" ) } )
      box.setAttribute( name, number( std::max( box.attribute( name ).toDouble(), child.attribute( name ).toDouble() ) ) );
  };
  auto crsOf = []( const QDomElement &box ) {
    return box.hasAttribute( QStringLiteral( "CRS" ) ) ? box.attribute( QStringLiteral( "CRS" ) ) : box.attribute( QStringLiteral( "SRS" ) );
  };

  for ( QDomElement child = layer.firstChildElement( QStringLiteral( "Layer" ) ); !child.isNull(); child = child.nextSiblingElement( QStringLiteral( "Layer" ) ) )
  {
    const QDomElement geo130 = child.firstChildElement( QStringLiteral( "EX_GeographicBoundingBox" ) );
    QDomElement own130 = layer.firstChildElement( QStringLiteral( "EX_GeographicBoundingBox" ) );
    if ( !geo130.isNull() && !own130.isNull() )
    {
      widenText( own130, geo130, QStringLiteral( "westBoundLongitude" ), true );
      widenText( own130, geo130, QStringLiteral( "eastBoundLongitude" ), false );
      widenText( own130, geo130, QStringLiteral( "southBoundLatitude" ), true );
      widenText( own130, geo130, QStringLiteral( "northBoundLatitude" ), false );
    }
    const QDomElement geo111 = child.firstChildElement( QStringLiteral( "LatLonBoundingBox" ) );
    QDomElement own111 = layer.firstChildElement( QStringLiteral( "LatLonBoundingBox" ) );
    if ( !geo111.isNull() && !own111.isNull() )
      widenAttributes( own111, geo111 );

    for ( QDomElement box = child.firstChildElement( QStringLiteral( "BoundingBox" ) ); !box.isNull(); box = box.nextSiblingElement( QStringLiteral( "BoundingBox" ) ) )
    {
      QDomElement own = layer.firstChildElement( QStringLiteral( "BoundingBox" ) );
      while ( !own.isNull() && crsOf( own ) != crsOf( box ) )
        own = own.nextSiblingElement( QStringLiteral( "BoundingBox" ) );
      if ( !own.isNull() )
        widenAttributes( own, box );
    }
  }
}

QString OrvWmsUtils::number( double value )
{
  // Plain decimals (60, not 6e+01), the fewest that read back exactly.
  if ( std::isfinite( value ) && std::fabs( value ) < 1e15 )
  {
    // 60 needs no decimals and 0.1 needs one. A value as small as 1e-20 does not read back even
    // with 17 decimals and falls through to the exponent form below, as do values from 1e15 up.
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
  // The CRS list above is written even for a layer without a usable extent; only the boxes are
  // left out.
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
    // An identifier that cannot be resolved still stands in the CRS list but gets no box.
    if ( !crs.createFromOgcWmsCrs( authid ) )
      continue;
    OrvRectangle r = transformed( extent, extentCrs, crs );
    if ( r.isEmpty() || !r.isFinite() )
      continue;
    // WMS 1.3.0 gives box coordinates in the axis order of the CRS, so for EPSG:4326 latitude
    // comes first: longitudes 5 to 10 and latitudes 45 to 48 become minx 45, miny 5, maxx 48, maxy
    // 10. In 1.1.1 the longitude stays in minx and maxx.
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

// The parameters come without a leading separator: "A=1" added to "/map" or "/map?" gives
// "/map?A=1", and added to "/map?M=x" gives "/map?M=x&A=1".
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
  // A layer can hold both an unnamed style and one really called "default"; both come out under
  // that name and are merged here.
  names.removeDuplicates();
  return names;
}

// Turns a requested style name into the style manager's. A null result means the layer has no such
// style. An empty name, or "default" in any letter case, stands for the layer's current style,
// which is never returned as null, so callers can tell the two apart. Other names must match
// exactly.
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
    // Only links written as a bare query are completed; the leading question mark is dropped
    // because withParameters() puts in the right separator. Links that start otherwise are left
    // alone.
    if ( href.startsWith( QLatin1Char( '?' ) ) )
      e.setAttribute( QStringLiteral( "xlink:href" ), withParameters( url, href.mid( 1 ) ) );
  }
}

QString OrvWmsUtils::negotiatedVersion( const QMap<QString, QString> &parameters )
{
  const QString v = parameters.value( QStringLiteral( "VERSION" ) );
  if ( v.isEmpty() )
    return parameters.value( QStringLiteral( "WMTVER" ) ) == QLatin1String( "1.1.1" ) ? QStringLiteral( "1.1.1" ) : QStringLiteral( "1.3.0" );
  // Negotiation: a version below 1.3.0 gets 1.1.1, the highest below it
  // that is served (or the lowest served); 1.3.0 and later get 1.3.0.
  const QStringList parts = v.split( QLatin1Char( '.' ) );
  QList<int> numbers;
  for ( const QString &part : parts )
  {
    bool ok = false;
    numbers << part.trimmed().toInt( &ok );
    if ( !ok )
      return QStringLiteral( "1.3.0" );
  }
  // Padding guarantees that the second number exists below: "1" becomes 1, 0, 0 and yields 1.1.1.
  // "1.2" yields 1.1.1 too, and "2" yields 1.3.0.
  while ( numbers.size() < 3 )
    numbers << 0;
  const bool below130 = numbers.at( 0 ) < 1 || ( numbers.at( 0 ) == 1 && numbers.at( 1 ) < 3 );
  return below130 ? QStringLiteral( "1.1.1" ) : QStringLiteral( "1.3.0" );
}

QByteArray OrvWmsUtils::withDocumentType( const QByteArray &xml, const QByteArray &root, const QByteArray &dtd, const QByteArray &declarations )
{
  QByteArray bytes = xml;
  const int declarationEnd = bytes.startsWith( "<?xml" ) ? bytes.indexOf( "?>" ) + 2 : 0;
  QByteArray declaration = "<!DOCTYPE " + root + " SYSTEM \"" + dtd + '"';
  if ( !declarations.isEmpty() )
    declaration += " [\n" + declarations + ']';
  declaration += '>';
  // XML allows nothing before its declaration, so the document type goes right after it, or at the
  // very start when there is none.
  bytes.insert( declarationEnd, declarationEnd > 0 ? "\n" + declaration : declaration + "\n" );
  return bytes;
}

void OrvWmsUtils::declareLinkNamespaceWhereUsed( QDomDocument &doc )
{
  const QString declaration = QStringLiteral( "xmlns:xlink" );
  // Element by element in document order, without recursion.
  QDomNode node = doc.documentElement();
  while ( !node.isNull() )
  {
    QDomElement e = node.toElement();
    if ( !e.isNull() && !e.hasAttribute( declaration ) )
    {
      const QDomNamedNodeMap attributes = e.attributes();
      for ( int i = 0; i < attributes.size(); ++i )
      {
        if ( attributes.item( i ).nodeName().startsWith( QLatin1String( "xlink:" ) ) )
        {
          e.setAttribute( declaration, QStringLiteral( "http://www.w3.org/1999/xlink" ) );
          break;
        }
      }
    }
    if ( node.hasChildNodes() )
    {
      node = node.firstChild();
      continue;
    }
    // With no child to enter, climb until a node has a next sibling. From the last node this
    // passes the document itself, whose parent is null, and so ends the walk.
    while ( !node.isNull() && node.nextSibling().isNull() )
      node = node.parentNode();
    if ( !node.isNull() )
      node = node.nextSibling();
  }
}
