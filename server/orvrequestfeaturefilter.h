#ifndef ORVREQUESTFEATUREFILTER_H
#define ORVREQUESTFEATUREFILTER_H

#include <QHash>
#include <QString>

#include <memory>

#include "expressions/orvexpression.h"
#include "providers/orvfiltererrors.h"
#include "rendering/orvfeaturefilterprovider.h"

class OrvAccessControl;

/**
 * The feature filter of one request: the access control's filters and the
 * expressions the request gives per layer (FILTER=, EXP_FILTER=), all of
 * which a feature must meet, joined as parsed trees. The requests it
 * filters (and their copies, on the threads that draw) record where an
 * expression fails to evaluate; checkEvaluations() then ends the request
 * with a service exception, as the answer misses features.
 */
class OrvRequestFeatureFilter : public OrvFeatureFilterProvider
{
  public:
    explicit OrvRequestFeatureFilter( const OrvAccessControl *accessControl );

    /**
     * Adds \a expression for \a layer; throws a service exception when it
     * does not parse, or names a field or function that does not exist.
     */
    void addLayerFilter( const OrvVectorLayer *layer, const QString &expression );
    //! True when there is anything to filter.
    bool isActive() const { return mAccessControl || !mExpressions.isEmpty(); }

    /**
     * The filters of \a layer (the access control's and the request's)
     * joined as one parsed tree; no root node for none. Throws a service
     * exception when the access control fails.
     */
    OrvExpression layerExpression( const OrvVectorLayer *layer ) const;

    /**
     * Adds the filters of \a layer to \a featureRequest. When the access
     * control fails, the request reads nothing and checkEvaluations() throws.
     */
    void filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const override;
    OrvFeatureFilterProvider *clone() const override { return new OrvRequestFeatureFilter( *this ); }

    //! Throws a service exception when a filter failed while the features were read.
    void checkEvaluations() const;

  private:
    const OrvAccessControl *mAccessControl = nullptr;
    QHash<const OrvVectorLayer *, OrvExpression> mExpressions;
    // Shared with the copies the drawing makes: expressions that failed, and refusals of the access control.
    std::shared_ptr<OrvFilterErrors> mErrors;
    std::shared_ptr<OrvFilterErrors> mRefusals;
};

#endif
