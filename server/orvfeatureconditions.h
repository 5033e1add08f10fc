#ifndef ORVFEATURECONDITIONS_H
#define ORVFEATURECONDITIONS_H

#include <QString>

#include <memory>

#include "expressions/orvexpression.h"
#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvfiltererrors.h"
#include "runtime/orvtypes.h"
#include "types/orvrectangle.h"

class OrvLayerView;

/**
 * Every condition one request sets on the features of a layer: the
 * layer's view (the access control's rows), feature ids, a rectangle and
 * the request's expressions. A feature is served when it meets all of them.
 * The conditions are made from the view and read the layer only through it:
 * a view that may not read the layer selects nothing, and the request's
 * expressions may name only the fields the view shows.
 *
 * A feature request holds one filter kind, so the conditions are split
 * between the provider and the server: the provider gets the one that
 * narrows its reading most (ids, else the rectangle, else the expressions)
 * and accept() checks the others on the features it reads. Expressions are
 * joined as parsed trees, never as text. An expression that
 * does not parse, names a field the layer lacks or calls an unknown
 * function, or fails to evaluate on a feature, ends the request with a
 * service exception instead of serving fewer features.
 */
class OrvFeatureConditions
{
  public:
    //! Conditions on the layer of \a view (kept by reference: it outlives them), which starts with the view's rows.
    explicit OrvFeatureConditions( const OrvLayerView &view );

    void setIds( const OrvFeatureIds &ids );
    //! Features whose geometry intersects \a rect (in the layer's CRS).
    void setRect( const OrvRectangle &rect );
    /**
     * Adds the request's expression \a text; \a what names it in errors.
     * Throws when it does not parse, or names a field the view does not show
     * or a function that does not exist.
     */
    void addExpression( const QString &text, const QString &what );
    //! Adds the request's parsed \a expression (none when it has no root node); checked as above.
    void addExpression( const OrvExpression &expression, const QString &what );

    /**
     * The request that reads the features of the view's layer, its joined
     * fields as the join layers' views show them; the features it gives are
     * served when accept() takes them.
     */
    OrvFeatureRequest request();
    //! Whether accept() needs the features' geometries (once request() was made).
    bool acceptNeedsGeometry() const { return !mRect.isNull() && mPrimary != Rect; }
    //! Whether accept() checks anything (then a limit of the request would cut too early).
    bool acceptChecks() const { return acceptNeedsGeometry() || ( mExpression.rootNode() && mPrimary != Expression ); }
    //! Whether \a feature, read with request(), meets the conditions the provider was not given. Throws when an expression fails on it.
    bool accept( const OrvFeature &feature );
    //! Throws when an expression failed to evaluate on a feature the provider read.
    void check() const;
    //! Throws as check() does, and when \a it, which read the features, failed before their end.
    void check( const OrvFeatureIterator &it ) const;

    /**
     * Throws the service exception of a layer, named \a layerName, whose
     * features \a it failed to read to their end: a request is answered
     * whole or not at all. The cause (which may name files) is in the log.
     */
    static void checkRead( const OrvFeatureIterator &it, const QString &layerName );

    /**
     * Throws the service exception of a filter that failed to evaluate with
     * \a message; the values the message quotes (text in quotes, numbers)
     * are left out, as they may be data the request may not see.
     */
    [[noreturn]] static void evaluationFailed( const QString &message );

  private:
    //! The condition the provider gets.
    enum Primary { None, Ids, Rect, Expression };

    //! Joins \a expression with the others.
    void join( const OrvExpression &expression, const QString &what );

    const OrvLayerView &mView;
    Primary mPrimary = None;
    bool mIdsGiven = false;
    OrvFeatureIds mIds;
    OrvRectangle mRect;
    // The expressions joined, in a request of their own (which joins trees).
    OrvFeatureRequest mJoined;
    OrvExpression mExpression;
    QString mWhat;
    std::shared_ptr<OrvFilterErrors> mErrors;
};

#endif
