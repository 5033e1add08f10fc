#ifndef ORVPROVIDERFEATUREFILTER_H
#define ORVPROVIDERFEATUREFILTER_H

#include "feature/orvfeature.h"
#include "providers/orvfeaturerequest.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

/**
 * Applies a feature request in-process, for providers whose iterators
 * read whole features and filter them themselves: accept() tells whether
 * a complete feature passes the request's filters (one id, a set of ids,
 * the rectangle, the filter expression), shape() then drops what the
 * request does not want (the geometry with NoGeometry, attributes outside
 * the requested subset, which become null).
 *
 * An iterator using it filters everything in fetchFeature() and overrides
 * nextFeatureFilterExpression() and nextFeatureFilterFids() to call
 * fetchFeature(), so that no filter runs twice or on a shaped feature.
 */
class ORVO_CORE_EXPORT OrvProviderFeatureFilter
{
  public:
    OrvProviderFeatureFilter( const OrvFeatureRequest &request, const OrvFields &fields );

    //! True when \a f, complete and with its fields set, passes every filter of the request.
    bool accept( const OrvFeature &f );
    //! Removes from \a f what the request does not ask for.
    void shape( OrvFeature &f ) const;

    //! True when \a f's geometry meets the request's rectangle (or there is no rectangle).
    bool acceptRect( const OrvFeature &f ) const;

    //! The attributes a reader must fetch for filtering and the result; empty when all are needed.
    OrvAttributeList attributesToFetch() const;
    //! Whether a reader must fetch geometries (for the result or the filters).
    bool needsGeometry() const;

    const OrvFeatureRequest &request() const { return mRequest; }

  private:
    OrvFeatureRequest mRequest;
    OrvFields mFields;
    //! Per field: kept in the result.
    QVector<bool> mKeep;
    bool mSubset = false;
};

#endif
