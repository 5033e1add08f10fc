#ifndef ORVSQLEXPRESSIONCOMPILER_H
#define ORVSQLEXPRESSIONCOMPILER_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "expressions/orvexpression.h"
#include "feature/orvfields.h"
#include "runtime/orvo_core_export.h"

/**
 * Turns the parts of an expression filter that a database answers exactly
 * as the expression does into an SQL condition, so that the features that
 * cannot match are ruled out where they are stored.
 *
 * The walk is shared: a top-level AND is split into parts, each compiled on
 * its own (a part that does not compile is left to the expression, which is
 * still checked on the features that come through); AND, OR, NOT, IN, the
 * comparisons, IS [NOT] NULL, LIKE and arithmetic become SQL of the same
 * meaning. A dialect says how a literal and a column are written (a literal
 * is bound or quoted, never pasted) and which operations on which kinds of
 * operands its database answers as the expression does.
 *
 * What is taken unless a dialect says otherwise suits a database that may
 * match strings more loosely than the expression (without regard to case,
 * ignoring trailing blanks): comparisons of a column with a literal of its
 * kind, IN lists of literals, LIKE, IS NULL and their AND, OR and NOT; a
 * string match only where it is not negated (where more matches would be
 * fewer); string order, arithmetic and functions not at all.
 *
 * CASE WHEN b THEN TRUE ELSE FALSE END (a rule's filter in a renderer's
 * filter, say) is taken as b where only its truth counts: in the AND and
 * OR of a part, not under NOT nor as an operand of another operation,
 * since its null is false.
 */
class ORVO_CORE_EXPORT OrvSqlExpressionCompiler
{
  public:
    enum Result
    {
      None,     //!< nothing compiled: the expression filters alone
      Partial,  //!< some parts of the top-level AND compiled
      Complete, //!< the condition is the whole filter
    };

    virtual ~OrvSqlExpressionCompiler();

    //! Compiles \a expression; the SQL is in condition() and parts() afterwards.
    Result compile( const OrvExpression *expression );

    //! The compiled parts of the top-level AND, in their order.
    QStringList parts() const { return mParts; }

    //! The compiled parts as one condition (empty when none compiled).
    QString condition() const;

  protected:
    enum Kind
    {
      Integer,
      Numeric, //!< a floating point number
      String,
      Boolean,
      Null,
      Other,   //!< a value the dialect compares in no way the expression does
    };

    //! An operand compiled: its node, its SQL and the kind of its value.
    struct Operand
    {
      const OrvExpression::Node *node = nullptr;
      QString sql;
      Kind kind = Other;
      //! Whether the SQL is only as true as the operand (its null stands for false): for AND, OR and a part only.
      bool truthOnly = false;
    };

    /**
     * \a fields are the fields the expression's column references name;
     * nesting deeper than \a maxDepth is left to the expression (chains of
     * one operator are walked in a loop and do not count).
     */
    OrvSqlExpressionCompiler( const OrvFields &fields, int maxDepth );

    static bool numeric( Kind k ) { return k == Integer || k == Numeric; }
    static bool isColumn( const Operand &o ) { return o.node && o.node->nodeType() == OrvExpression::ntColumnRef; }
    static bool isLiteral( const Operand &o ) { return o.node && o.node->nodeType() == OrvExpression::ntLiteral; }
    //! The value of a literal operand (invalid for anything else).
    static QVariant literalValue( const Operand &o );

    const OrvFields &fields() const { return mFields; }

    /**
     * Whether a comparison of \a a and \a b means in SQL what it means in
     * the expression: numbers of one kind, or an integer and a double where
     * the integer is one a double holds exactly (a literal up to 2^53, a
     * 32-bit column). The expression compares a 64-bit integer with a
     * double exactly; SQL dialects turn the integer into a double first.
     */
    bool numbersCompareAlike( const Operand &a, const Operand &b ) const;

    //! The SQL of a literal that is neither null nor invalid; false leaves it to the expression.
    virtual bool compileLiteral( const QVariant &value, QString &sql, Kind &kind ) = 0;

    //! The SQL of the column of field \a index; false leaves it to the expression.
    virtual bool compileColumn( int index, QString &sql, Kind &kind ) = 0;

    /**
     * Whether the database answers \a op on \a left and \a right as the
     * expression does, and the kind of the result (Boolean already set for
     * comparisons). \a negated: whether the operation sits under an odd
     * number of NOTs, where a dialect that matches more than the
     * expression (strings without regard to case) would match fewer.
     */
    virtual bool acceptsBinary( OrvExpression::BinaryOperator op, const Operand &left, const Operand &right,
                                bool negated, Kind &kind ) const;

    //! Whether \a value [NOT] IN a list is taken (each item then by acceptsInItem()).
    virtual bool acceptsIn( const Operand &value, bool notIn, bool negated ) const;
    virtual bool acceptsInItem( const Operand &value, const Operand &item ) const;

    //! Whether NOT of an operand of kind \a k, and a minus sign, are taken.
    virtual bool acceptsNot( Kind k ) const { return k == Boolean; }
    virtual bool acceptsMinus() const { return false; }

    //! Whether an operand of AND and OR of kind \a k is taken.
    virtual bool acceptsLogical( Kind k ) const { return k == Boolean; }

    //! The SQL of an operand of +, - or * (a dialect may widen it first).
    virtual QString arithmeticOperand( const Operand &operand ) const { return operand.sql; }

    //! Around the compiling of each part: a dialect that binds values keeps those of the parts it takes.
    virtual void beginPart() {}
    virtual bool endPart( bool compiled ) { return compiled; }

  private:
    bool compileNode( const OrvExpression::Node *node, Operand &out, int depth, bool negated );
    bool compileBinary( const OrvExpression::NodeBinaryOperator *node, Operand &out, int depth, bool negated );
    //! CASE WHEN b THEN TRUE ELSE FALSE END as b, where it is not \a negated.
    bool compileTruth( const OrvExpression::Node *node, Operand &out, int depth, bool negated );

    OrvFields mFields;
    int mMaxDepth;
    QStringList mParts;
};

#endif
