#ifndef ORVPOSTGRESSUBSET_H
#define ORVPOSTGRESSUBSET_H

#include <QString>

/**
 * The subset string of a layer is the user's own SQL condition, placed in
 * the WHERE clause of every query the provider reads with. It must stay a
 * condition of its own: checkCondition() refuses text that could reach out
 * of its parentheses (more closing than opening brackets at any point),
 * end the statement (a semicolon outside quotes), or leave a quote or
 * comment open. Reads run in read-only transactions besides.
 */
namespace OrvPostgresSubset
{
  //! True when \a condition is a self-contained condition; else false with the reason.
  bool checkCondition( const QString &condition, QString &error );
}

#endif
