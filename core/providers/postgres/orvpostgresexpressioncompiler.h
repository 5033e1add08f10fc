#ifndef ORVPOSTGRESEXPRESSIONCOMPILER_H
#define ORVPOSTGRESEXPRESSIONCOMPILER_H

#include "providers/orvsqlexpressioncompiler.h"
#include "providers/postgres/orvpostgresparams.h"

/**
 * Turns an expression filter into an SQL condition for the server: column
 * references become quoted identifiers of known fields, literals become
 * bound parameters. What SQL would not answer exactly as the expression
 * does (functions, string ordering, division, CASE, mixed types) is left
 * to the client: of a top-level AND, the parts that compile go to the
 * server and the whole expression is still checked on each feature.
 */
class OrvPostgresExpressionCompiler : public OrvSqlExpressionCompiler
{
  public:
    explicit OrvPostgresExpressionCompiler( const OrvFields &fields );

    /**
     * Compiles \a expression, adding the literals of the parts it takes to
     * \a params. The SQL condition is in condition() afterwards (empty for None).
     */
    Result compile( const OrvExpression *expression, OrvPostgresParams &params );

  protected:
    bool compileLiteral( const QVariant &value, QString &sql, Kind &kind ) override;
    bool compileColumn( int index, QString &sql, Kind &kind ) override;
    bool acceptsBinary( OrvExpression::BinaryOperator op, const Operand &left, const Operand &right,
                        bool negated, Kind &kind ) const override;
    bool acceptsIn( const Operand &value, bool notIn, bool negated ) const override;
    bool acceptsInItem( const Operand &value, const Operand &item ) const override;
    bool acceptsNot( Kind k ) const override { return k == Boolean || k == Null; }
    bool acceptsMinus() const override { return true; }
    bool acceptsLogical( Kind k ) const override { return k == Boolean || k == Null; }
    QString arithmeticOperand( const Operand &operand ) const override;
    void beginPart() override;
    bool endPart( bool compiled ) override;

  private:
    static bool comparable( Kind a, Kind b );

    OrvPostgresParams *mParams = nullptr;
    //! The parameters with those of the part being compiled.
    OrvPostgresParams mTrial;
};

#endif
