#ifndef ORVFEATUREINFOWRITER_H
#define ORVFEATUREINFOWRITER_H

#include <QByteArray>
#include <QList>
#include <QStringList>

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

    //! The document in \a format; null for a format it does not write. Sets \a contentType.
    QByteArray write( const QList<LayerFeatures> &layers, const QString &format, QString &contentType ) const;

  private:
    QByteArray plain( const QList<LayerFeatures> &layers ) const;
    QByteArray html( const QList<LayerFeatures> &layers ) const;
    QByteArray xml( const QList<LayerFeatures> &layers ) const;
    QByteArray gml( const QList<LayerFeatures> &layers, bool gml3 ) const;

    int mPrecision = 8;
    bool mWithGeometry = false;
};

#endif
