#ifndef ORVFEATUREINFOWRITER_H
#define ORVFEATUREINFOWRITER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "feature/orvfeature.h"

class OrvVectorLayer;

/**
 * Writes the answer of GetFeatureInfo: the features found per layer, with
 * the attributes the access control lets through, as text/plain, text/html,
 * text/xml or GML (application/vnd.ogc.gml: GML 2; .../3.1.1: GML 3).
 */
class OrvFeatureInfoWriter
{
  public:
    struct LayerFeatures
    {
      QString name;
      OrvVectorLayer *layer = nullptr;
      //! The attributes shown.
      QStringList attributes;
      QList<OrvFeature> features;
    };

    OrvFeatureInfoWriter( int precision, bool withGeometry ) : mPrecision( precision ), mWithGeometry( withGeometry ) {}

    /**
     * GML answers write the features as the feature service's GetFeature
     * does (of version 1.0.0 for GML 2, 1.1.0 for GML 3), and name the
     * schemas its DescribeFeatureType at \a serviceUrl gives: \a typeNames
     * are its names of the layers it publishes (by layer id), \a projectCrs
     * where it publishes a layer of a CRS without a public code. Without
     * it, the layers are named by their own names and no schema is named.
     */
    void setFeatureService( const QString &serviceUrl, const QHash<QString, QString> &typeNames, const OrvCoordinateReferenceSystem &projectCrs );

    //! The document in \a format; null for a format it does not write. Sets \a contentType.
    QByteArray write( const QList<LayerFeatures> &layers, const QString &format, QString &contentType ) const;

  private:
    QByteArray plain( const QList<LayerFeatures> &layers ) const;
    QByteArray html( const QList<LayerFeatures> &layers ) const;
    QByteArray xml( const QList<LayerFeatures> &layers ) const;
    QByteArray gml( const QList<LayerFeatures> &layers, bool gml3 ) const;

    int mPrecision = 8;
    bool mWithGeometry = false;
    QString mServiceUrl;
    QHash<QString, QString> mTypeNames;
    OrvCoordinateReferenceSystem mProjectCrs;
};

#endif
