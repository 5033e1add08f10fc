/*
 * A rule's filter is evaluated here directly rather than through the CASE that holds it, so eval()
 * can drop a failure and takes() can judge the raw value.
 */
#include "symbology/renderers/orvrulefilternode.h"

OrvRuleFilterNode::OrvRuleFilterNode( OrvExpression::Node *filter )
  : NodeCondition( OrvExpression::WhenThenList() << new OrvExpression::WhenThen( filter, new OrvExpression::NodeLiteral( true ) ),
                   new OrvExpression::NodeLiteral( false ) )
{
}

QVariant OrvRuleFilterNode::eval( OrvExpression *parent, const OrvExpressionContext *context )
{
  OrvExpression::Node *filter = mConditions.isEmpty() ? nullptr : mConditions.first()->mWhenExp;
  if ( !filter )
    return false;
  const QVariant value = filter->eval( parent, context );
  if ( parent && parent->hasEvalError() )
  {
    // Left in place, the error would reach the expression holding this branch.
    parent->setEvalErrorString( QString() );
    return false;
  }
  return takes( value );
}

bool OrvRuleFilterNode::prepare( OrvExpression *parent, const OrvExpressionContext *context )
{
  // Restoring this text drops the filter's own failure but keeps one recorded earlier.
  const QString before = parent ? parent->evalErrorString() : QString();
  if ( !NodeCondition::prepare( parent, context ) && parent )
    parent->setEvalErrorString( before );
  return true;
}

bool OrvRuleFilterNode::takes( const QVariant &value )
{
  if ( !value.isValid() || value.isNull() )
    return false;
  // Text comes before numbers because it converts to double too: "0" takes the feature, 0 does
  // not.
  if ( value.type() == QVariant::String )
    return !value.toString().isEmpty();
  if ( value.canConvert<double>() && value.type() != QVariant::Bool )
    return value.toDouble() != 0.0;
  return value.toBool();
}
