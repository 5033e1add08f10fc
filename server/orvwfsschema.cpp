#include "server/orvwfsschema.h"

#include "server/orvwfsprojectparser.h"

QString OrvWfsSchema::typeName( const QString &layerName )
{
  QString name = layerName;
  name.replace( QLatin1Char( ' ' ), QLatin1Char( '_' ) );
  return name;
}

void OrvWfsSchema::featureTypeList( const OrvWFSProjectParser &, QDomElement &, QDomDocument & )
{
}

void OrvWfsSchema::describeFeatureType( const OrvWFSProjectParser &, const QString &, QDomElement &, QDomDocument & )
{
}
