#ifndef ORVWCSPROJECTPARSER_H
#define ORVWCSPROJECTPARSER_H

#include <QDomDocument>
#include <QList>
#include <QStringList>

#include "server/orvo_server_export.h"

class OrvAccessControl;
class OrvMapLayer;
class OrvServerProjectParser;

/**
 * The coverage service's configuration read from a project: the raster
 * layers published for WCS (entry "WCS/Layers", ids), less what the access
 * control hides.
 */
class ORVO_SERVER_EXPORT OrvWCSProjectParser
{
  public:
    OrvWCSProjectParser( const QString &filePath, const OrvAccessControl *accessControl );

    void serviceCapabilities( QDomElement &parentElement, QDomDocument &doc ) const;
    void wcsContentMetadata( QDomElement &parentElement, QDomDocument &doc ) const;
    void describeCoverage( const QString &aCoveName, QDomElement &parentElement, QDomDocument &doc ) const;
    QList<OrvMapLayer *> mapLayerFromCoverage( const QString &cName, bool useCache = true ) const;
    QString serviceUrl() const;
    QString wcsServiceUrl() const;
    QStringList wcsLayers() const;

    OrvServerProjectParser *projectParser() const { return mProjectParser; }

  private:
    OrvServerProjectParser *mProjectParser = nullptr;
    const OrvAccessControl *mAccessControl = nullptr;
};

#endif
