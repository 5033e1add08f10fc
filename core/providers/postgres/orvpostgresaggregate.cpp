#include "providers/postgres/orvpostgresaggregate.h"

#include <QStringList>

namespace
{
  //! Numbers whose text the provider reads as the double that a cast to float8 gives.
  bool isExactNumber( const QString &typeName )
  {
    static const QStringList names { "int2", "int4", "int8", "float8", "numeric" };
    return names.contains( typeName );
  }

  bool isInteger( const QString &typeName )
  {
    static const QStringList names { "int2", "int4", "int8" };
    return names.contains( typeName );
  }

  //! Text compared and measured as it is read (no blank padding, no folding of case).
  bool isPlainText( const QString &typeName )
  {
    return typeName == QLatin1String( "text" ) || typeName == QLatin1String( "varchar" );
  }
}

QString OrvPostgresAggregate::expression( OrvAggregateCalculator::Aggregate aggregate, const OrvField &field, const QString &col,
    ResultKind &kind )
{
  const QString type = field.typeName();
  const bool number = isExactNumber( type );
  const bool text = isPlainText( type );
  // As the calculator sees them: numbers as doubles.
  const QString value = number ? QStringLiteral( "(%1)::float8" ).arg( col ) : col;
  kind = Real;
  switch ( aggregate )
  {
    case OrvAggregateCalculator::Count:
      kind = Integer;
      return QStringLiteral( "count(%1)" ).arg( col );
    case OrvAggregateCalculator::CountMissing:
      kind = Integer;
      return QStringLiteral( "count(*) - count(%1)" ).arg( col );
    case OrvAggregateCalculator::CountDistinct:
      if ( !number && !text )
        return QString();
      kind = Integer;
      return QStringLiteral( "count(DISTINCT %1)" ).arg( value );
    case OrvAggregateCalculator::Min:
    case OrvAggregateCalculator::Max:
      // Text sorts by the database's collation, not as read values do.
      if ( !number )
        return QString();
      return QStringLiteral( "%1(%2)" ).arg( aggregate == OrvAggregateCalculator::Min ? QStringLiteral( "min" ) : QStringLiteral( "max" ), value );
    case OrvAggregateCalculator::Range:
      if ( !number )
        return QString();
      return QStringLiteral( "max(%1) - min(%1)" ).arg( value );
    case OrvAggregateCalculator::Sum:
      // Integers add up exactly (as numeric); reals would round differently.
      if ( !isInteger( type ) )
        return QString();
      return QStringLiteral( "coalesce(sum(%1), 0)::float8" ).arg( col );
    case OrvAggregateCalculator::Mean:
      if ( !isInteger( type ) )
        return QString();
      // The exact sum, divided as the calculator divides it.
      return QStringLiteral( "sum(%1)::float8 / nullif(count(%1), 0)" ).arg( col );
    case OrvAggregateCalculator::StringMinimumLength:
    case OrvAggregateCalculator::StringMaximumLength:
      if ( !text )
        return QString();
      kind = Length;
      return QStringLiteral( "%1(char_length(%2))" )
             .arg( aggregate == OrvAggregateCalculator::StringMinimumLength ? QStringLiteral( "min" ) : QStringLiteral( "max" ), col );
    default:
      return QString();
  }
}
