#ifndef ORVEXPRESSIONWALK_H
#define ORVEXPRESSIONWALK_H

#include <functional>

#include "runtime/orvo_core_export.h"
#include "expressions/orvexpression.h"

/**
 * Walks a parsed expression tree.
 */
namespace OrvExpressionWalk
{
  /**
   * A function call of the tree under \a root for which \a test answers
   * true (the walk stops at the first one met, in no set order); null for
   * none. The walk keeps its own stack, so flat chains of operators of any
   * length are walked.
   */
  ORVO_CORE_EXPORT const OrvExpression::NodeFunction *findFunction( const OrvExpression::Node *root, const std::function<bool( const OrvExpression::NodeFunction * )> &test );
}

#endif
