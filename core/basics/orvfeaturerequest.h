#ifndef ORVFEATUREREQUEST_H
#define ORVFEATUREREQUEST_H

#include <QFlags>
#include <QStringList>

#include "orvfeature.h"
#include "orvfields.h"
#include "orvo_core_export.h"
#include "orvrectangle.h"
#include "orvsimplifymethod.h"
#include "orvtypes.h"

/**
 * Which features a query returns and in what form: a filter (a rectangle,
 * one id or a set of ids), flags, the attributes wanted, a simplify method
 * and a limit. The setters return the request so that calls chain.
 */
class ORVO_CORE_EXPORT OrvFeatureRequest
{
  public:
    enum Flag
    {
      NoFlags = 0,
      NoGeometry = 1,
      SubsetOfAttributes = 2,
      ExactIntersect = 4,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    enum FilterType
    {
      FilterNone = 0,
      FilterRect = 1,
      FilterFid = 2,
      FilterExpression = 3,
      FilterFids = 4,
    };

    //! Stands for "every attribute" in attribute name lists.
    static const QString AllAttributes;

    OrvFeatureRequest();
    explicit OrvFeatureRequest( OrvFeatureId fid );
    explicit OrvFeatureRequest( const OrvRectangle &rect );
    OrvFeatureRequest( const OrvFeatureRequest &rh );
    OrvFeatureRequest &operator=( const OrvFeatureRequest &rh );
    virtual ~OrvFeatureRequest();

    /**
     * The filter in force: the stored type, except that a request without
     * a filter but with a rectangle filters by that rectangle.
     */
    FilterType filterType() const;

    OrvFeatureRequest &setFilterRect( const OrvRectangle &rect );
    OrvRectangle filterRect() const { return mFilterRect; }
    OrvFeatureRequest &setFilterFid( OrvFeatureId fid );
    OrvFeatureId filterFid() const { return mFilterFid; }
    OrvFeatureRequest &setFilterFids( const OrvFeatureIds &fids );
    OrvFeatureIds filterFids() const { return mFilterFids; }
    //! Stores "no filter"; the filter values themselves are kept.
    OrvFeatureRequest &disableFilter();

    OrvFeatureRequest &setFlags( Flags flags );
    Flags flags() const { return mFlags; }
    //! Fetch only these attributes (sets SubsetOfAttributes).
    OrvFeatureRequest &setSubsetOfAttributes( const OrvAttributeList &attrs );
    //! Fetch only the named attributes, resolved through \a fields; unknown names are skipped.
    OrvFeatureRequest &setSubsetOfAttributes( const QStringList &attrNames, const OrvFields &fields );
    OrvAttributeList subsetOfAttributes() const { return mAttrs; }

    OrvFeatureRequest &setSimplifyMethod( const OrvSimplifyMethod &simplifyMethod );
    const OrvSimplifyMethod &simplifyMethod() const { return mSimplifyMethod; }

    //! At most \a limit features; -1 for no limit.
    OrvFeatureRequest &setLimit( long limit );
    long limit() const { return mLimit; }

    /**
     * True when \a feature passes the id or rectangle filter (the
     * geometry's bounding box must meet the rectangle, or with
     * ExactIntersect the geometry itself).
     */
    bool acceptFeature( const OrvFeature &feature ) const;

  protected:
    FilterType mFilter = FilterNone;
    OrvRectangle mFilterRect;
    OrvFeatureId mFilterFid = -1;
    OrvFeatureIds mFilterFids;
    Flags mFlags;
    OrvAttributeList mAttrs;
    OrvSimplifyMethod mSimplifyMethod;
    long mLimit = -1;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvFeatureRequest::Flags )

#endif
