#ifndef ORVREQUESTFEATUREFILTER_H
#define ORVREQUESTFEATUREFILTER_H

#include <QHash>
#include <QString>

#include "rendering/orvfeaturefilterprovider.h"

class OrvAccessControl;

/**
 * The feature filter of one request: the access control's filters and the
 * expressions the request gives per layer (FILTER=, EXP_FILTER=), all of
 * which a feature must meet.
 */
class OrvRequestFeatureFilter : public OrvFeatureFilterProvider
{
  public:
    explicit OrvRequestFeatureFilter( const OrvAccessControl *accessControl ) : mAccessControl( accessControl ) {}

    //! Adds \a expression for \a layer; throws a service exception when it does not parse.
    void addLayerFilter( const OrvVectorLayer *layer, const QString &expression );
    //! True when there is anything to filter.
    bool isActive() const { return mAccessControl || !mExpressions.isEmpty(); }

    void filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const override;
    OrvFeatureFilterProvider *clone() const override { return new OrvRequestFeatureFilter( *this ); }

  private:
    const OrvAccessControl *mAccessControl = nullptr;
    QHash<const OrvVectorLayer *, QString> mExpressions;
};

#endif
