#ifndef ORVEXPRESSIONGEOMETRY_P_H
#define ORVEXPRESSIONGEOMETRY_P_H

// Record and geometry functions of the expression language, on the
// feature and geometry value types.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "expressions/orvexpression.h"

namespace OrvExpressionGeometry
{
  bool isGeometry( const QVariant &v );
  QVariant length( const QVariant &geometry, const OrvExpressionContext *context, OrvExpression *parent );
  QVariant featureId( const OrvExpressionContext *context, OrvExpression *parent );
  QVariant featureAttribute( const QVariant &feature, const QString &name, const OrvExpressionContext *context, OrvExpression *parent );
  //! Adds the functions that need features or geometries.
  void registerFunctions( QList<OrvExpression::Function *> &list, QHash<QString, QString> &help );
}

#endif
