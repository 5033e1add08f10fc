/*
 * Rewrites the geometries inside an OGC filter so that they are in the CRS of the layer the filter
 * is applied to. convert() walks the element tree down to the spatial operators, and inLayerCrs()
 * makes the replacement for each geometry operand, or a null element when the operand can stay.
 * The tree is changed in place. A geometry that cannot be read or transformed ends the request
 * with a service exception, so it is never compared in the wrong CRS.
 */
#include "server/orvfiltergeometries.h"

#include <memory>

#include <QDomDocument>
#include <QSet>

#include "runtime/orvexception.h"
#include "crs/orvcoordinatetransform.h"
#include "geometry/orvgeometry.h"
#include "ogc/orvgmlcoordinates.h"
#include "ogc/orvogcutils.h"
#include "server/orvmapserviceexception.h"
#include "server/orvwmsutils.h"

namespace
{
  QString localNameOf( const QDomElement &e )
  {
    // localName() is empty for elements made without namespace processing; the part after the last
    // colon then serves, so "gml:Box" and "Box" both give "Box".
    return e.localName().isEmpty() ? e.tagName().section( QLatin1Char( ':' ), -1 ) : e.localName();
  }

  bool isSpatialOperator( const QString &name )
  {
    static const QSet<QString> names
    {
      QStringLiteral( "BBOX" ), QStringLiteral( "Intersects" ), QStringLiteral( "Contains" ), QStringLiteral( "Within" ),
      QStringLiteral( "Touches" ), QStringLiteral( "Crosses" ), QStringLiteral( "Overlaps" ), QStringLiteral( "Disjoint" ),
      QStringLiteral( "Equals" ), QStringLiteral( "DWithin" ), QStringLiteral( "Beyond" ),
    };
    return names.contains( name );
  }

  /**
   * Whether \a name, of an operand of a spatial operator, names no GML
   * geometry but an expression of the filter (the feature's geometry by
   * its property, a function, arithmetic) or DWithin's distance.
   */
  bool isExpression( const QString &name )
  {
    // Any other operand of a spatial operator is taken for a geometry, so a new kind of expression
    // has to be added here or it would be handed to the GML reader.
    static const QSet<QString> names
    {
      QStringLiteral( "PropertyName" ), QStringLiteral( "Function" ), QStringLiteral( "Distance" ), QStringLiteral( "Add" ),
      QStringLiteral( "Sub" ), QStringLiteral( "Mul" ), QStringLiteral( "Div" ),
    };
    return names.contains( name );
  }

  OrvMapServiceException unreadable( const QString &srsName )
  {
    return OrvMapServiceException::invalidParameter( QStringLiteral( "A geometry of the filter in %1 cannot be brought into the layer's CRS" ).arg( srsName ) );
  }

