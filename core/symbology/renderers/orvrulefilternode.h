#ifndef ORVRULEFILTERNODE_H
#define ORVRULEFILTERNODE_H

#include <QVariant>

#include "expressions/orvexpression.h"

/**
 * A rule's filter as a branch of the rule-based renderer's pre-filter: true
 * where the rule takes the feature, false where it does not, and false
 * where the filter fails to evaluate on the feature. The failure stays the
 * branch's own (the expression holding the branch records no error), so
 * the features of the other rules still come through.
 *
 * It is a condition node "CASE WHEN filter THEN TRUE ELSE FALSE END", as
 * readers of the tree see it; the filter's value counts as the rule counts
 * it (takes()).
 */
class OrvRuleFilterNode : public OrvExpression::NodeCondition
{
  public:
    //! Takes \a filter over.
    explicit OrvRuleFilterNode( OrvExpression::Node *filter );
    OrvRuleFilterNode( const OrvRuleFilterNode &other ) = default;

    using NodeCondition::eval;
    using NodeCondition::prepare;
    QVariant eval( OrvExpression *parent, const OrvExpressionContext *context ) override;
    //! Always succeeds: a filter that cannot be prepared fails on each feature, which makes the branch false.
    bool prepare( OrvExpression *parent, const OrvExpressionContext *context ) override;
    Node *clone() const override { return new OrvRuleFilterNode( *this ); }

    //! Whether a filter's value takes the feature: non-empty text, a non-zero number, true; never null.
    static bool takes( const QVariant &value );

  private:
    OrvRuleFilterNode &operator=( const OrvRuleFilterNode & ) = delete;
};

#endif
