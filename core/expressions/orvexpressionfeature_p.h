#ifndef ORVEXPRESSIONFEATURE_P_H
#define ORVEXPRESSIONFEATURE_P_H

// The evaluator's access to features, fields, geometries and intervals of the
// value types, in one place.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "expressions/orvexpression.h"

class OrvExpressionContext;
class OrvFeature;
class OrvFields;
class OrvInterval;

namespace OrvExpressionFeature
{
  //! The context's feature, or null when it has none (or holds something else under its name).
  const OrvFeature *contextFeature( const OrvExpressionContext *context, QVariant &holder );
  //! The context's fields, or null.
  const OrvFields *contextFields( const OrvExpressionContext *context, QVariant &holder );
  void setContextFeature( OrvExpressionContext &context, const OrvFeature *feature );
  void setContextFields( OrvExpressionContext &context, const OrvFields *fields );

  //! Index of the column in the context's fields, -1 when unknown.
  int fieldIndex( const OrvExpressionContext *context, const QString &name );
  bool hasFields( const OrvExpressionContext *context );

  bool isInterval( const QVariant &v );
  double intervalSeconds( const QVariant &v );
  QVariant makeInterval( double seconds, bool valid = true );
  QVariant intervalFromString( const QString &text );
  //! \a d shifted by \a sign times the interval (null interval: unchanged).
  QDateTime addInterval( const QDateTime &d, const OrvInterval *i, int sign );
  //! Date, time and interval sums and differences; false when the operands do not fit.
  bool dateArithmetic( bool plus, const QVariant &l, const QVariant &r, QVariant &result, OrvExpression *parent );
}

#endif
