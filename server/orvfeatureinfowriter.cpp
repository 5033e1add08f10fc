/*
 * Turns the features found per layer into one document, in the form the requested format names.
 * write() picks the writer and sets the content type; the plain, HTML and XML writers go through
 * layers, features and shown attributes in the same nesting. The GML writer first settles a type
 * name for each layer, then lets one feature writer produce the members. It depends on what
 * setFeatureService() stored, so that call has to come before write() when the answer should match
 * the feature service.
 */
#include "server/orvfeatureinfowriter.h"

#include <QDomDocument>

#include "crs/orvcoordinatetransform.h"
#include "geometry/orvgeometry.h"
#include "runtime/orvxmlutils.h"
#include "server/orvpublishedcrs.h"
#include "server/orvwfsfeaturewriter.h"
#include "server/orvwfsschema.h"
#include "server/orvwmsutils.h"
#include "vector/orvvectorlayer.h"

namespace
{
  QString nullableText( const QVariant &value )
  {
    // The null test comes first because a null variant that has a type can convert to that type's
    // default, such as "0" for an integer, which would read as a real value.
    return value.isNull() ? QString() : value.toString();
  }

  //! The geometry shown for \a feature (null when none can be written, as in GetFeature).
  std::unique_ptr<OrvGeometry> shownGeometry( const OrvFeature &feature )
  {
    return OrvWfsFeatureWriter::writableGeometry( feature.constGeometry(), nullptr );
  }
}

void OrvFeatureInfoWriter::setFeatureService( const QString &serviceUrl, const QHash<QString, QString> &typeNames, const OrvCoordinateReferenceSystem &projectCrs )
{
  // Only gml() reads these three. While they are unset, mTypeNames is empty, so each layer counts
  // as unpublished and no schema address is made.
  mServiceUrl = serviceUrl;
  mTypeNames = typeNames;
  mProjectCrs = projectCrs;
}

QByteArray OrvFeatureInfoWriter::write( const QList<LayerFeatures> &layers, const QString &format, QString &contentType ) const
{
  // Case and spaces do not matter: "Text/ HTML" is compared as "text/html".
  const QString f = format.toLower().remove( QLatin1Char( ' ' ) );
  if ( f == QLatin1String( "text/plain" ) )
  {
    contentType = QStringLiteral( "text/plain; charset=utf-8" );
    return plain( layers );
  }
  if ( f == QLatin1String( "text/html" ) )
  {
    contentType = QStringLiteral( "text/html; charset=utf-8" );
    return html( layers );
  }
  if ( f == QLatin1String( "text/xml" ) )
  {
    contentType = QStringLiteral( "text/xml; charset=utf-8" );
    return xml( layers );
  }
  if ( f == QLatin1String( "application/vnd.ogc.gml" ) || f == QLatin1String( "application/vnd.ogc.gml/3.1.1" ) )
  {
    // The content type repeats the format as normalised above, so the answer keeps the version
    // suffix exactly when the request had it; the same suffix selects GML 3.
    contentType = f + QStringLiteral( "; charset=utf-8" );
    return gml( layers, f.endsWith( QLatin1String( "3.1.1" ) ) );
  }
  // No format matched: contentType is left as the caller passed it, and the null array is the only
  // sign.
  return QByteArray();
}

QByteArray OrvFeatureInfoWriter::plain( const QList<LayerFeatures> &layers ) const
{
  QString text = QStringLiteral( "GetFeatureInfo results\n" );
  for ( const LayerFeatures &l : layers )
  {
    text += QStringLiteral( "\nLayer '%1'\n" ).arg( l.name );
    for ( const OrvFeature &feature : l.features )
    {
      text += QStringLiteral( "Feature %1\n" ).arg( feature.id() );
      // Name and value are filled in by one arg() call, which replaces both markers at once, so a
      // value that itself contains "%1" or "%2" is written as it is.
      for ( const QString &a : l.attributes )
        text += QStringLiteral( "%1 = '%2'\n" ).arg( a, nullableText( feature.attribute( a ) ) );
      const std::unique_ptr<OrvGeometry> geometry = mWithGeometry ? shownGeometry( feature ) : nullptr;
      if ( geometry )
        text += QStringLiteral( "geometry = '%1'\n" ).arg( geometry->exportToWkt( mPrecision ) );
    }
  }
  return text.toUtf8();
}

