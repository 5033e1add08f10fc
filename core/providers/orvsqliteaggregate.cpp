/*
 * Builds the SELECT expression for an aggregate over one column, or an empty string where SQLite's
 * answer could differ from the calculator's. The type of the column decides what is offered, and
 * kind tells the caller how to read the result.
 */
#include "providers/orvsqliteaggregate.h"

QString OrvSqliteAggregate::quotedIdentifier( const QString &name )
{
  QString q = name;
  // The name a"b becomes "a""b"; a quote left single would end the identifier early.
  q.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
  return QLatin1Char( '"' ) + q + QLatin1Char( '"' );
}

QString OrvSqliteAggregate::expression( OrvAggregateCalculator::Aggregate aggregate, const QString &col, QVariant::Type type, ResultKind &kind )
{
  const bool isInt = type == QVariant::Int || type == QVariant::LongLong;
  const bool isNumber = isInt || type == QVariant::Double;
  const bool isText = type == QVariant::String;
  // Real holds unless a case changes it, also when the result is empty, so the string has to be
  // checked before kind is used.
  kind = Real;
  switch ( aggregate )
  {
    case OrvAggregateCalculator::Count:
      kind = Integer;
      return QStringLiteral( "count(%1)" ).arg( col );
    case OrvAggregateCalculator::CountDistinct:
      if ( !isNumber && !isText )
        return QString();
      kind = Integer;
      return QStringLiteral( "count(DISTINCT %1)" ).arg( col );
    case OrvAggregateCalculator::CountMissing:
      kind = Integer;
      // count(column) skips nulls: 10 rows with 7 values give 3.
      return QStringLiteral( "count(*) - count(%1)" ).arg( col );
    case OrvAggregateCalculator::Min:
    case OrvAggregateCalculator::Max:
      // Text sorts differently in SQLite (UTF-8 bytes) than read values do.
      if ( !isNumber )
        return QString();
      return QStringLiteral( "%1(%2)" ).arg( aggregate == OrvAggregateCalculator::Min ? QStringLiteral( "min" ) : QStringLiteral( "max" ), col );
    case OrvAggregateCalculator::Range:
      if ( !isNumber )
        return QString();
      return QStringLiteral( "max(%1) - min(%1)" ).arg( col );
    case OrvAggregateCalculator::Sum:
      // Exact for integers only: SQLite adds reals without compensation.
      if ( !isInt )
        return QString();
      // sum() over no values is NULL, which coalesce turns into 0; the mean below stays NULL.
      return QStringLiteral( "coalesce(sum(%1), 0)" ).arg( col );
    case OrvAggregateCalculator::Mean:
      if ( !isInt )
        return QString();
      return QStringLiteral( "avg(%1)" ).arg( col );
    case OrvAggregateCalculator::StringMinimumLength:
    case OrvAggregateCalculator::StringMaximumLength:
      if ( !isText )
        return QString();
      kind = Length;
      return QStringLiteral( "%1(length(%2))" ).arg( aggregate == OrvAggregateCalculator::StringMinimumLength ? QStringLiteral( "min" ) : QStringLiteral( "max" ), col );
    default:
      return QString();
  }
}
