/*
 * Writes the literals and columns of an expression as SQL text for OGR's attribute filter. Each
 * compile method hands back the text with its kind, which acceptsBinary() can weigh when two
 * operands meet. A false return refuses the piece, and the text and kind are then not to be used.
 */
#include "providers/ogr/orvogrexpressioncompiler.h"

#include <cmath>

namespace
{
  // Deeper nesting stays with the expression engine.
  const int sMaxDepth = 32;

  QString quotedIdentifier( QString name )
  {
    // An embedded quote is doubled so it cannot end the name: a"b becomes "a""b".
    name.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( name );
  }

  QString quotedString( QString value )
  {
    value.replace( QLatin1Char( '\'' ), QLatin1String( "''" ) );
    return QStringLiteral( "'%1'" ).arg( value );
  }
}

OrvOgrExpressionCompiler::OrvOgrExpressionCompiler( const OrvFields &fields, const QVector<int> &ogrIndexes )
  : OrvSqlExpressionCompiler( fields, sMaxDepth )
  , mOgrIndexes( ogrIndexes )
{
}

bool OrvOgrExpressionCompiler::compileLiteral( const QVariant &value, QString &sql, Kind &kind )
{
  switch ( value.type() )
  {
    case QVariant::Int:
    case QVariant::LongLong:
      sql = QString::number( value.toLongLong() );
      kind = Integer;
      return true;
    case QVariant::Double:
    {
      const double d = value.toDouble();
      // NaN and the infinities have no plain SQL number literal.
      if ( !std::isfinite( d ) )
        return false;
      // Seventeen significant digits bring back the same double when the text is parsed.
      sql = QString::number( d, 'g', 17 );
      // 3.0 prints as "3", which SQL would take for an integer, making 3/2 give 1; "3.0" stays
      // real.
      if ( !sql.contains( QLatin1Char( '.' ) ) && !sql.contains( QLatin1Char( 'e' ) ) )
        sql += QLatin1String( ".0" );
      kind = Numeric;
      return true;
    }
    case QVariant::String:
      // A NUL would end the filter text early.
      if ( value.toString().contains( QChar( 0 ) ) )
        return false;
      sql = quotedString( value.toString() );
      kind = String;
      return true;
    default:
      return false;
  }
}

bool OrvOgrExpressionCompiler::compileColumn( int index, QString &sql, Kind &kind )
{
  // An index beyond the map also yields -1, so it is refused before the field is looked up.
  if ( mOgrIndexes.value( index, -1 ) < 0 )
    return false;
  const OrvField field = fields().at( index );
  sql = quotedIdentifier( field.name() );
  switch ( field.type() )
  {
    case QVariant::Int:
    case QVariant::LongLong:
      kind = Integer;
      return true;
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

bool OrvOgrExpressionCompiler::acceptsBinary( OrvExpression::BinaryOperator op, const Operand &left, const Operand &right,
    bool negated, Kind &kind ) const
{
  // Any '_' refuses the pattern, even an escaped one.
  if ( ( op == OrvExpression::boLike || op == OrvExpression::boNotLike )
       && literalValue( right ).toString().contains( QLatin1Char( '_' ) ) )
    return false;
  return OrvSqlExpressionCompiler::acceptsBinary( op, left, right, negated, kind );
}
