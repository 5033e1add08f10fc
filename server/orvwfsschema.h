#ifndef ORVWFSSCHEMA_H
#define ORVWFSSCHEMA_H

#include <QDomDocument>
#include <QString>

class OrvWFSProjectParser;

/**
 * The feature types of the feature service: their list in the capabilities
 * and their XML schema.
 */
namespace OrvWfsSchema
{
  //! The namespace of the published feature types, in the feature service's and the feature info's GML alike.
  const char NAMESPACE[] = "http://www.orvo.org/gml";

  //! The name a layer is published under as a feature type: an XML name (blanks become '_').
  QString typeName( const QString &layerName );
  void featureTypeList( const OrvWFSProjectParser &parser, QDomElement &parentElement, QDomDocument &doc );
  void describeFeatureType( const OrvWFSProjectParser &parser, const QString &typeNames, QDomElement &parentElement, QDomDocument &doc );
}

#endif
