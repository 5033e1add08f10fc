/*
 * Translates an expression filter into an SQL condition by walking its node tree. compile() splits
 * a top-level AND into parts and sends each through compileNode(), which recurses and hands binary
 * operators to compileBinary() and CASE to compileTruth(). Each step fills an Operand with SQL and
 * a kind, then asks an accepts...() method, which a dialect may override, whether the database
 * would answer alike. One refusal makes the whole part fail, and the number of parts kept in
 * mParts decides between None, Partial and Complete. The negated flag travels down the tree
 * because a loose string match is harmless only outside NOT.
 */
#include "providers/orvsqlexpressioncompiler.h"

namespace
{
  //! The operands of a left-deep chain of one operator (a AND b AND c...), left to right.
  QList<const OrvExpression::Node *> chainOperands( const OrvExpression::NodeBinaryOperator *node )
  {
    // Walks down the left side and prepends, so ((a AND b) AND c) is met as c, b, a and comes out
    // as a, b, c. A chain on the right, as in a AND (b AND c), stays one operand. The loop keeps
    // long chains from using up the depth limit.
    QList<const OrvExpression::Node *> operands;
    const OrvExpression::BinaryOperator op = node->op();
    const OrvExpression::Node *n = node;
    while ( n->nodeType() == OrvExpression::ntBinaryOperator
            && static_cast<const OrvExpression::NodeBinaryOperator *>( n )->op() == op )
    {
      const auto *b = static_cast<const OrvExpression::NodeBinaryOperator *>( n );
      operands.prepend( b->opRight() );
      n = b->opLeft();
    }
    operands.prepend( n );
    return operands;
  }

  // An operator without an entry gives an empty string, which compileBinary() turns into a
  // refusal. IS and IS NOT are written there and never get here.
  QString sqlOperator( OrvExpression::BinaryOperator op )
  {
    switch ( op )
    {
      case OrvExpression::boEQ: return QStringLiteral( "=" );
      case OrvExpression::boNE: return QStringLiteral( "<>" );
      case OrvExpression::boLT: return QStringLiteral( "<" );
      case OrvExpression::boGT: return QStringLiteral( ">" );
      case OrvExpression::boLE: return QStringLiteral( "<=" );
      case OrvExpression::boGE: return QStringLiteral( ">=" );
      case OrvExpression::boLike: return QStringLiteral( "LIKE" );
      case OrvExpression::boNotLike: return QStringLiteral( "NOT LIKE" );
      case OrvExpression::boILike: return QStringLiteral( "ILIKE" );
      case OrvExpression::boNotILike: return QStringLiteral( "NOT ILIKE" );
      case OrvExpression::boPlus: return QStringLiteral( "+" );
      case OrvExpression::boMinus: return QStringLiteral( "-" );
      case OrvExpression::boMul: return QStringLiteral( "*" );
      case OrvExpression::boConcat: return QStringLiteral( "||" );
      default: return QString();
    }
  }
}

OrvSqlExpressionCompiler::OrvSqlExpressionCompiler( const OrvFields &fields, int maxDepth )
  : mFields( fields )
  , mMaxDepth( maxDepth )
{
}

OrvSqlExpressionCompiler::~OrvSqlExpressionCompiler() = default;

QVariant OrvSqlExpressionCompiler::literalValue( const Operand &o )
{
  return isLiteral( o ) ? static_cast<const OrvExpression::NodeLiteral *>( o.node )->value() : QVariant();
}

OrvSqlExpressionCompiler::Result OrvSqlExpressionCompiler::compile( const OrvExpression *expression )
{
  mParts.clear();
  if ( !expression || !expression->rootNode() )
    return None;
  const OrvExpression::Node *root = expression->rootNode();
  QList<const OrvExpression::Node *> parts;
  // Only AND may be split: leaving out one of its operands lets more features through, while
  // leaving out an operand of OR would lose features. Any other root is a single part that
  // compiles whole or not at all.
  if ( root->nodeType() == OrvExpression::ntBinaryOperator
       && static_cast<const OrvExpression::NodeBinaryOperator *>( root )->op() == OrvExpression::boAnd )
    parts = chainOperands( static_cast<const OrvExpression::NodeBinaryOperator *>( root ) );
  else
    parts << root;

  for ( const OrvExpression::Node *part : parts )
  {
    // beginPart() and endPart() are called in pairs for failed parts too, so that a dialect can
    // drop what it bound for them. A part that compiles to something other than a Boolean counts
    // as failed.
    beginPart();
    Operand compiled;
    if ( endPart( compileNode( part, compiled, 0, false ) && compiled.kind == Boolean ) )
      mParts << compiled.sql;
  }
  if ( mParts.isEmpty() )
    return None;
  // With a = 1 AND f(b), the function is refused, one part of two is kept and the result is
  // Partial.
  return mParts.size() == parts.size() ? Complete : Partial;
}

