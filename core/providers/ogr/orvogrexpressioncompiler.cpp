#include "providers/ogr/orvogrexpressioncompiler.h"

#include <cmath>

namespace
{
  // Deeper nesting stays with the expression engine.
  const int sMaxDepth = 32;

  QString quotedIdentifier( QString name )
  {
    name.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( name );
  }

  QString quotedString( QString value )
  {
    value.replace( QLatin1Char( '\'' ), QLatin1String( "''" ) );
    return QStringLiteral( "'%1'" ).arg( value );
  }

  //! The operands of a chain of the same operator (a AND b AND c...), left to right.
  QList<const OrvExpression::Node *> operandsOf( const OrvExpression::NodeBinaryOperator *node )
  {
    QList<const OrvExpression::Node *> operands;
    const OrvExpression::Node *n = node;
    while ( n->nodeType() == OrvExpression::ntBinaryOperator
            && static_cast<const OrvExpression::NodeBinaryOperator *>( n )->op() == node->op() )
    {
      const auto *b = static_cast<const OrvExpression::NodeBinaryOperator *>( n );
      operands.prepend( b->opRight() );
      n = b->opLeft();
    }
    operands.prepend( n );
    return operands;
  }
}

OrvOgrExpressionCompiler::OrvOgrExpressionCompiler( const OrvFields &fields, const QVector<int> &ogrIndexes )
  : mFields( fields )
  , mOgrIndexes( ogrIndexes )
{
}

QString OrvOgrExpressionCompiler::compile( const OrvExpression *expression ) const
{
  if ( !expression || !expression->rootNode() )
    return QString();
  const OrvExpression::Node *root = expression->rootNode();
  QList<const OrvExpression::Node *> parts;
  if ( root->nodeType() == OrvExpression::ntBinaryOperator
       && static_cast<const OrvExpression::NodeBinaryOperator *>( root )->op() == OrvExpression::boAnd )
    parts = operandsOf( static_cast<const OrvExpression::NodeBinaryOperator *>( root ) );
  else
    parts << root;

  QStringList compiled;
  for ( const OrvExpression::Node *part : parts )
  {
    QString sql;
    Kind kind;
    if ( compileNode( part, sql, kind, 0, false ) && kind == Boolean )
      compiled << sql;
  }
  return compiled.join( QLatin1String( " AND " ) );
}

bool OrvOgrExpressionCompiler::compileNode( const OrvExpression::Node *node, QString &sql, Kind &kind, int depth, bool negated ) const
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
          sql = QString::number( v.toLongLong() );
          kind = Numeric;
          return true;
        case QVariant::Double:
        {
          const double d = v.toDouble();
          if ( !std::isfinite( d ) )
            return false;
          sql = QString::number( d, 'g', 17 );
          if ( !sql.contains( QLatin1Char( '.' ) ) && !sql.contains( QLatin1Char( 'e' ) ) )
            sql += QLatin1String( ".0" );
          kind = Numeric;
          return true;
        }
        case QVariant::String:
          // A NUL would end the filter text early.
          if ( v.toString().contains( QChar( 0 ) ) )
            return false;
          sql = quotedString( v.toString() );
          kind = String;
          return true;
        default:
          return false;
      }
    }

    case OrvExpression::ntColumnRef:
    {
      const int idx = mFields.indexFromName( static_cast<const OrvExpression::NodeColumnRef *>( node )->name() );
      if ( idx < 0 || mOgrIndexes.value( idx, -1 ) < 0 )
        return false;
      const OrvField field = mFields.at( idx );
      sql = quotedIdentifier( field.name() );
      switch ( field.type() )
      {
        case QVariant::Int:
        case QVariant::LongLong:
        case QVariant::Double:
          kind = Numeric;
          return true;
        case QVariant::String:
          kind = String;
          return true;
        default:
          return false;
      }
    }

    case OrvExpression::ntUnaryOperator:
    {
      const auto *u = static_cast<const OrvExpression::NodeUnaryOperator *>( node );
      QString operand;
      Kind k;
      if ( u->op() != OrvExpression::uoNot || !compileNode( u->operand(), operand, k, depth + 1, !negated ) || k != Boolean )
        return false;
      sql = QStringLiteral( "(NOT %1)" ).arg( operand );
      kind = Boolean;
      return true;
    }

    case OrvExpression::ntInOperator:
    {
      const auto *in = static_cast<const OrvExpression::NodeInOperator *>( node );
      QString value;
      Kind k;
      if ( !compileNode( in->node(), value, k, depth + 1, negated ) || ( k != Numeric && k != String )
           || in->node()->nodeType() != OrvExpression::ntColumnRef )
        return false;
      if ( k == String && ( negated != in->isNotIn() ) )
        return false;
      QStringList items;
      for ( const OrvExpression::Node *item : in->list()->list() )
      {
        QString s;
        Kind ik;
        if ( item->nodeType() != OrvExpression::ntLiteral || !compileNode( item, s, ik, depth + 1, negated ) || ik != k )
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
      return compileBinary( static_cast<const OrvExpression::NodeBinaryOperator *>( node ), sql, kind, depth, negated );

    default:
      return false;
  }
}

