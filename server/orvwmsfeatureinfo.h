#ifndef ORVWMSFEATUREINFO_H
#define ORVWMSFEATUREINFO_H

#include <QList>

#include "server/orvfeatureinfowriter.h"
#include "server/orvservicecontext.h"

class OrvMapLayer;
class OrvVectorLayer;
class OrvWMSConfigParser;

/**
 * Finds the features of a GetFeatureInfo request: those of each queried
 * layer within the tolerance around the pixel asked for, through the
 * request's and the access control's filters, with the attributes the
 * access control lets through.
 */
class OrvWmsFeatureInfo
{
  public:
    OrvWmsFeatureInfo( const OrvServiceContext &context, const OrvWMSConfigParser &parser, const QString &version );

    //! The features found per queried layer, in the order of QUERY_LAYERS.
    QList<OrvFeatureInfoWriter::LayerFeatures> features() const;

    //! The most features GetFeatureInfo answers with per layer.
    static const int MAX_FEATURE_COUNT = 1000;

  private:
    //! Throws LayerNotDefined for a layer of \a queryLayers that \a names (LAYERS) does not draw.
    void checkDrawn( const QStringList &queryLayers, const QStringList &names ) const;
    //! Whether the request may read \a layer (false for none).
    bool readable( const OrvMapLayer *layer ) const;
    //! The names of \a layer's fields shown: joined fields only of layers the request may read, then as the access control lets through.
    QStringList attributes( OrvVectorLayer *layer ) const;
    //! Gives the fields of \a features whose values a value relation names the values they stand for.
    void showRelatedValues( OrvVectorLayer *layer, QList<OrvFeature> &features ) const;

    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
    QString mVersion;
};

#endif
