#include "server/orvwfsschema.h"

#include "crs/orvcoordinatereferencesystem.h"
#include "layers/orvmaplayer.h"
#include "server/orvaccesscontrol.h"
#include "server/orvmapserviceexception.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwfsprojectparser.h"
#include "server/orvwmsutils.h"
#include "vector/orvvectorlayer.h"

namespace
{
  QString gmlGeometryType( OrvVectorLayer *layer )
  {
    switch ( layer->geometryType() )
    {
      case Orvo::Point:
        return Orvo::isMultiType( layer->wkbType() ) ? QStringLiteral( "gml:MultiPointPropertyType" ) : QStringLiteral( "gml:PointPropertyType" );
      case Orvo::Line:
        return Orvo::isMultiType( layer->wkbType() ) ? QStringLiteral( "gml:MultiLineStringPropertyType" ) : QStringLiteral( "gml:LineStringPropertyType" );
      case Orvo::Polygon:
        return Orvo::isMultiType( layer->wkbType() ) ? QStringLiteral( "gml:MultiPolygonPropertyType" ) : QStringLiteral( "gml:PolygonPropertyType" );
      default:
        return QStringLiteral( "gml:GeometryPropertyType" );
    }
  }

  QString xsdType( const QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::Int:
      case QVariant::UInt:
        return QStringLiteral( "int" );
      case QVariant::LongLong:
      case QVariant::ULongLong:
        return QStringLiteral( "long" );
      case QVariant::Double:
        return QStringLiteral( "double" );
      case QVariant::Bool:
        return QStringLiteral( "boolean" );
      case QVariant::Date:
        return QStringLiteral( "date" );
      case QVariant::DateTime:
        return QStringLiteral( "dateTime" );
      default:
        return QStringLiteral( "string" );
    }
  }
}

QString OrvWfsSchema::typeName( const QString &layerName )
{
  QString name = layerName;
  name.replace( QLatin1Char( ' ' ), QLatin1Char( '_' ) );
  return name;
}

void OrvWfsSchema::featureTypeList( const OrvWFSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc )
{
  OrvServerProjectParser *project = parser.projectParser();
  QDomElement list = doc.createElement( QStringLiteral( "FeatureTypeList" ) );
  QDomElement operations = doc.createElement( QStringLiteral( "Operations" ) );
  operations.appendChild( doc.createElement( QStringLiteral( "Query" ) ) );
  list.appendChild( operations );
  for ( const QString &id : parser.wfsLayers() )
  {
    OrvVectorLayer *layer = qobject_cast<OrvVectorLayer *>( project->mapLayerFromLayerId( id ) );
    if ( !layer )
      continue;
    QDomElement type = doc.createElement( QStringLiteral( "FeatureType" ) );
    OrvWmsUtils::appendText( doc, type, QStringLiteral( "Name" ), typeName( project->layerName( project->projectLayerElementsById().value( id ) ) ) );
    OrvWmsUtils::appendText( doc, type, QStringLiteral( "Title" ), layer->title().isEmpty() ? layer->name() : layer->title() );
    OrvWmsUtils::appendText( doc, type, QStringLiteral( "SRS" ), layer->crs().authid() );
    QDomElement ops = doc.createElement( QStringLiteral( "Operations" ) );
    ops.appendChild( doc.createElement( QStringLiteral( "Query" ) ) );
    const QSet<QString> inserts = parser.wfstInsertLayers(), updates = parser.wfstUpdateLayers(), deletes = parser.wfstDeleteLayers();
    const OrvAccessControl *ac = parser.accessControl();
    if ( inserts.contains( id ) && ( !ac || ac->layerInsertPermission( layer ) ) )
      ops.appendChild( doc.createElement( QStringLiteral( "Insert" ) ) );
    if ( updates.contains( id ) && ( !ac || ac->layerUpdatePermission( layer ) ) )
      ops.appendChild( doc.createElement( QStringLiteral( "Update" ) ) );
    if ( deletes.contains( id ) && ( !ac || ac->layerDeletePermission( layer ) ) )
      ops.appendChild( doc.createElement( QStringLiteral( "Delete" ) ) );
    type.appendChild( ops );
    OrvCoordinateReferenceSystem wgs84;
    wgs84.createFromOgcWmsCrs( QStringLiteral( "EPSG:4326" ) );
    const OrvRectangle box = OrvWmsUtils::transformed( layer->extent(), layer->crs(), wgs84 );
    QDomElement bbox = doc.createElement( QStringLiteral( "LatLongBoundingBox" ) );
    bbox.setAttribute( QStringLiteral( "minx" ), OrvWmsUtils::number( box.xMinimum() ) );
    bbox.setAttribute( QStringLiteral( "miny" ), OrvWmsUtils::number( box.yMinimum() ) );
    bbox.setAttribute( QStringLiteral( "maxx" ), OrvWmsUtils::number( box.xMaximum() ) );
    bbox.setAttribute( QStringLiteral( "maxy" ), OrvWmsUtils::number( box.yMaximum() ) );
    type.appendChild( bbox );
    list.appendChild( type );
  }
  parentElement.appendChild( list );
}

