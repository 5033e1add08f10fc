#include "server/orvwcsdescription.h"

#include "server/orvwcsprojectparser.h"

void OrvWcsDescription::service( const OrvWCSProjectParser &, QDomElement &, QDomDocument & )
{
}

void OrvWcsDescription::contentMetadata( const OrvWCSProjectParser &, QDomElement &, QDomDocument &, const QString &, bool )
{
}
