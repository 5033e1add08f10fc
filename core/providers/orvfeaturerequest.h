#ifndef ORVFEATUREREQUEST_H
#define ORVFEATUREREQUEST_H

#include <QFlags>
#include <QStringList>

#include <memory>

#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "feature/orvfeature.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "types/orvrectangle.h"
#include "geometry/orvsimplifymethod.h"
#include "providers/orvfiltererrors.h"
#include "runtime/orvtypes.h"

class OrvJoinedRows;
class QDomElement;

/**
 * Which features a query returns and in what form: a filter (a rectangle,
 * one id, a set of ids or an expression with its context), flags, the
 * attributes wanted, a simplify method, a limit and an order. The setters
 * return the request so that calls chain.
 */
class ORVO_CORE_EXPORT OrvFeatureRequest : public OrvWatchedValue
{
  public:
    //! One sort key: an expression, its direction and where nulls go.
    class ORVO_CORE_EXPORT OrderByClause
    {
      public:
        //! Nulls go last when ascending and first when descending.
        OrderByClause( const QString &expression, bool ascending = true );
        OrderByClause( const QString &expression, bool ascending, bool nullsfirst );
        OrvExpression expression() const { return mExpression; }
        bool ascending() const { return mAscending; }
        void setAscending( bool ascending ) { mAscending = ascending; }
        bool nullsFirst() const { return mNullsFirst; }
        void setNullsFirst( bool nullsFirst ) { mNullsFirst = nullsFirst; }
        //! The clause as SQL-like text: expression, ASC/DESC, NULLS FIRST/LAST.
        QString dump() const;
      private:
        OrvExpression mExpression;
        bool mAscending;
        bool mNullsFirst;
    };

    //! An ordered list of sort keys.
    class ORVO_CORE_EXPORT OrderBy : public QList<OrderByClause>
    {
      public:
        OrderBy() = default;
        OrderBy( const QList<OrderByClause> &other ) : QList<OrderByClause>( other ) {}
        QList<OrderByClause> list() const { return *this; }
        //! Writes one child element "orderByClause" per clause.
        void save( QDomElement &elem ) const;
        void load( const QDomElement &elem );
        //! Columns the clauses refer to.
        QSet<QString> usedAttributes() const;
        QString dump() const;
    };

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
    //! Filters by a copy of \a expr, evaluated in a copy of \a context.
    explicit OrvFeatureRequest( const OrvExpression &expr, const OrvExpressionContext &context = OrvExpressionContext() );
    OrvFeatureRequest( const OrvFeatureRequest &rh );
    OrvFeatureRequest &operator=( const OrvFeatureRequest &rh );
    virtual ~OrvFeatureRequest();

    /**
     * The filter in force: the stored type, except that a request without
     * a filter but with a rectangle filters by that rectangle.
     */
    FilterType filterType() const;
    /**
     * True when a feature must meet filterRect() to pass: for a rectangle
     * filter whatever the rectangle holds (the all-zero one at the origin
     * too: it is a place, not "no filter"), and for an expression filter
     * when a non-null rectangle was kept beside it. Id filters name their
     * features and never filter by the rectangle. Every reader asks this
     * rather than testing the rectangle itself.
     */
    bool filtersByRect() const;
    /**
     * False when the request filters by its rectangle and \a feature, which
     * carries a geometry, cannot meet it (its geometry is empty or its
     * finite bounding box misses the rectangle); true otherwise, a feature
     * without geometry included (a reader may drop the geometry it
     * filtered on).
     */
    bool boxMayMeetFilterRect( const OrvFeature &feature ) const;

    OrvFeatureRequest &setFilterRect( const OrvRectangle &rect );
    OrvRectangle filterRect() const { return mFilterRect; }
    OrvFeatureRequest &setFilterFid( OrvFeatureId fid );
    OrvFeatureId filterFid() const { return mFilterFid; }
    OrvFeatureRequest &setFilterFids( const OrvFeatureIds &fids );
    OrvFeatureIds filterFids() const { return mFilterFids; }
    //! Filters by the expression \a expression (replacing an expression filter).
    OrvFeatureRequest &setFilterExpression( const QString &expression );
    //! The filter expression, null when there is none; the request keeps it.
    OrvExpression *filterExpression() const { return mFilterExpression; }
    /**
     * ANDs \a expression to the filter expression (or sets it when there is
     * none). The two are joined as parsed trees, so that neither text can
     * change how the other reads; when either does not parse, the filter is
     * the one that does not (and rejects every feature).
     */
    OrvFeatureRequest &combineFilterExpression( const QString &expression );
    //! ANDs the parsed \a expression to the filter expression, as above.
    OrvFeatureRequest &combineFilterExpression( const OrvExpression &expression );
    /**
     * Where evaluations of the filter expression that fail are recorded, by
     * this request and its copies; none by default. See OrvFilterErrors.
     */
    OrvFeatureRequest &setFilterErrors( const std::shared_ptr<OrvFilterErrors> &errors );
    /**
     * The rows that joins bring into the features read, for this request
     * and its copies: a layer's joined fields take their values from them
     * (see OrvJoinedRows); null (the default) for the layer's own rows.
     */
    OrvFeatureRequest &setJoinedRows( const std::shared_ptr<const OrvJoinedRows> &rows );
    const std::shared_ptr<const OrvJoinedRows> &joinedRows() const { return mJoinedRows; }
    OrvExpressionContext *expressionContext() { return &mExpressionContext; }
    OrvFeatureRequest &setExpressionContext( const OrvExpressionContext &context );

    OrvFeatureRequest &addOrderBy( const QString &expression, bool ascending = true );
    OrvFeatureRequest &addOrderBy( const QString &expression, bool ascending, bool nullsfirst );
    OrderBy orderBy() const { return mOrderBy; }
    OrvFeatureRequest &setOrderBy( const OrderBy &orderBy );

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
     * True when \a feature passes the id, rectangle or expression filter:
     * the geometry's bounding box must meet the rectangle (with
     * ExactIntersect the geometry itself); a null or false expression
     * result, or an evaluation error, rejects the feature (the error goes
     * to the request's filter errors, when it has them).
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
    OrvExpression *mFilterExpression = nullptr;
    mutable OrvExpressionContext mExpressionContext;
    OrderBy mOrderBy;
    mutable bool mFilterPrepared = false;
    //! Whether an evaluation of the filter was interrupted by the user.
    mutable bool mFilterInterrupted = false;
    //! Whether this copy has logged a filter that failed to evaluate.
    mutable bool mFilterFailureLogged = false;
    std::shared_ptr<OrvFilterErrors> mFilterErrors;
    std::shared_ptr<const OrvJoinedRows> mJoinedRows;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvFeatureRequest::Flags )

#endif
