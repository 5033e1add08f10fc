#include "server/orvfeatureinfowriter.h"

#include <QDomDocument>

#include "geometry/orvgeometry.h"
#include "ogc/orvogcutils.h"
#include "runtime/orvxmlutils.h"
#include "server/orvwfsfeaturewriter.h"
#include "server/orvwfsschema.h"
#include "vector/orvvectorlayer.h"

namespace
{
  QString nullableText( const QVariant &value )
  {
    return value.isNull() ? QString() : value.toString();
  }

  //! The geometry shown for \a feature (null when none can be written, as in GetFeature).
  std::unique_ptr<OrvGeometry> shownGeometry( const OrvFeature &feature )
  {
    return OrvWfsFeatureWriter::writableGeometry( feature.constGeometry(), nullptr );
  }
}

QByteArray OrvFeatureInfoWriter::write( const QList<LayerFeatures> &layers, const QString &format, QString &contentType ) const
{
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
    contentType = f + QStringLiteral( "; charset=utf-8" );
    return gml( layers, f.endsWith( QLatin1String( "3.1.1" ) ) );
  }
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
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  QDomElement root = doc.createElement( QStringLiteral( "wfs:FeatureCollection" ) );
  root.setAttribute( QStringLiteral( "xmlns:wfs" ), QStringLiteral( "http://www.opengis.net/wfs" ) );
  root.setAttribute( QStringLiteral( "xmlns:gml" ), QStringLiteral( "http://www.opengis.net/gml" ) );
  root.setAttribute( QStringLiteral( "xmlns:orvo" ), QLatin1String( OrvWfsSchema::NAMESPACE ) );
  doc.appendChild( root );
  // Layers of one name are written as one feature type, layers of others as others.
  QStringList names;
  for ( const LayerFeatures &l : layers )
  {
    if ( !names.contains( l.name ) )
      names << l.name;
  }
  const QStringList types = OrvWfsSchema::xmlNames( names );
  for ( const LayerFeatures &l : layers )
  {
    const QString type = types.at( names.indexOf( l.name ) );
    QStringList properties;
    if ( l.layer )
      properties = OrvWfsSchema::propertyNames( l.layer->fields(), l.layer->isSpatial() );
    for ( const OrvFeature &feature : l.features )
    {
      QDomElement member = doc.createElement( QStringLiteral( "gml:featureMember" ) );
      QDomElement fe = doc.createElement( QStringLiteral( "orvo:" ) + type );
      fe.setAttribute( QStringLiteral( "fid" ), QStringLiteral( "%1.%2" ).arg( type ).arg( feature.id() ) );
      const std::unique_ptr<OrvGeometry> geometry = shownGeometry( feature );
      if ( geometry )
      {
        QDomElement ge = doc.createElement( QStringLiteral( "orvo:geometry" ) );
        QDomElement g = OrvOgcUtils::geometryToGML( geometry.get(), doc, gml3 ? QStringLiteral( "GML3" ) : QStringLiteral( "GML2" ), mPrecision );
        ge.appendChild( g );
        fe.appendChild( ge );
      }
      for ( const QString &a : l.attributes )
      {
        const int index = l.layer ? l.layer->fields().fieldNameIndex( a ) : -1;
        QDomElement ae = doc.createElement( QStringLiteral( "orvo:" ) + ( index >= 0 ? properties.at( index ) : OrvWfsSchema::xmlNames( { a } ).first() ) );
        ae.appendChild( doc.createTextNode( nullableText( feature.attribute( a ) ) ) );
        fe.appendChild( ae );
      }
      member.appendChild( fe );
      root.appendChild( member );
    }
  }
  return OrvXmlUtils::toByteArray( doc );
}
