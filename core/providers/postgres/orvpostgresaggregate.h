#ifndef ORVPOSTGRESAGGREGATE_H
#define ORVPOSTGRESAGGREGATE_H

#include <QString>

#include "providers/orvaggregatecalculator.h"
#include "feature/orvfield.h"

/**
 * The PostgreSQL aggregates that give exactly what the aggregate
 * calculator gives from the values read one by one: counts, the extremes
 * and range of numbers, the sum and mean of integers, and the lengths of
 * text. Numbers are compared as the calculator compares them, as double
 * precision values.
 */
namespace OrvPostgresAggregate
{
  //! How the single result column reads.
  enum ResultKind
  {
    Integer,  //!< a count
    Real,     //!< a number
    Length,   //!< a string length
  };

  /**
   * The SELECT expression of \a aggregate over \a field, whose column is
   * \a quotedColumn (already quoted); empty when the server's answer
   * would not be the exact one.
   */
  QString expression( OrvAggregateCalculator::Aggregate aggregate, const OrvField &field, const QString &quotedColumn,
                      ResultKind &kind );
}

#endif
