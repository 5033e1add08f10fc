#ifndef ORVOGREXPRESSIONCOMPILER_H
#define ORVOGREXPRESSIONCOMPILER_H

#include <QVector>

#include "providers/orvsqlexpressioncompiler.h"

/**
 * The attribute filter OGR gets for an expression filter, so that the driver
 * (a GeoPackage's SQLite, say) skips the features that cannot match before
 * they are read. Drivers without SQL of their own match strings without
 * regard to case, so what is taken is what OrvSqlExpressionCompiler takes
 * by default. Literals are written as quoted SQL literals.
 */
class OrvOgrExpressionCompiler : public OrvSqlExpressionCompiler
{
  public:
    //! \a ogrIndexes maps the provider's field indexes to OGR's (negative: no OGR field).
    OrvOgrExpressionCompiler( const OrvFields &fields, const QVector<int> &ogrIndexes );

  protected:
    bool compileLiteral( const QVariant &value, QString &sql, Kind &kind ) override;
    bool compileColumn( int index, QString &sql, Kind &kind ) override;
    /**
     * As the default, but no LIKE whose pattern holds '_': OGR's own SQL
     * matches one byte with it, not one character, and would rule out
     * "Zürich" for 'Z_rich'.
     */
    bool acceptsBinary( OrvExpression::BinaryOperator op, const Operand &left, const Operand &right, bool negated,
                        Kind &kind ) const override;

  private:
    QVector<int> mOgrIndexes;
};

#endif