void OrvWfsSchema::describeFeatureType( const OrvWFSProjectParser &parser, const QString &typeNames, QDomElement &parentElement, QDomDocument &doc )
{
  QStringList names;
  for ( QString n : typeNames.split( QLatin1Char( ',' ), Qt::SkipEmptyParts ) )
  {
    n = n.trimmed();
    names << ( n.contains( QLatin1Char( ':' ) ) ? n.mid( n.indexOf( QLatin1Char( ':' ) ) + 1 ) : n );
  }
  OrvServerProjectParser *project = parser.projectParser();
  if ( names.isEmpty() )
  {
    for ( const QString &id : parser.wfsLayers() )
      names << typeName( project->layerName( project->projectLayerElementsById().value( id ) ) );
  }
  for ( const QString &name : qAsConst( names ) )
  {
    const QList<OrvMapLayer *> layers = parser.mapLayerFromTypeName( name );
    OrvVectorLayer *layer = layers.isEmpty() ? nullptr : qobject_cast<OrvVectorLayer *>( layers.first() );
    if ( !layer )
      throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "Feature type \"%1\" does not exist" ).arg( name ) );
    QDomElement element = doc.createElement( QStringLiteral( "element" ) );
    element.setAttribute( QStringLiteral( "name" ), name );
    element.setAttribute( QStringLiteral( "type" ), QStringLiteral( "orvo:%1Type" ).arg( name ) );
    element.setAttribute( QStringLiteral( "substitutionGroup" ), QStringLiteral( "gml:_Feature" ) );
    parentElement.appendChild( element );
    QDomElement complex = doc.createElement( QStringLiteral( "complexType" ) );
    complex.setAttribute( QStringLiteral( "name" ), QStringLiteral( "%1Type" ).arg( name ) );
    QDomElement content = doc.createElement( QStringLiteral( "complexContent" ) );
    QDomElement extension = doc.createElement( QStringLiteral( "extension" ) );
    extension.setAttribute( QStringLiteral( "base" ), QStringLiteral( "gml:AbstractFeatureType" ) );
    QDomElement sequence = doc.createElement( QStringLiteral( "sequence" ) );
    if ( layer->isSpatial() )
    {
      QDomElement geom = doc.createElement( QStringLiteral( "element" ) );
      geom.setAttribute( QStringLiteral( "name" ), QStringLiteral( "geometry" ) );
      geom.setAttribute( QStringLiteral( "type" ), gmlGeometryType( layer ) );
      geom.setAttribute( QStringLiteral( "minOccurs" ), QStringLiteral( "0" ) );
      geom.setAttribute( QStringLiteral( "maxOccurs" ), QStringLiteral( "1" ) );
      sequence.appendChild( geom );
    }
    QStringList attributes;
    for ( int i = 0; i < layer->fields().count(); ++i )
      attributes << layer->fields().at( i ).name();
    if ( parser.accessControl() )
      attributes = parser.accessControl()->layerAttributes( layer, attributes );
    for ( const QString &attribute : qAsConst( attributes ) )
    {
      const int index = layer->fields().fieldNameIndex( attribute );
      QDomElement e = doc.createElement( QStringLiteral( "element" ) );
      e.setAttribute( QStringLiteral( "name" ), typeName( attribute ) );
      e.setAttribute( QStringLiteral( "type" ), xsdType( layer->fields().at( index ).type() ) );
      e.setAttribute( QStringLiteral( "nillable" ), QStringLiteral( "true" ) );
      e.setAttribute( QStringLiteral( "minOccurs" ), QStringLiteral( "0" ) );
      sequence.appendChild( e );
    }
    extension.appendChild( sequence );
    content.appendChild( extension );
    complex.appendChild( content );
    parentElement.appendChild( complex );
  }
}