QString OrvSqlExpressionCompiler::condition() const
{
  if ( mParts.size() == 1 )
    return mParts.first();
  return mParts.isEmpty() ? QString() : QStringLiteral( "(%1)" ).arg( mParts.join( QLatin1String( " AND " ) ) );
}

// On false the contents of out may be half filled and must not be used. The root of a part has
// depth 0, and each operand of an operation is one deeper than the operation.
bool OrvSqlExpressionCompiler::compileNode( const OrvExpression::Node *node, Operand &out, int depth, bool negated )
{
  if ( !node || depth > mMaxDepth )
    return false;
  out.node = node;
  switch ( node->nodeType() )
  {
    case OrvExpression::ntLiteral:
    {
      const QVariant v = static_cast<const OrvExpression::NodeLiteral *>( node )->value();
      // Null is settled here, since compileLiteral() is promised a value that is neither null nor
      // invalid.
      if ( !v.isValid() || v.isNull() )
      {
        out.sql = QStringLiteral( "NULL" );
        out.kind = Null;
        return true;
      }
      return compileLiteral( v, out.sql, out.kind );
    }

    case OrvExpression::ntColumnRef:
    {
      const int idx = mFields.indexFromName( static_cast<const OrvExpression::NodeColumnRef *>( node )->name() );
      return idx >= 0 && compileColumn( idx, out.sql, out.kind );
    }

    case OrvExpression::ntUnaryOperator:
    {
      const auto *u = static_cast<const OrvExpression::NodeUnaryOperator *>( node );
      const bool isNot = u->op() == OrvExpression::uoNot;
      Operand operand;
      // NOT flips the flag for everything below it, so two NOTs cancel out; a minus passes it on
      // unchanged. A truthOnly operand is refused because its null stands for false: NOT would
      // leave null in SQL where the expression gives true.
      if ( !compileNode( u->operand(), operand, depth + 1, isNot ? !negated : negated ) || operand.truthOnly )
        return false;
      if ( isNot )
      {
        if ( !acceptsNot( operand.kind ) )
          return false;
        out.sql = QStringLiteral( "(NOT %1)" ).arg( operand.sql );
        out.kind = Boolean;
        return true;
      }
      if ( !acceptsMinus() || !numeric( operand.kind ) )
        return false;
      out.sql = QStringLiteral( "(-%1)" ).arg( operand.sql );
      out.kind = operand.kind;
      return true;
    }

    case OrvExpression::ntInOperator:
    {
      // NOT IN does not flip the flag for its operands; acceptsIn() gets both facts and weighs
      // them together. A single refused item refuses the list, since a shorter list would mean
      // something else. An empty list is left to the expression.
      const auto *in = static_cast<const OrvExpression::NodeInOperator *>( node );
      Operand value;
      if ( !compileNode( in->node(), value, depth + 1, negated ) || value.truthOnly || !acceptsIn( value, in->isNotIn(), negated ) )
        return false;
      QStringList items;
      for ( const OrvExpression::Node *item : in->list()->list() )
      {
        Operand compiled;
        if ( !compileNode( item, compiled, depth + 1, negated ) || compiled.truthOnly || !acceptsInItem( value, compiled ) )
          return false;
        items << compiled.sql;
      }
      if ( items.isEmpty() )
        return false;
      // The strings go into one arg() call, which replaces the markers in a single pass. With
      // chained calls, a %2 inside an operand's SQL would be taken for a marker.
      out.sql = QStringLiteral( "(%1 %2 (%3))" ).arg( value.sql, in->isNotIn() ? QStringLiteral( "NOT IN" ) : QStringLiteral( "IN" ),
                                                     items.join( QLatin1String( ", " ) ) );
      out.kind = Boolean;
      return true;
    }

    case OrvExpression::ntBinaryOperator:
      return compileBinary( static_cast<const OrvExpression::NodeBinaryOperator *>( node ), out, depth, negated );

    case OrvExpression::ntCondition:
      return compileTruth( node, out, depth, negated );

    default:
      // Functions stay with the expression.
      return false;
  }
}

