#include "providers/postgres/orvpostgresexpressioncompiler.h"

#include "providers/postgres/orvpostgresconn.h"

namespace
{
  // Nesting deeper than this is left to the client.
  const int sMaxDepth = 64;

  // The protocol takes at most 65535 parameters a statement; a filter with
  // more literals than a part of that is left to the client.
  const int sMaxParams = 30000;
}

OrvPostgresExpressionCompiler::OrvPostgresExpressionCompiler( const OrvFields &fields )
  : OrvSqlExpressionCompiler( fields, sMaxDepth )
{
}

OrvSqlExpressionCompiler::Result OrvPostgresExpressionCompiler::compile( const OrvExpression *expression, OrvPostgresParams &params )
{
  mParams = &params;
  const Result result = OrvSqlExpressionCompiler::compile( expression );
  mParams = nullptr;
  return result;
}

void OrvPostgresExpressionCompiler::beginPart()
{
  mTrial = *mParams;
}

bool OrvPostgresExpressionCompiler::endPart( bool compiled )
{
  // Literals of a part that fails must not stay among the parameters.
  if ( !compiled || mTrial.count() > sMaxParams )
    return false;
  *mParams = mTrial;
  return true;
}

bool OrvPostgresExpressionCompiler::compileLiteral( const QVariant &value, QString &sql, Kind &kind )
{
  switch ( value.type() )
  {
    case QVariant::Int:
    case QVariant::LongLong:
      sql = mTrial.add( value, OrvPostgresParams::Int8 );
      kind = Integer;
      return true;
    case QVariant::Double:
      sql = mTrial.add( value, OrvPostgresParams::Float8 );
      kind = Numeric;
      return true;
    case QVariant::String:
      sql = QStringLiteral( "%1::text" ).arg( mTrial.add( value, OrvPostgresParams::Text ) );
      kind = String;
      return mTrial.ok();
    case QVariant::Bool:
      sql = mTrial.add( value, OrvPostgresParams::Bool );
      kind = Boolean;
      return true;
    default:
      return false;
  }
}

bool OrvPostgresExpressionCompiler::compileColumn( int index, QString &sql, Kind &kind )
{
  const OrvField field = fields().at( index );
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
      // An exact decimal (numeric) reads as the double nearest to it, and
      // the expression sums and compares that double: so does SQL.
      if ( field.typeName() == QLatin1String( "numeric" ) )
        sql = QStringLiteral( "%1::double precision" ).arg( sql );
      kind = Numeric;
      break;
    case QVariant::String:
      // Columns of other types read as text (numeric is Double) compare as their text.
      // A char(n) value reads with its padding, which SQL ignores in comparisons
      // and the expression does not: such a column is compared by the client.
      kind = field.typeName() == QLatin1String( "text" ) || field.typeName() == QLatin1String( "varchar" )
             || field.typeName() == QLatin1String( "name" )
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

bool OrvPostgresExpressionCompiler::comparable( Kind a, Kind b )
{
  if ( a == Null || b == Null )
    return true;
  if ( numeric( a ) && numeric( b ) )
    return true;
  return a == b && a != Other;
}

bool OrvPostgresExpressionCompiler::acceptsBinary( OrvExpression::BinaryOperator op, const Operand &left, const Operand &right,
    bool, Kind &kind ) const
{
  const Kind lk = left.kind;
  const Kind rk = right.kind;
  switch ( op )
  {
    case OrvExpression::boEQ:
    case OrvExpression::boNE:
      if ( numeric( lk ) && numeric( rk ) )
        return numbersCompareAlike( left, right );
      return comparable( lk, rk ) && lk != Null && rk != Null;
    case OrvExpression::boLT:
    case OrvExpression::boGT:
    case OrvExpression::boLE:
    case OrvExpression::boGE:
      // String order depends on the database's collation: numbers only.
      return numbersCompareAlike( left, right );
    case OrvExpression::boIs:
    case OrvExpression::boIsNot:
      if ( numeric( lk ) && numeric( rk ) )
        return numbersCompareAlike( left, right );
      return comparable( lk, rk );
    case OrvExpression::boLike:
    case OrvExpression::boNotLike:
    case OrvExpression::boILike:
    case OrvExpression::boNotILike:
      return lk == String && rk == String;
    case OrvExpression::boPlus:
    case OrvExpression::boMinus:
    case OrvExpression::boMul:
      if ( !numeric( lk ) || !numeric( rk ) )
        return false;
      kind = lk == Integer && rk == Integer ? Integer : Numeric;
      return true;
    case OrvExpression::boConcat:
      kind = String;
      return lk == String && rk == String;
    default:
      // Division, modulo, power and regular expressions differ from SQL's.
      return false;
  }
}

QString OrvPostgresExpressionCompiler::arithmeticOperand( const Operand &operand ) const
{
  // Integer sums and products are taken exactly (numeric), so that none
  // fails on the server with an overflow.
  return operand.kind == Integer ? QStringLiteral( "%1::numeric" ).arg( operand.sql ) : operand.sql;
}

bool OrvPostgresExpressionCompiler::acceptsIn( const Operand &value, bool, bool ) const
{
  return value.kind != Null && value.kind != Other && value.kind != Boolean;
}

bool OrvPostgresExpressionCompiler::acceptsInItem( const Operand &value, const Operand &item ) const
{
  // NULL in the list makes NOT IN unknown in SQL: left to the client.
  if ( numeric( value.kind ) && numeric( item.kind ) )
    return numbersCompareAlike( value, item );
  return item.kind != Null && comparable( value.kind, item.kind );
}