QByteArray OrvFeatureInfoWriter::html( const QList<LayerFeatures> &layers ) const
{
  QString text = QStringLiteral( "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>GetFeatureInfo results</title></head><body>\n" );
  for ( const LayerFeatures &l : layers )
  {
    // Layer names, attribute names and values are escaped before they enter the page, since each
    // may hold characters such as < or & that would be read as markup.
    text += QStringLiteral( "<table border=\"1\"><caption>%1</caption>\n" ).arg( l.name.toHtmlEscaped() );
    text += QStringLiteral( "<tr><th>id</th>" );
    for ( const QString &a : l.attributes )
      text += QStringLiteral( "<th>%1</th>" ).arg( a.toHtmlEscaped() );
    text += QStringLiteral( "</tr>\n" );
    for ( const OrvFeature &feature : l.features )
    {
      text += QStringLiteral( "<tr><td>%1</td>" ).arg( feature.id() );
      for ( const QString &a : l.attributes )
        text += QStringLiteral( "<td>%1</td>" ).arg( nullableText( feature.attribute( a ) ).toHtmlEscaped() );
      text += QStringLiteral( "</tr>\n" );
    }
    text += QStringLiteral( "</table>\n" );
  }
  text += QStringLiteral( "</body></html>\n" );
  return text.toUtf8();
}

QByteArray OrvFeatureInfoWriter::xml( const QList<LayerFeatures> &layers ) const
{
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  QDomElement root = doc.createElement( QStringLiteral( "GetFeatureInfoResponse" ) );
  doc.appendChild( root );
  for ( const LayerFeatures &l : layers )
  {
    QDomElement le = doc.createElement( QStringLiteral( "Layer" ) );
    le.setAttribute( QStringLiteral( "name" ), l.name );
    for ( const OrvFeature &feature : l.features )
    {
      QDomElement fe = doc.createElement( QStringLiteral( "Feature" ) );
      fe.setAttribute( QStringLiteral( "id" ), QString::number( feature.id() ) );
      for ( const QString &a : l.attributes )
      {
        QDomElement ae = doc.createElement( QStringLiteral( "Attribute" ) );
        ae.setAttribute( QStringLiteral( "name" ), a );
        ae.setAttribute( QStringLiteral( "value" ), nullableText( feature.attribute( a ) ) );
        fe.appendChild( ae );
      }
      // The geometry is appended as one more Attribute element after the real ones, told from them
      // by its type "derived". A feature without a writable geometry simply lacks it.
      const std::unique_ptr<OrvGeometry> geometry = mWithGeometry ? shownGeometry( feature ) : nullptr;
      if ( geometry )
      {
        QDomElement ae = doc.createElement( QStringLiteral( "Attribute" ) );
        ae.setAttribute( QStringLiteral( "name" ), QStringLiteral( "geometry" ) );
        ae.setAttribute( QStringLiteral( "value" ), geometry->exportToWkt( mPrecision ) );
        ae.setAttribute( QStringLiteral( "type" ), QStringLiteral( "derived" ) );
        fe.appendChild( ae );
      }
      le.appendChild( fe );
    }
    root.appendChild( le );
  }
  return OrvXmlUtils::toByteArray( doc );
}