bool OrvSqlExpressionCompiler::compileTruth( const OrvExpression::Node *node, Operand &out, int depth, bool negated )
{
  // Any other CASE stays with the expression.
  const auto *condition = dynamic_cast<const OrvExpression::NodeCondition *>( node );
  if ( negated || !condition || condition->conditions().size() != 1 )
    return false;
  // The literals must be real booleans, so THEN 1 ELSE 0 is refused. A null node fails the cast
  // and is refused as well.
  auto isBool = []( const OrvExpression::Node *n, bool value ) {
    const auto *literal = dynamic_cast<const OrvExpression::NodeLiteral *>( n );
    return literal && literal->value().type() == QVariant::Bool && literal->value().toBool() == value;
  };
  const OrvExpression::WhenThen *whenThen = condition->conditions().first();
  if ( !isBool( whenThen->mThenExp, true ) || !isBool( condition->elseExp(), false ) )
    return false;
  Operand operand;
  if ( !compileNode( whenThen->mWhenExp, operand, depth + 1, negated ) || operand.kind != Boolean )
    return false;
  out.sql = operand.sql;
  out.kind = Boolean;
  // When b is null the CASE gives false but the bare b gives null. Both rule the feature out in a
  // filter, and the flag keeps the result away from places where the two differ.
  out.truthOnly = true;
  return true;
}

bool OrvSqlExpressionCompiler::compileBinary( const OrvExpression::NodeBinaryOperator *node, Operand &out, int depth, bool negated )
{
  const OrvExpression::BinaryOperator op = node->op();
  if ( op == OrvExpression::boAnd || op == OrvExpression::boOr )
  {
    // Unlike the top-level split in compile(), one refused operand refuses the whole chain here,
    // as it may sit under OR or NOT. One truthOnly operand marks the whole chain, so a NOT further
    // up still refuses it.
    QStringList parts;
    for ( const OrvExpression::Node *operand : chainOperands( node ) )
    {
      Operand compiled;
      if ( !compileNode( operand, compiled, depth + 1, negated ) || !acceptsLogical( compiled.kind ) )
        return false;
      parts << compiled.sql;
      out.truthOnly |= compiled.truthOnly;
    }
    out.sql = QStringLiteral( "(%1)" ).arg( parts.join( op == OrvExpression::boAnd ? QLatin1String( " AND " ) : QLatin1String( " OR " ) ) );
    out.kind = Boolean;
    return true;
  }

  Operand left, right;
  if ( !compileNode( node->opLeft(), left, depth + 1, negated ) || !compileNode( node->opRight(), right, depth + 1, negated )
       || left.truthOnly || right.truthOnly )
    return false;
  // Boolean is set before the question, so a dialect that takes arithmetic has to change the kind
  // itself in acceptsBinary().
  Kind kind = Boolean;
  if ( !acceptsBinary( op, left, right, negated, kind ) )
    return false;
  out.kind = kind;

  switch ( op )
  {
    case OrvExpression::boIs:
    case OrvExpression::boIsNot:
    {
      const bool is = op == OrvExpression::boIs;
      // NULL may stand on either side; the other side is the one written, so NULL IS a becomes (a
      // IS NULL).
      if ( right.kind == Null || left.kind == Null )
        out.sql = QStringLiteral( "(%1 %2)" ).arg( right.kind == Null ? left.sql : right.sql,
                  is ? QStringLiteral( "IS NULL" ) : QStringLiteral( "IS NOT NULL" ) );
      else
        out.sql = QStringLiteral( "(%1 %2 %3)" ).arg( left.sql, is ? QStringLiteral( "IS NOT DISTINCT FROM" ) : QStringLiteral( "IS DISTINCT FROM" ),
                  right.sql );
      return true;
    }
    case OrvExpression::boPlus:
    case OrvExpression::boMinus:
    case OrvExpression::boMul:
      out.sql = QStringLiteral( "(%1 %2 %3)" ).arg( arithmeticOperand( left ), sqlOperator( op ), arithmeticOperand( right ) );
      return true;
    default:
    {
      const QString sqlOp = sqlOperator( op );
      if ( sqlOp.isEmpty() )
        return false;
      out.sql = QStringLiteral( "(%1 %2 %3)" ).arg( left.sql, sqlOp, right.sql );
      return true;
    }
  }
}

