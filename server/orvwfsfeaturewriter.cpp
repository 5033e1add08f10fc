/*
 * Appends features to a caller's byte array as the text of a WFS answer. A caller sets the CRS and
 * multi-type options, then calls begin(), write() per feature and end(). GML geometries pass
 * through small DOM documents whose text is fitted to the prefixes declared on the collection's
 * root. write() also gathers the box of the geometries it writes, which begin() states for GML 2,
 * so a bounded collection needs its features written to another array first. The box and the comma
 * state are mutable and change in const methods, so one writer serves one collection at a time.
 */
#include "server/orvwfsfeaturewriter.h"

#include <QDateTime>
#include <QDomDocument>
#include <QTransform>

#include <cmath>

#include "crs/orvcoordinatetransform.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "geometry/orvabstractgeometryv2.h"
#include "geometry/orvgeometry.h"
#include "geometry/orvgeometryutils.h"
#include "geometry/orvpointv2.h"
#include "ogc/orvgmlcoordinates.h"
#include "ogc/orvjsonutils.h"
#include "ogc/orvogcutils.h"
#include "runtime/orvexception.h"
#include "runtime/orvxmlutils.h"
#include "server/orvwfsschema.h"

namespace
{
  // toHtmlEscaped() replaces double quotes as well as angle brackets and ampersands, so the result
  // fits attribute values such as xsi:schemaLocation as well as element text.
  QByteArray escaped( const QString &text )
  {
    return OrvXmlUtils::safeText( text ).toHtmlEscaped().toUtf8();
  }

  //! The GML elements of \a doc (made in gml's namespace) as text with the gml prefix.
  QByteArray gmlText( const QDomDocument &doc )
  {
    QByteArray text = OrvXmlUtils::toByteArray( doc, -1 );
    // The elements are written with gml's namespace as their default: name its prefix.
    text.replace( " xmlns=\"http://www.opengis.net/gml\"", "" );
    // The first replacement turns <Point> into <gml:Point> but </Point> into <gml:/Point>, which
    // the second mends to </gml:Point>. Text inside the elements is not touched, as serialized XML
    // holds a literal < as an entity.
    text.replace( "<", "<gml:" ).replace( "<gml:/", "</gml:" );
    return text.trimmed();
  }

  QString gmlValueText( const QVariant &value )
  {
    // Seventeen significant digits are enough for a reader to get back the very same double.
    if ( value.type() == QVariant::Double )
      return QString::number( value.toDouble(), 'g', 17 );
    return value.toString();
  }
}

std::unique_ptr<OrvGeometry> OrvWfsFeatureWriter::writableGeometry( const OrvGeometry *geometry, const OrvCoordinateTransform *transform )
{
  // Checked before the copy is made, so a geometry that cannot be written costs neither a copy nor
  // a transformation.
  if ( !geometry || !geometry->constGet() || !OrvGeometryUtils::hasFiniteVertices( *geometry->constGet() ) )
    return nullptr;
  std::unique_ptr<OrvGeometry> copy( new OrvGeometry( *geometry ) );
  if ( transform )
  {
    // A failed transformation shows either as a non-zero result or as an exception; both end as a
    // null geometry, so one bad feature does not abort the answer.
    try
    {
      if ( copy->transform( *transform ) != 0 )
        return nullptr;
    }
    catch ( const OrvCsException & )
    {
      return nullptr;
    }
    // Finite input can still come out of a projection as infinite or NaN, so the vertices are
    // checked again.
    if ( !copy->constGet() || !OrvGeometryUtils::hasFiniteVertices( *copy->constGet() ) )
      return nullptr;
  }
  return copy;
}

