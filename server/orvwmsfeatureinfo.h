#ifndef ORVWMSFEATUREINFO_H
#define ORVWMSFEATUREINFO_H

#include <QList>

#include "server/orvfeatureinfowriter.h"
#include "server/orvservicecontext.h"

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
    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
    QString mVersion;
};

#endif
