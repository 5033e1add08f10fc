#ifndef ORVSQLITEAGGREGATE_H
#define ORVSQLITEAGGREGATE_H

#include <QString>
#include <QVariant>

#include "providers/orvaggregatecalculator.h"
#include "runtime/orvo_core_export.h"

/**
 * The SQLite aggregates (SpatiaLite and GeoPackage files) that give exactly
 * what the aggregate calculator gives from the values read one by one:
 * counts, the extremes and range of numbers, the sum and mean of integers,
 * and string lengths. Not part of the scripting interface.
 */
namespace OrvSqliteAggregate
{
  //! How the single result column reads.
  enum ResultKind
  {
    Integer,  //!< a count (64-bit)
    Real,     //!< a number
    Length,   //!< a string length
  };

  /**
   * The SELECT expression of \a aggregate over the column \a quotedColumn
   * (already quoted) of values of \a type; empty when SQLite's result would
   * not be the exact one.
   */
  ORVO_CORE_EXPORT QString expression( OrvAggregateCalculator::Aggregate aggregate, const QString &quotedColumn,
                                       QVariant::Type type, ResultKind &kind );

  //! \a name as a quoted SQL identifier.
  ORVO_CORE_EXPORT QString quotedIdentifier( const QString &name );
}

#endif