bool OrvWfsFeatureWriter::formatFromName( const QString &name, const QString &version, Format &format )
{
  // Case and blanks do not count: "text/xml; subtype=GML/3.1.1" is compared as
  // "text/xml;subtype=gml/3.1.1". When no name matches, format keeps the value the caller gave it.
  const QString n = name.toLower().remove( QLatin1Char( ' ' ) );
  if ( n.isEmpty() )
    format = version == QLatin1String( "1.0.0" ) ? Gml2 : Gml3;
  else if ( n == QLatin1String( "gml2" ) || n == QLatin1String( "text/xml;subtype=gml/2.1.2" ) || n == QLatin1String( "xmlschema" ) )
    format = Gml2;
  else if ( n == QLatin1String( "gml3" ) || n == QLatin1String( "text/xml;subtype=gml/3.1.1" ) || n == QLatin1String( "text/xml" ) )
    format = Gml3;
  else if ( n == QLatin1String( "geojson" ) || n == QLatin1String( "application/json" ) || n == QLatin1String( "application/vnd.geo+json" ) || n == QLatin1String( "json" ) )
    format = GeoJson;
  else
    return false;
  return true;
}

OrvWfsFeatureWriter::OrvWfsFeatureWriter( Format format, int precision, const QString &describeUrl )
  : mFormat( format )
  , mPrecision( precision )
  , mDescribeUrl( describeUrl )
{
}

void OrvWfsFeatureWriter::setCrs( const OrvCoordinateReferenceSystem &crs, const QString &srsName )
{
  mCrs = crs;
  mSrsName = srsName.isEmpty() ? crs.authid() : srsName;
  // Axes are swapped for an explicitly given name alone; with the fallback to the authority id,
  // coordinates stay in x, y order.
  mLatitudeFirst = !srsName.isEmpty() && OrvGmlCoordinates::swapsAxes( srsName );
}

OrvWfsFeatureWriter::~OrvWfsFeatureWriter() = default;

QString OrvWfsFeatureWriter::contentType( Format format )
{
  switch ( format )
  {
    case Gml2:
      return QStringLiteral( "text/xml; subtype=gml/2.1.2; charset=utf-8" );
    case Gml3:
      return QStringLiteral( "text/xml; subtype=gml/3.1.1; charset=utf-8" );
    case GeoJson:
      break;
  }
  return QStringLiteral( "application/vnd.geo+json; charset=utf-8" );
}

void OrvWfsFeatureWriter::begin( QByteArray &out, long numberOfFeatures ) const
{
  // Starts the commas of a GeoJSON collection afresh. The box is deliberately left alone here,
  // since it may come from features already written.
  mFirst = true;
  if ( mFormat == GeoJson )
  {
    out += "{\"type\": \"FeatureCollection\",\n\"features\": [\n";
    return;
  }
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs\" "
         "xmlns:ogc=\"http://www.opengis.net/ogc\" xmlns:gml=\"http://www.opengis.net/gml\" xmlns:orvo=\"";
  out += OrvWfsSchema::NAMESPACE;
  out += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  if ( !mDescribeUrl.isEmpty() )
    out += QByteArray( " xsi:schemaLocation=\"" ) + OrvWfsSchema::NAMESPACE + ' ' + escaped( mDescribeUrl ) + "\"";
  // Zero is a count like another and is written; a negative number leaves out both the count and
  // the time stamp.
  if ( numberOfFeatures >= 0 )
  {
    out += " numberOfFeatures=\"" + QByteArray::number( static_cast<qlonglong>( numberOfFeatures ) ) + "\" timeStamp=\"";
    out += QDateTime::currentDateTimeUtc().toString( Qt::ISODate ).toUtf8() + "\"";
  }
  out += ">\n";
  if ( mFormat == Gml2 )
  {
    out += "<gml:boundedBy>";
    if ( !mHasBounds )
      out += "<gml:null>unknown</gml:null>";
    else
    {
      QDomDocument doc;
      QDomElement box = OrvOgcUtils::rectangleToGMLBox( &mBounds, doc, mPrecision );
      if ( mCrs.isValid() )
        box.setAttribute( QStringLiteral( "srsName" ), mSrsName );
      doc.appendChild( box );
      // The collection's root already declares the gml prefix, so the declaration repeated on the
      // box is dropped.
      out += OrvXmlUtils::toByteArray( doc, -1 ).replace( " xmlns:gml=\"http://www.opengis.net/gml\"", "" ).trimmed();
    }
    out += "</gml:boundedBy>\n";
  }
}

