#ifndef ORVREQUESTFEATUREFILTER_H
#define ORVREQUESTFEATUREFILTER_H

#include <QHash>
#include <QString>

#include <memory>

#include "expressions/orvexpression.h"
#include "providers/orvfiltererrors.h"
#include "rendering/orvfeaturefilterprovider.h"

class OrvLayerView;
class OrvRequestAccess;

/**
 * The feature filter of one request while it draws: the rows of each
 * layer's view and the expressions the request gives per layer (FILTER=,
 * EXP_FILTER=), all of which a feature must meet, joined as parsed trees,
 * and the attributes the views withhold. A layer is drawn only through a
 * view built before the drawing starts (OrvRequestAccess::view): a layer
 * without one reads nothing, and the request is refused. The requests it
 * filters (and their copies, on the threads that draw) record where an
 * expression fails to evaluate; checkEvaluations() then ends the request
 * with a service exception, as the answer misses features.
 */
class OrvRequestFeatureFilter : public OrvFeatureFilterProvider
{
  public:
    //! Filters through the views of \a access (not owned; it outlives the filter and its copies).
    explicit OrvRequestFeatureFilter( const OrvRequestAccess &access );

    /**
     * Adds \a expression for the layer of \a view; throws a service exception
     * when it does not parse, or names a field the view does not show or a
     * function that does not exist.
     */
    void addLayerFilter( const OrvLayerView &view, const QString &expression );

    /**
     * The filters of \a layer (the view's and the request's) joined as one
     * parsed tree; no root node for none, FALSE when the request may not
     * read the layer or built no view of it.
     */
    OrvExpression layerExpression( const OrvVectorLayer *layer ) const;

    //! The request's own filters of \a layer joined; no root node for none.
    OrvExpression requestExpression( const OrvVectorLayer *layer ) const { return mExpressions.value( layer ); }

    /**
     * Adds the filters of \a layer to \a featureRequest, and the joined rows
     * its view shows. When the layer has no view, the request reads nothing
     * and checkEvaluations() throws.
     */
    void filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const override;
    QSet<QString> withheldAttributes( const OrvVectorLayer *layer ) const override;
    OrvFeatureFilterProvider *clone() const override { return new OrvRequestFeatureFilter( *this ); }

    //! Throws a service exception when a filter failed while the features were read.
    void checkEvaluations() const;

  private:
    const OrvRequestAccess *mAccess = nullptr;
    QHash<const OrvVectorLayer *, OrvExpression> mExpressions;
    // Shared with the copies the drawing makes: expressions that failed, and refusals.
    std::shared_ptr<OrvFilterErrors> mErrors;
    std::shared_ptr<OrvFilterErrors> mRefusals;
};

#endif