bool OrvSqlExpressionCompiler::numbersCompareAlike( const Operand &a, const Operand &b ) const
{
  if ( !numeric( a.kind ) || !numeric( b.kind ) )
    return false;
  if ( a.kind == b.kind )
    return true;
  // The kinds differ here and both are numeric, so exactly one operand is the integer. A literal
  // of 9007199254740992 (2^53) passes, but one more would round to the same double and is refused.
  const Operand &integer = a.kind == Integer ? a : b;
  if ( isLiteral( integer ) )
  {
    const qlonglong v = literalValue( integer ).toLongLong();
    return v >= -( 1LL << 53 ) && v <= ( 1LL << 53 );
  }
  // A 32-bit column always fits a double, while a 64-bit one may hold values that do not. An
  // integer that is neither a literal nor a column has no known range and is refused.
  if ( isColumn( integer ) )
  {
    const int index = mFields.fieldNameIndex( static_cast<const OrvExpression::NodeColumnRef *>( integer.node )->name() );
    return index >= 0 && mFields.at( index ).type() == QVariant::Int;
  }
  return false;
}

bool OrvSqlExpressionCompiler::acceptsBinary( OrvExpression::BinaryOperator op, const Operand &left, const Operand &right,
    bool negated, Kind & ) const
{
  if ( !( isColumn( left ) && isLiteral( right ) ) && !( isLiteral( left ) && isColumn( right ) ) )
    return false;
  const bool strings = left.kind == String && right.kind == String;
  switch ( op )
  {
    case OrvExpression::boIs:
    case OrvExpression::boIsNot:
      return left.kind == Null || right.kind == Null;
    case OrvExpression::boEQ:
    case OrvExpression::boNE:
      // If the database also matches 'A' for 'a', NOT (name = 'a') would lose the feature 'A' that
      // the expression keeps. So = is taken outside NOT and <> only under it, where the pair
      // amounts to an equality again.
      if ( strings )
        return negated == ( op == OrvExpression::boNE );
      return numbersCompareAlike( left, right );
    case OrvExpression::boLT:
    case OrvExpression::boGT:
    case OrvExpression::boLE:
    case OrvExpression::boGE:
      // String order depends on the database's collation: numbers only.
      return numbersCompareAlike( left, right );
    case OrvExpression::boLike:
    case OrvExpression::boNotLike:
      // ILIKE is not taken: some databases fold the case of ASCII letters
      // only. Nor is a pattern with a backslash, which escapes the next
      // character in the expression's patterns and not in SQL's.
      return strings && isColumn( left ) && negated == ( op == OrvExpression::boNotLike )
             && !literalValue( right ).toString().contains( QLatin1Char( '\\' ) );
    default:
      return false;
  }
}

bool OrvSqlExpressionCompiler::acceptsIn( const Operand &value, bool notIn, bool negated ) const
{
  if ( !isColumn( value ) )
    return false;
  // The same rule as for = and <> on strings: IN outside NOT, NOT IN only under it.
  if ( value.kind == String )
    return negated == notIn;
  return numeric( value.kind );
}

bool OrvSqlExpressionCompiler::acceptsInItem( const Operand &value, const Operand &item ) const
{
  // A null item is neither a string nor a number, so it refuses the list. A 64-bit integer column
  // refuses a list that holds a double such as 2.5.
  return isLiteral( item ) && ( value.kind == String ? item.kind == String : numbersCompareAlike( value, item ) );
}
