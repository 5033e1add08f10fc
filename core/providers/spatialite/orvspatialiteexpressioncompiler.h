#ifndef ORVSPATIALITEEXPRESSIONCOMPILER_H
#define ORVSPATIALITEEXPRESSIONCOMPILER_H

#include <QVariantList>

#include "providers/orvsqlexpressioncompiler.h"

class OrvSpatialiteSource;

/**
 * The condition SQLite gets for an expression filter, so that the rows that
 * cannot match are not read: what OrvSqlExpressionCompiler takes by
 * default. Literals are bound ("?", values() in order), never written into
 * the SQL.
 *
 * SQLite stores any value in any column, so a column is taken only where
 * its declared type makes SQLite convert what is stored to the field's kind
 * (integer, real or numeric, text affinity). Text compares without regard
 * to case where a column says so, and LIKE folds ASCII letters: more
 * matches than the expression's, which the defaults allow for.
 */
class OrvSpatialiteExpressionCompiler : public OrvSqlExpressionCompiler
{
  public:
    explicit OrvSpatialiteExpressionCompiler( const OrvSpatialiteSource &source );

    //! The values to bind to the condition's placeholders, in order.
    QVariantList values() const { return mValues; }

  protected:
    bool compileLiteral( const QVariant &value, QString &sql, Kind &kind ) override;
    bool compileColumn( int index, QString &sql, Kind &kind ) override;
    void beginPart() override;
    bool endPart( bool compiled ) override;

  private:
    const OrvSpatialiteSource &mSource;
    QVariantList mValues;
    //! The values of the part being compiled.
    QVariantList mTrial;
};

#endif