QByteArray OrvFeatureInfoWriter::gml( const QList<LayerFeatures> &layers, bool gml3 ) const
{
  // A layer the feature service publishes is its type there, which its
  // DescribeFeatureType describes; layers of one other name are written as
  // one type, named apart from the service's.
  QStringList others;
  for ( const LayerFeatures &l : layers )
  {
    // An entry without a layer is passed over here and in both loops below, so each layer that
    // needs a name from this list is sure to be in it.
    if ( l.layer && !mTypeNames.contains( l.layer->id() ) && !others.contains( l.name ) )
      others << l.name;
  }
  // Runs parallel to others: the name at one index belongs to the layer name at the same index.
  // The service's own type names are passed along to be kept apart from.
  const QStringList otherTypes = OrvWfsSchema::xmlNames( others, mTypeNames.values() );
  QStringList described;
  for ( const LayerFeatures &l : layers )
  {
    const QString type = l.layer ? mTypeNames.value( l.layer->id() ) : QString();
    // Only published types that have a feature in the answer are described, each once. For an
    // unpublished layer value() gives an empty name, which drops out here.
    if ( !type.isEmpty() && !l.features.isEmpty() && !described.contains( type ) )
      described << type;
  }
  // With two types, both names go into one TYPENAME, joined by a comma and then encoded. Both
  // markers must be replaced in a single arg() call: a second call would take an encoded "%20" in
  // a name for a marker.
  const QString describeUrl = described.isEmpty() ? QString()
                              : OrvWmsUtils::withParameters( mServiceUrl, QStringLiteral( "SERVICE=WFS&VERSION=%1&REQUEST=DescribeFeatureType&TYPENAME=%2" )
                                  .arg( gml3 ? QStringLiteral( "1.1.0" ) : QStringLiteral( "1.0.0" ), OrvWmsUtils::percentEncoded( described.join( QLatin1Char( ',' ) ) ) ) );
  OrvWfsFeatureWriter writer( gml3 ? OrvWfsFeatureWriter::Gml3 : OrvWfsFeatureWriter::Gml2, mPrecision, describeUrl );
  QByteArray members;
  for ( const LayerFeatures &l : layers )
  {
    if ( !l.layer )
      continue;
    const OrvVectorLayer *layer = l.layer;
    const QString type = mTypeNames.contains( layer->id() ) ? mTypeNames.value( layer->id() ) : otherTypes.at( others.indexOf( l.name ) );
    const OrvFields &fields = layer->fields();
    // The property names cover all fields of the layer, while attributes below holds the indexes
    // of the shown ones; the feature writer gets both, so the indexes must refer to this same
    // field list.
    const QStringList properties = OrvWfsSchema::propertyNames( fields, layer->isSpatial() );
    QList<int> attributes;
    for ( const QString &a : l.attributes )
    {
      const int index = fields.fieldNameIndex( a );
      // A shown name that is no field of the layer gives a negative index and is left out.
      if ( index >= 0 )
        attributes << index;
    }
    // In the CRS the feature service publishes the layer in, as its types say.
    const OrvCoordinateReferenceSystem published = OrvPublishedCrs::of( layer->crs(), mProjectCrs );
    std::unique_ptr<OrvCoordinateTransform> transform;
    // Without a valid layer CRS, or when it is already the published one, the pointer stays null
    // and the writer gets no transform.
    if ( layer->crs().isValid() && !( published == layer->crs() ) )
      transform.reset( new OrvCoordinateTransform( layer->crs(), published ) );
    // The writer is shared by all layers, so its CRS and multi type setting are set anew before
    // the features of each one.
    writer.setCrs( published, QString() );
    writer.setMultiType( OrvWfsSchema::writesMultiType( layer ) );
    for ( const OrvFeature &feature : l.features )
      writer.write( members, type, feature, fields, properties, attributes, layer->isSpatial(), transform.get() );
  }
  // The members were collected in their own buffer, so begin() runs after the writer has seen
  // every feature; they are then put between the opening and the closing part.
  QByteArray out;
  writer.begin( out );
  out += members;
  writer.end( out );
  return out;
}
