#ifndef ORVWMSFEATUREINFO_H
#define ORVWMSFEATUREINFO_H

#include <QList>

#include "server/orvfeatureinfowriter.h"
#include "server/orvservicecontext.h"

class OrvLayerStateKeeper;
class OrvLayerView;
class OrvWMSConfigParser;

/**
 * Finds the features of a GetFeatureInfo request: those of each queried
 * layer within the tolerance around the pixel asked for, through the
 * request's filters and the layer's view, with the attributes the view
 * shows (joined fields as the join layer's view shows them). The values a
 * value relation names are read through the other layer's view too: its
 * rows and the fields it shows.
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
    //! Gives the fields of \a features whose values a value relation names the values they stand for.
    void showRelatedValues( const OrvLayerView &view, QList<OrvFeature> &features, OrvLayerStateKeeper &keeper ) const;

    const OrvServiceContext &mContext;
    const OrvWMSConfigParser &mParser;
    QString mVersion;
};

#endif
