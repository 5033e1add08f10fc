/*
 * Searches an expression tree depth first for a function call that the caller's test accepts.
 * Operators, conditions and argument lists push what hangs below them onto a local stack, from
 * which the loop takes its next node. The tree keeps its nodes, so the pointer returned lives no
 * longer than the tree.
 */
#include "expressions/orvexpressionwalk.h"

#include <QVector>

const OrvExpression::NodeFunction *OrvExpressionWalk::findFunction( const OrvExpression::Node *root, const std::function<bool( const OrvExpression::NodeFunction * )> &test )
{
  typedef OrvExpression E;
  QVector<const E::Node *> stack;
  stack << root;
  auto pushList = [&stack]( const E::NodeList * list )
  {
    if ( list )
      for ( const E::Node *n : list->list() )
        stack << n;
  };
  while ( !stack.isEmpty() )
  {
    const E::Node *n = stack.takeLast();
    // A null root or an absent operand may be on the stack; it is skipped here.
    if ( !n )
      continue;
    switch ( n->nodeType() )
    {
      case E::ntUnaryOperator:
        stack << static_cast<const E::NodeUnaryOperator *>( n )->operand();
        break;
      case E::ntBinaryOperator:
        stack << static_cast<const E::NodeBinaryOperator *>( n )->opLeft() << static_cast<const E::NodeBinaryOperator *>( n )->opRight();
        break;
      case E::ntInOperator:
        stack << static_cast<const E::NodeInOperator *>( n )->node();
        pushList( static_cast<const E::NodeInOperator *>( n )->list() );
        break;
      case E::ntFunction:
      {
        const E::NodeFunction *f = static_cast<const E::NodeFunction *>( n );
        // Tested before its arguments, so an accepted call is returned rather than one nested
        // inside it.
        if ( test( f ) )
          return f;
        pushList( f->args() );
        break;
      }
      case E::ntCondition:
      {
        const E::NodeCondition *c = static_cast<const E::NodeCondition *>( n );
        for ( const E::WhenThen *wt : c->conditions() )
          stack << wt->mWhenExp << wt->mThenExp;
        stack << c->elseExp();
        break;
      }
      case E::ntLiteral:
      case E::ntColumnRef:
        break;
    }
  }
  return nullptr;
}
