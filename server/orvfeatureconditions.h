#ifndef ORVFEATURECONDITIONS_H
#define ORVFEATURECONDITIONS_H

#include <QString>

#include <memory>

#include "expressions/orvexpression.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvfiltererrors.h"
#include "runtime/orvtypes.h"
#include "types/orvrectangle.h"

class OrvVectorLayer;

/**
 * Every condition one request sets on the features of a layer: feature
 * ids, a rectangle, expressions (the request's filters and the access
 * control's). A feature is served when it meets all of them.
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
    OrvFeatureConditions();

    void setIds( const OrvFeatureIds &ids );
    //! Features whose geometry intersects \a rect (in the layer's CRS).
    void setRect( const OrvRectangle &rect );
    //! Adds the expression \a text; \a what names it in errors. Throws when it does not parse.
    void addExpression( const QString &text, const QString &what );
    //! Adds the parsed \a expression (none when it has no root node).
    void addExpression( const OrvExpression &expression, const QString &what );

    /**
     * The request that reads the features of \a layer; the features it
     * gives are served when accept() takes them. Throws when an expression
     * names a field of \a layer or a function that does not exist.
     */
    OrvFeatureRequest request( const OrvVectorLayer *layer );
    //! Whether accept() needs the features' geometries (once request() was made).
    bool acceptNeedsGeometry() const { return !mRect.isNull() && mPrimary != Rect; }
    //! Whether accept() checks anything (then a limit of the request would cut too early).
    bool acceptChecks() const { return acceptNeedsGeometry() || ( mExpression.rootNode() && mPrimary != Expression ); }
    //! Whether \a feature, read with request(), meets the conditions the provider was not given. Throws when an expression fails on it.
    bool accept( const OrvFeature &feature );
    //! Throws when an expression failed to evaluate on a feature the provider read.
    void check() const;

    /**
     * Throws an "InvalidParameterValue" service exception when \a expression
     * names a field of \a layer or a function that does not exist; \a what
     * names the expression.
     */
    static void checkNames( const OrvExpression &expression, const OrvVectorLayer *layer, const QString &what );
    //! Throws the service exception of a filter that failed to evaluate with \a message.
    [[noreturn]] static void evaluationFailed( const QString &message );

  private:
    //! The condition the provider gets.
    enum Primary { None, Ids, Rect, Expression };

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