void OrvWfsFeatureWriter::write( QByteArray &out, const QString &typeName, const OrvFeature &feature, const OrvFields &fields,
                                 const QStringList &propertyNames, const QList<int> &attributes, bool withGeometry, const OrvCoordinateTransform *transform ) const
{
  std::unique_ptr<OrvGeometry> geometry;
  if ( withGeometry )
    geometry = writableGeometry( feature.constGeometry(), transform );
  // The order matters from here on: the type is made multi, the axes are swapped, and then the box
  // is taken, so that the bounds agree with the coordinates written.
  if ( geometry && mMultiType )
    geometry->convertToMultiType();
  // The matrix gives x' = y and y' = x, so (10, 50) becomes (50, 10). GeoJSON keeps x before y
  // whatever the CRS name.
  if ( geometry && mLatitudeFirst && mFormat != GeoJson )
    geometry->transform( QTransform( 0, 1, 1, 0, 0, 0 ) );
  if ( geometry )
  {
    const OrvRectangle box = geometry->boundingBox();
    if ( mHasBounds )
      mBounds.combineExtentWith( box );
    else
      mBounds = box;
    mHasBounds = true;
  }
  if ( mFormat == GeoJson )
  {
    // The comma goes before a feature rather than after it, so the last one leaves no trailing
    // comma, which JSON forbids.
    if ( !mFirst )
      out += ",\n";
    mFirst = false;
    out += "{\"type\": \"Feature\", \"id\": \"" + typeName.toUtf8() + '.' + QByteArray::number( feature.id() ) + "\", ";
    out += "\"geometry\": " + ( geometry ? geometry->exportToGeoJSON( mPrecision ).toUtf8() : QByteArray( "null" ) ) + ", ";
    out += "\"properties\": {";
    bool first = true;
    // The same index serves the fields and the feature's attributes, so fields must be the
    // feature's full field list and not a selection.
    for ( int i : attributes )
    {
      if ( !first )
        out += ", ";
      first = false;
      out += OrvJSONUtils::encodeValue( fields.at( i ).name() ).toUtf8() + ": " + OrvJSONUtils::encodeValue( feature.attribute( i ) ).toUtf8();
    }
    out += "}}";
    return;
  }
  const bool gml3 = mFormat == Gml3;
  const QByteArray type = typeName.toUtf8();
  // GML 3 identifies a feature by gml:id, GML 2 by fid. The value, such as roads.12, has the form
  // that OrvWfsSchema::readFeatureId() takes apart again.
  out += "<gml:featureMember>\n<orvo:" + type + ( gml3 ? " gml:id=\"" : " fid=\"" ) + type + '.' + QByteArray::number( feature.id() ) + "\">\n";
  if ( geometry )
  {
    QDomDocument doc;
    QDomElement g = OrvOgcUtils::geometryToGML( geometry.get(), doc, gml3 ? QStringLiteral( "GML3" ) : QStringLiteral( "GML2" ), mPrecision );
    // A geometry with no GML form leaves the feature without its geometry element, which the
    // described schema allows.
    if ( !g.isNull() )
    {
      if ( mCrs.isValid() )
        g.setAttribute( QStringLiteral( "srsName" ), mSrsName );
      doc.appendChild( g );
      out += "<orvo:geometry>" + gmlText( doc ) + "</orvo:geometry>\n";
    }
  }
  for ( int i : attributes )
  {
    const QVariant value = feature.attribute( i );
    const QByteArray name = propertyNames.at( i ).toUtf8();
    // A null attribute is left out instead of being written empty, so a reader can tell it from an
    // empty string; the schema gives attributes minOccurs 0 for this.
    if ( value.isNull() )
      continue;
    out += "<orvo:" + name + '>' + escaped( gmlValueText( value ) ) + "</orvo:" + name + ">\n";
  }
  out += "</orvo:" + type + ">\n</gml:featureMember>\n";
}

void OrvWfsFeatureWriter::end( QByteArray &out ) const
{
  if ( mFormat == GeoJson )
    out += "\n]}\n";
  else
    out += "</wfs:FeatureCollection>\n";
}
