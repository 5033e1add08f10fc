#ifndef ORVPOSTGRESEXPRESSIONCOMPILER_H
#define ORVPOSTGRESEXPRESSIONCOMPILER_H

#include <QString>

#include "expressions/orvexpression.h"
#include "feature/orvfields.h"
#include "providers/postgres/orvpostgresparams.h"

/**
 * Turns an expression filter into an SQL condition for the server: column
 * references become quoted identifiers of known fields, literals become
 * bound parameters. What SQL would not answer exactly as the expression
 * does (functions, string ordering, division, CASE, mixed types) is left
 * to the client: of a top-level AND, the parts that compile go to the
 * server and the whole expression is still checked on each feature.
 */
class OrvPostgresExpressionCompiler
{
  public:
    enum Result
    {
      None,     //!< nothing compiled: the client filters alone
      Partial,  //!< some AND parts compiled: the client checks the rest
      Complete, //!< the condition is the whole filter
    };

    explicit OrvPostgresExpressionCompiler( const OrvFields &fields );

    /**
     * Compiles \a expression, adding its literals to \a params. The SQL
     * condition is in condition() afterwards (empty for None).
     */
    Result compile( const OrvExpression *expression, OrvPostgresParams &params );
    QString condition() const { return mCondition; }

  private:
    enum Kind
    {
      Numeric,
      Integer,
      String,
      Boolean,
      Other,
      Null,
    };
    bool compileNode( const OrvExpression::Node *node, OrvPostgresParams &params, QString &sql, Kind &kind,
                      int depth );
    bool compileBinary( const OrvExpression::NodeBinaryOperator *node, OrvPostgresParams &params, QString &sql,
                        Kind &kind, int depth );
    static bool comparable( Kind a, Kind b );
    static bool numeric( Kind k ) { return k == Numeric || k == Integer; }

    OrvFields mFields;
    QString mCondition;
};

#endif
