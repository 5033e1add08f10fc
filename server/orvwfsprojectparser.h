#ifndef ORVWFSPROJECTPARSER_H
#define ORVWFSPROJECTPARSER_H

#include <QDomDocument>
#include <QList>
#include <QSet>
#include <QStringList>

#include "server/orvo_server_export.h"

class OrvAccessControl;
class OrvMapLayer;
class OrvServerProjectParser;

/**
 * The feature service's configuration read from a project: the vector
 * layers published for WFS (entry "WFS/Layers", ids), those open to
 * transactions ("WFS/Insert", "WFS/Update", "WFS/Delete"), their precision
 * ("WFS/Precision", decimals, 8 by default), less what the access control
 * hides.
 */
class ORVO_SERVER_EXPORT OrvWFSProjectParser
{
  public:
    OrvWFSProjectParser( const QString &filePath, const OrvAccessControl *accessControl );

    void serviceCapabilities( QDomElement &parentElement, QDomDocument &doc ) const;
    //! Writes the FeatureTypeList of the capabilities of WFS \a version ("1.0.0" or "1.1.0").
    void featureTypeList( QDomElement &parentElement, QDomDocument &doc, const QString &version = QStringLiteral( "1.0.0" ) ) const;
    //! Writes the XML schema of the feature types \a aTypeName (comma-separated; empty for all) under \a parentElement.
    //! The schema of the types \a aTypeName, with geometries in GML 3 (WFS 1.1.0's) when \a gml3, else in GML 2 (WFS 1.0.0's).
    void describeFeatureType( const QString &aTypeName, QDomElement &parentElement, QDomDocument &doc, bool gml3 = true ) const;
    //! The layer published as the feature type \a aTypeName; empty when there is none (or it is hidden).
    QList<OrvMapLayer *> mapLayerFromTypeName( const QString &aTypeName, bool useCache = true ) const;
    QString serviceUrl() const;
    QString wfsServiceUrl() const;
    QStringList wfsLayers() const;
    QSet<QString> wfsLayerSet() const;
    int wfsLayerPrecision( const QString &aLayerId ) const;
    QSet<QString> wfstUpdateLayers() const;
    QSet<QString> wfstInsertLayers() const;
    QSet<QString> wfstDeleteLayers() const;

    OrvServerProjectParser *projectParser() const { return mProjectParser; }
    const OrvAccessControl *accessControl() const { return mAccessControl; }

  private:
    QSet<QString> transactionLayers( const QString &key ) const;

    OrvServerProjectParser *mProjectParser = nullptr;
    const OrvAccessControl *mAccessControl = nullptr;
};

#endif