  //! \a operand in \a layerCrs, or a null element when it needs no work (it names no CRS and \a defaultCrs is the layer's).
  QDomElement inLayerCrs( const QDomElement &operand, const OrvCoordinateReferenceSystem &layerCrs, const OrvCoordinateReferenceSystem &defaultCrs )
  {
    const QString srsName = operand.attribute( QStringLiteral( "srsName" ) ).trimmed();
    // An operand that names a CRS goes on even when it is the layer's own, because its axes may
    // still be written in the other order.
    if ( srsName.isEmpty() && ( !defaultCrs.isValid() || defaultCrs == layerCrs ) )
      return QDomElement();
    const OrvCoordinateReferenceSystem crs = srsName.isEmpty() ? defaultCrs : OrvGmlCoordinates::crsFromSrsName( srsName );
    if ( !crs.isValid() )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "srsName \"%1\" of the filter is no coordinate reference system the server knows" ).arg( srsName ) );
    // A document handle shares its data, so elements created through it belong to the filter's
    // document and can be put into its tree.
    QDomDocument doc = operand.ownerDocument();
    const QString name = localNameOf( operand );
    if ( name == QLatin1String( "Box" ) || name == QLatin1String( "Envelope" ) )
    {
      OrvRectangle box = name == QLatin1String( "Box" ) ? OrvOgcUtils::rectangleFromGMLBox( operand ) : OrvOgcUtils::rectangleFromGMLEnvelope( operand );
      if ( box.isNull() )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "A %1 of the filter is not GML the server reads" ).arg( name ) );
      // Swapped back before the transform, which expects x first: a box from 50,7 to 51,8 becomes
      // one from 7,50 to 8,51.
      if ( OrvGmlCoordinates::swapsAxes( srsName ) )
        box.invert();
      if ( layerCrs.isValid() && !( crs == layerCrs ) )
        box = OrvWmsUtils::transformed( box, crs, layerCrs );
      // Checked again because a transform may leave no usable extent, for example with coordinates
      // that are infinite.
      if ( box.isNull() || !box.isFinite() )
        throw unreadable( srsName );
      return OrvOgcUtils::rectangleToGMLBox( &box, doc, 17 );
    }
    std::unique_ptr<OrvGeometry> geometry( OrvOgcUtils::geometryFromGML( operand ) );
    if ( !geometry )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "A geometry of the filter is not GML the server reads" ) );
    if ( layerCrs.isValid() && !( crs == layerCrs ) )
    {
      try
      {
        // A transform can fail by its return value or by an exception; both end in the same
        // message for the client.
        if ( geometry->transform( OrvCoordinateTransform( crs, layerCrs ) ) != 0 )
          throw unreadable( srsName );
      }
      catch ( const OrvCsException & )
      {
        throw unreadable( srsName );
      }
    }
    QDomElement written = OrvOgcUtils::geometryToGML( geometry.get(), doc, QStringLiteral( "GML3" ), 17 );
    if ( written.isNull() )
      throw unreadable( srsName );
    return written;
  }

  void convert( QDomElement &element, const OrvCoordinateReferenceSystem &layerCrs, const OrvCoordinateReferenceSystem &defaultCrs, int depth )
  {
    // Readers refuse deeper filters; their geometries need no work.
    if ( depth > 1000 )
      return;
    // Only elements that are not spatial operators are descended into. For a BBOX inside an And
    // inside the Filter, the depth is 0 at the Filter, 1 at the And and 2 at the BBOX, whose
    // operands are handled right here.
    const bool spatial = isSpatialOperator( localNameOf( element ) );
    for ( QDomElement child = element.firstChildElement(); !child.isNull(); )
    {
      // Fetched before the child may be replaced: once taken out of the tree it has no siblings,
      // and the loop would stop before the remaining operands.
      QDomElement next = child.nextSiblingElement();
      if ( spatial && localNameOf( child ) == QLatin1String( "Literal" ) )
      {
        // A literal holding a GML geometry is that geometry.
        QDomElement held = child.firstChildElement();
        // A literal with only text, such as a number, has no child element and stays as it is.
        if ( !held.isNull() )
        {
          const QDomElement replacement = inLayerCrs( held, layerCrs, defaultCrs );
          if ( !replacement.isNull() )
            child.replaceChild( replacement, held );
        }
      }
      else if ( spatial && !isExpression( localNameOf( child ) ) )
      {
        const QDomElement replacement = inLayerCrs( child, layerCrs, defaultCrs );
        if ( !replacement.isNull() )
          element.replaceChild( replacement, child );
      }
      else if ( !spatial )
        convert( child, layerCrs, defaultCrs, depth + 1 );
      child = next;
    }
  }
}

void OrvFilterGeometries::toLayerCrs( QDomElement &filter, const OrvCoordinateReferenceSystem &layerCrs, const OrvCoordinateReferenceSystem &defaultCrs )
{
  // Operands are replaced one at a time, so when this throws, those before the failing one are
  // already converted and the filter should not be used further.
  convert( filter, layerCrs, defaultCrs, 0 );
}
