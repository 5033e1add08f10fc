#ifndef ORVWFSSCHEMA_H
#define ORVWFSSCHEMA_H

#include <QDate>
#include <QDomDocument>
#include <QStringList>

#include "runtime/orvtypes.h"

class OrvFields;
class OrvServerProjectParser;
class OrvVectorLayer;
class OrvWFSProjectParser;

/**
 * The feature types of the feature service: their list in the capabilities
 * and their XML schema.
 */
namespace OrvWfsSchema
{
  //! The namespace of the published feature types, in the feature service's and the feature info's GML alike.
  const char NAMESPACE[] = "http://www.orvo.org/gml";

  /**
   * Whether \a name can stand as an element's local name (an XML 1.0
   * NCName) for every reader: of the letters and marks that the editions
   * of XML count as name characters, only those all of them count.
   */
  bool isXmlName( const QString &name );

  /**
   * The XML names under which \a names (of layers or fields) are written,
   * one each, all different and none of \a reserved. A name that is an XML
   * name keeps it (the first of equal names does); in another, blanks
   * become '_' and each character that cannot stand in a name (or at its
   * start) becomes _xHHHH_, its code point in hex; when that name is
   * taken, blanks are written as _x0020_ too, and when that is taken as
   * well, "_2", "_3"... is added.
   */
  QStringList xmlNames( const QStringList &names, const QStringList &reserved = QStringList() );

  /**
   * The date that \a text, an xsd:date (YYYY-MM-DD, with or without a time
   * zone), names: the day as written, whatever its zone. Invalid for other
   * text, a date and time among it.
   */
  QDate dateValue( const QString &text );

  //! The XML names of \a fields, in their order; "geometry", the geometry's property, is kept for it when \a spatial.
  QStringList propertyNames( const OrvFields &fields, bool spatial );

  /**
   * \a name (a property's, as a request gives it) less the index predicate
   * "[1]" of an XPath step, which names a property's one value.
   */
  QString withoutIndex( const QString &name );

  /**
   * The index in \a names (whose XML names are \a xmlNames) of the one a
   * request calls \a requested: its XML name, with or without a namespace
   * prefix, or else the name itself, each with or without the index
   * predicate [1] (withoutIndex()); -1 when none is.
   */
  int indexOfName( const QStringList &names, const QStringList &xmlNames, const QString &requested );

  /**
   * Replaces the property names of the OGC filter \a filter that name a
   * field of \a fields by their XML names (or prefixed) with the field's
   * name, as expressions read them, and the geometry's property (when \a
   * spatial) by the feature's geometry; a literal compared with a date field
   * that is an xsd:date with a time zone is given as the date it names
   * (dateValue()), which expressions read.
   */
  void namePropertiesByField( QDomElement &filter, const OrvFields &fields, bool spatial );

  /**
   * Whether the geometries of \a layer are declared and written as their
   * multi type: the layer's type is one, or its provider stores features of
   * several parts under a single type (a polygon of a Shapefile may be
   * several), so that every feature fits the type its schema declares.
   */
  bool writesMultiType( const OrvVectorLayer *layer );

  /**
   * The feature \a fid, a feature id a request gives, names: its \a type
   * by any name the project takes for it ("type.id"; empty for a bare id,
   * a feature of the type the request is about) and its \a id. False for
   * an id of another form ("NONEXISTINGFEATUREID", "type.name"), which
   * names no feature and so selects nothing.
   */
  bool readFeatureId( const QString &fid, QString &type, OrvFeatureId &id );

  //! Whether \a fid names a feature of the layer \a layerId (readFeatureId(), of its type or bare); then \a id is its id.
  bool featureIdOf( const QString &fid, const QString &layerId, const OrvServerProjectParser &project, OrvFeatureId &id );

  /**
   * Whether the ogc:Filter \a filter selects by feature ids (ogc:FeatureId
   * or ogc:GmlObjectId elements); then \a fids are the ids it gives, as
   * written.
   */
  bool filterFeatureIds( const QDomElement &filter, QStringList &fids );

  /**
   * The FeatureTypeList of the capabilities of \a version: each type's
   * name, title, CRS (the one it is published in) and box, which WFS 1.0.0
   * gives in that CRS and WFS 1.1.0 in WGS 84; a type with no geometry to
   * bound (a table, or a layer none of whose features has one) has none.
   */
  void featureTypeList( const OrvWFSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc, const QString &version );
  //! The schema of the types \a typeNames, with geometries in GML 3 when \a gml3 (else GML 2).
  void describeFeatureType( const OrvWFSProjectParser &parser, const QString &typeNames, bool gml3, QDomElement &parentElement, QDomDocument &doc );
}

#endif
