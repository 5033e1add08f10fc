/*
 * Reports each failed layer as one "Project" log message and neither repairs nor reloads it.
 */
#include "layers/orvprojectbadlayerhandler.h"

#include <QDomElement>

#include "app/orvmessagelog.h"

void OrvProjectBadLayerDefaultHandler::handleBadLayers( const QList<QDomNode> &layers, const QDomDocument &projectDom )
{
  Q_UNUSED( projectDom )
  for ( const QDomNode &node : layers )
  {
    const QDomElement e = node.toElement();
    // The three-argument arg() substitutes in one pass, so a "%2" inside a layer name stays
    // literal. A missing child element or attribute gives an empty string.
    OrvMessageLog::logMessage( QStringLiteral( "Layer \"%1\" (%2) could not be loaded from \"%3\"" )
                               .arg( e.firstChildElement( QStringLiteral( "layername" ) ).text(),
                                     e.attribute( QStringLiteral( "type" ) ),
                                     e.firstChildElement( QStringLiteral( "datasource" ) ).text() ),
                               QStringLiteral( "Project" ) );
  }
}
