#ifndef ORVFEATUREFILTERPROVIDER_H
#define ORVFEATUREFILTERPROVIDER_H

#include "runtime/orvo_core_export.h"

class OrvFeatureRequest;
class OrvVectorLayer;

/**
 * Narrows the feature requests made on layers while a map is drawn (an
 * access control, for example): filterFeatures() may add a filter to each
 * request before it is run.
 */
class ORVO_CORE_EXPORT OrvFeatureFilterProvider
{
  public:
    virtual ~OrvFeatureFilterProvider() = default;

    //! Adds the provider's filter for \a layer (may be null) to \a featureRequest.
    virtual void filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const = 0;

    //! A new copy; the caller owns it.
    virtual OrvFeatureFilterProvider *clone() const = 0;
};

#endif
