#include "providers/postgres/orvpostgresexpressioncompiler.h"

#include "providers/postgres/orvpostgresconn.h"

namespace
{
  // Nesting deeper than this is left to the client (chains of one
  // operator are walked in a loop and do not count).
  const int sMaxDepth = 64;

  //! The operands of a left-deep chain of \a op (a AND b AND c...), left to right.
  QList<const OrvExpression::Node *> chainOperands( const OrvExpression::NodeBinaryOperator *node )
  {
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
}

OrvPostgresExpressionCompiler::OrvPostgresExpressionCompiler( const OrvFields &fields )
  : mFields( fields )
{
}

OrvPostgresExpressionCompiler::Result OrvPostgresExpressionCompiler::compile( const OrvExpression *expression,
                                                                              OrvPostgresParams &params )
{
  mCondition.clear();
  if ( !expression || !expression->rootNode() )
    return None;
  const OrvExpression::Node *root = expression->rootNode();

  QList<const OrvExpression::Node *> parts;
  if ( root->nodeType() == OrvExpression::ntBinaryOperator
       && static_cast<const OrvExpression::NodeBinaryOperator *>( root )->op() == OrvExpression::boAnd )
    parts = chainOperands( static_cast<const OrvExpression::NodeBinaryOperator *>( root ) );
  else
    parts << root;

  QStringList compiled;
  for ( const OrvExpression::Node *part : parts )
  {
    // Literals of a part that fails must not stay among the parameters.
    OrvPostgresParams trial = params;
    QString sql;
    Kind kind;
    // The protocol takes at most 65535 parameters a statement; a filter
    // with more literals than a part of that is left to the client.
    if ( compileNode( part, trial, sql, kind, 0 ) && kind == Boolean && trial.count() <= 30000 )
    {
      params = trial;
      compiled << sql;
    }
  }
  if ( compiled.isEmpty() )
    return None;
  mCondition = compiled.size() == 1 ? compiled.first() : QStringLiteral( "(%1)" ).arg( compiled.join( QLatin1String( " AND " ) ) );
  return compiled.size() == parts.size() ? Complete : Partial;
}

bool OrvPostgresExpressionCompiler::comparable( Kind a, Kind b )
{
  if ( a == Null || b == Null )
    return true;
  if ( numeric( a ) && numeric( b ) )
    return true;
  return a == b && a != Other;
}

bool OrvPostgresExpressionCompiler::compileNode( const OrvExpression::Node *node, OrvPostgresParams &params,
                                                 QString &sql, Kind &kind, int depth )
{
  if ( !node || depth > sMaxDepth )
    return false;
  switch ( node->nodeType() )
  {
    case OrvExpression::ntLiteral:
    {
      const QVariant v = static_cast<const OrvExpression::NodeLiteral *>( node )->value();
      if ( !v.isValid() || v.isNull() )
      {
        sql = QStringLiteral( "NULL" );
        kind = Null;
        return true;
      }
      switch ( v.type() )
      {
        case QVariant::Int:
        case QVariant::LongLong:
          sql = params.add( v, OrvPostgresParams::Int8 );
          kind = Integer;
          return true;
        case QVariant::Double:
          sql = params.add( v, OrvPostgresParams::Float8 );
          kind = Numeric;
          return true;
        case QVariant::String:
          sql = QStringLiteral( "%1::text" ).arg( params.add( v, OrvPostgresParams::Text ) );
          kind = String;
          return params.ok();
        case QVariant::Bool:
          sql = params.add( v, OrvPostgresParams::Bool );
          kind = Boolean;
          return true;
        default:
          return false;
      }
    }

    case OrvExpression::ntColumnRef:
    {
      const QString name = static_cast<const OrvExpression::NodeColumnRef *>( node )->name();
      const int idx = mFields.indexFromName( name );
      if ( idx < 0 )
        return false;
      const OrvField field = mFields.at( idx );
      sql = OrvPostgresConn::quotedIdentifier( field.name() );
      if ( sql.isEmpty() )
        return false;
      switch ( field.type() )
      {
        case QVariant::Int:
        case QVariant::LongLong:
          kind = Integer;
          break;
        case QVariant::Double:
          kind = Numeric;
          break;
        case QVariant::String:
          // Columns of other types read as text (numeric is Double) compare as their text.
          kind = field.typeName() == QLatin1String( "text" ) || field.typeName() == QLatin1String( "varchar" )
                 || field.typeName() == QLatin1String( "bpchar" ) || field.typeName() == QLatin1String( "name" )
                 ? String : Other;
          break;
        case QVariant::Bool:
          kind = Boolean;
          break;
        default:
          kind = Other;
      }
      return true;
    }

    case OrvExpression::ntUnaryOperator:
    {
      const auto *u = static_cast<const OrvExpression::NodeUnaryOperator *>( node );
      QString operand;
      Kind k;
      if ( !compileNode( u->operand(), params, operand, k, depth + 1 ) )
        return false;
      if ( u->op() == OrvExpression::uoNot )
      {
        if ( k != Boolean && k != Null )
          return false;
        sql = QStringLiteral( "(NOT %1)" ).arg( operand );
        kind = Boolean;
        return true;
      }
      if ( !numeric( k ) )
        return false;
      sql = QStringLiteral( "(-%1)" ).arg( operand );
      kind = k;
      return true;
    }

    case OrvExpression::ntInOperator:
    {
      const auto *in = static_cast<const OrvExpression::NodeInOperator *>( node );
      QString value;
      Kind k;
      if ( !compileNode( in->node(), params, value, k, depth + 1 ) || k == Null || k == Other || k == Boolean )
        return false;
      QStringList items;
      for ( const OrvExpression::Node *item : in->list()->list() )
      {
        QString s;
        Kind ik;
        // NULL in the list makes NOT IN unknown in SQL: left to the client.
        if ( !compileNode( item, params, s, ik, depth + 1 ) || ik == Null || !comparable( k, ik ) )
          return false;
        items << s;
      }
      if ( items.isEmpty() )
        return false;
      sql = QStringLiteral( "(%1 %2 (%3))" ).arg( value, in->isNotIn() ? QStringLiteral( "NOT IN" ) : QStringLiteral( "IN" ),
                                                 items.join( QLatin1String( ", " ) ) );
      kind = Boolean;
      return true;
    }

    case OrvExpression::ntBinaryOperator:
      return compileBinary( static_cast<const OrvExpression::NodeBinaryOperator *>( node ), params, sql, kind, depth );

    default:
      // Functions and CASE are evaluated by the client.
      return false;
  }
}

bool OrvPostgresExpressionCompiler::compileBinary( const OrvExpression::NodeBinaryOperator *node,
                                                   OrvPostgresParams &params, QString &sql, Kind &kind, int depth )
{
  const OrvExpression::BinaryOperator op = node->op();
  if ( op == OrvExpression::boAnd || op == OrvExpression::boOr )
  {
    QStringList parts;
    for ( const OrvExpression::Node *operand : chainOperands( node ) )
    {
      QString s;
      Kind k;
      if ( !compileNode( operand, params, s, k, depth + 1 ) || ( k != Boolean && k != Null ) )
        return false;
      parts << s;
    }
    sql = QStringLiteral( "(%1)" ).arg( parts.join( op == OrvExpression::boAnd ? QLatin1String( " AND " ) : QLatin1String( " OR " ) ) );
    kind = Boolean;
    return true;
  }

  QString left, right;
  Kind lk, rk;
  if ( !compileNode( node->opLeft(), params, left, lk, depth + 1 )
       || !compileNode( node->opRight(), params, right, rk, depth + 1 ) )
    return false;

  QString sqlOp;
  switch ( op )
  {
    case OrvExpression::boEQ:
    case OrvExpression::boNE:
      if ( !comparable( lk, rk ) || lk == Null || rk == Null )
        return false;
      sqlOp = op == OrvExpression::boEQ ? QStringLiteral( "=" ) : QStringLiteral( "<>" );
      kind = Boolean;
      break;
    case OrvExpression::boLT:
    case OrvExpression::boGT:
    case OrvExpression::boLE:
    case OrvExpression::boGE:
      // String order depends on the database's collation: numbers only.
      if ( !numeric( lk ) || !numeric( rk ) )
        return false;
      sqlOp = op == OrvExpression::boLT ? QStringLiteral( "<" ) : op == OrvExpression::boGT ? QStringLiteral( ">" )
              : op == OrvExpression::boLE ? QStringLiteral( "<=" ) : QStringLiteral( ">=" );
      kind = Boolean;
      break;
    case OrvExpression::boIs:
    case OrvExpression::boIsNot:
      if ( !comparable( lk, rk ) )
        return false;
      if ( rk == Null )
        sql = QStringLiteral( "(%1 %2)" ).arg( left, op == OrvExpression::boIs ? QStringLiteral( "IS NULL" ) : QStringLiteral( "IS NOT NULL" ) );
      else if ( lk == Null )
        sql = QStringLiteral( "(%1 %2)" ).arg( right, op == OrvExpression::boIs ? QStringLiteral( "IS NULL" ) : QStringLiteral( "IS NOT NULL" ) );
      else
        sql = QStringLiteral( "(%1 %2 %3)" ).arg( left, op == OrvExpression::boIs ? QStringLiteral( "IS NOT DISTINCT FROM" ) : QStringLiteral( "IS DISTINCT FROM" ), right );
      kind = Boolean;
      return true;
    case OrvExpression::boLike:
    case OrvExpression::boNotLike:
    case OrvExpression::boILike:
    case OrvExpression::boNotILike:
      if ( lk != String || rk != String )
        return false;
      sqlOp = op == OrvExpression::boLike ? QStringLiteral( "LIKE" ) : op == OrvExpression::boNotLike ? QStringLiteral( "NOT LIKE" )
              : op == OrvExpression::boILike ? QStringLiteral( "ILIKE" ) : QStringLiteral( "NOT ILIKE" );
      kind = Boolean;
      break;
    case OrvExpression::boPlus:
    case OrvExpression::boMinus:
    case OrvExpression::boMul:
      if ( !numeric( lk ) || !numeric( rk ) )
        return false;
      // Integer sums and products are taken exactly (numeric), so that none
      // fails on the server with an overflow.
      if ( lk == Integer )
        left = QStringLiteral( "%1::numeric" ).arg( left );
      if ( rk == Integer )
        right = QStringLiteral( "%1::numeric" ).arg( right );
      sqlOp = op == OrvExpression::boPlus ? QStringLiteral( "+" ) : op == OrvExpression::boMinus ? QStringLiteral( "-" ) : QStringLiteral( "*" );
      kind = lk == Integer && rk == Integer ? Integer : Numeric;
      break;
    case OrvExpression::boConcat:
      if ( lk != String || rk != String )
        return false;
      sqlOp = QStringLiteral( "||" );
      kind = String;
      break;
    default:
      // Division, modulo, power and regular expressions differ from SQL's.
      return false;
  }
  sql = QStringLiteral( "(%1 %2 %3)" ).arg( left, sqlOp, right );
  return true;
}
