#ifndef ORVOGREXPRESSIONCOMPILER_H
#define ORVOGREXPRESSIONCOMPILER_H

#include <QString>
#include <QVector>

#include "expressions/orvexpression.h"
#include "feature/orvfields.h"

/**
 * Turns the parts of an expression filter that OGR answers exactly as the
 * expression does into an attribute filter, so that the driver (a
 * GeoPackage's SQLite, say) skips the features that cannot match before
 * they are read. Only comparisons of fields with literals of the field's
 * own kind, IN lists, LIKE, IS NULL and their AND, OR and NOT are taken;
 * string order, string inequality, arithmetic and functions are not. The expression is still
 * evaluated on every feature that comes through, so what OGR lets through
 * is only ever narrowed, never widened.
 */
class OrvOgrExpressionCompiler
{
  public:
    //! \a ogrIndexes maps the provider's field indexes to OGR's (negative: no OGR field).
    OrvOgrExpressionCompiler( const OrvFields &fields, const QVector<int> &ogrIndexes );

    //! The attribute filter for the parts of a top-level AND that compile; empty when none does.
    QString compile( const OrvExpression *expression ) const;

  private:
    enum Kind
    {
      Numeric,
      String,
      Boolean,
      Null,
      Other,
    };
    /**
     * Drivers without SQL of their own match strings without regard to
     * case: a string match may let more through, never fewer, so it is only
     * taken where it is not \a negated.
     */
    bool compileNode( const OrvExpression::Node *node, QString &sql, Kind &kind, int depth, bool negated ) const;
    bool compileBinary( const OrvExpression::NodeBinaryOperator *node, QString &sql, Kind &kind, int depth, bool negated ) const;

    OrvFields mFields;
    QVector<int> mOgrIndexes;
};

#endif