bool OrvOgrExpressionCompiler::compileBinary( const OrvExpression::NodeBinaryOperator *node, QString &sql, Kind &kind, int depth, bool negated ) const
{
  const OrvExpression::BinaryOperator op = node->op();
  kind = Boolean;
  if ( op == OrvExpression::boAnd || op == OrvExpression::boOr )
  {
    QStringList parts;
    for ( const OrvExpression::Node *operand : operandsOf( node ) )
    {
      QString s;
      Kind k;
      if ( !compileNode( operand, s, k, depth + 1, negated ) || k != Boolean )
        return false;
      parts << s;
    }
    sql = QStringLiteral( "(%1)" ).arg( parts.join( op == OrvExpression::boAnd ? QLatin1String( " AND " ) : QLatin1String( " OR " ) ) );
    return true;
  }

  // A field compared with a literal: OGR's own evaluator takes nothing more.
  const OrvExpression::Node *l = node->opLeft();
  const OrvExpression::Node *r = node->opRight();
  const bool fieldAndLiteral = ( l->nodeType() == OrvExpression::ntColumnRef && r->nodeType() == OrvExpression::ntLiteral )
                               || ( l->nodeType() == OrvExpression::ntLiteral && r->nodeType() == OrvExpression::ntColumnRef );
  QString left, right;
  Kind lk, rk;
  if ( !fieldAndLiteral || !compileNode( l, left, lk, depth + 1, negated ) || !compileNode( r, right, rk, depth + 1, negated ) )
    return false;

  switch ( op )
  {
    case OrvExpression::boIs:
    case OrvExpression::boIsNot:
    {
      if ( lk != Null && rk != Null )
        return false;
      const QString &column = lk == Null ? right : left;
      sql = QStringLiteral( "(%1 %2)" ).arg( column, op == OrvExpression::boIs ? QStringLiteral( "IS NULL" ) : QStringLiteral( "IS NOT NULL" ) );
      return true;
    }
    case OrvExpression::boEQ:
    case OrvExpression::boNE:
      if ( lk != rk || ( lk != Numeric && lk != String ) )
        return false;
      if ( lk == String && ( negated != ( op == OrvExpression::boNE ) ) )
        return false;
      sql = QStringLiteral( "(%1 %2 %3)" ).arg( left, op == OrvExpression::boEQ ? QStringLiteral( "=" ) : QStringLiteral( "<>" ), right );
      return true;
    case OrvExpression::boLT:
    case OrvExpression::boGT:
    case OrvExpression::boLE:
    case OrvExpression::boGE:
      // String order depends on the driver's collation: numbers only.
      if ( lk != Numeric || rk != Numeric )
        return false;
      sql = QStringLiteral( "(%1 %2 %3)" ).arg( left, op == OrvExpression::boLT ? QStringLiteral( "<" ) : op == OrvExpression::boGT ? QStringLiteral( ">" )
                                                : op == OrvExpression::boLE ? QStringLiteral( "<=" ) : QStringLiteral( ">=" ), right );
      return true;
    case OrvExpression::boLike:
    case OrvExpression::boNotLike:
    {
      // Drivers match LIKE with or without regard to case: as many or more
      // than the expression, so it is taken where it is not negated. ILIKE
      // is not: some drivers fold the case of ASCII letters only.
      const bool notLike = op == OrvExpression::boNotLike;
      if ( lk != String || rk != String || l->nodeType() != OrvExpression::ntColumnRef || negated != notLike )
        return false;
      sql = QStringLiteral( "(%1 %2 %3)" ).arg( left, notLike ? QStringLiteral( "NOT LIKE" ) : QStringLiteral( "LIKE" ), right );
      return true;
    }
    default:
      return false;
  }
}
