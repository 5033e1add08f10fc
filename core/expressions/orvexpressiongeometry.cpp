#include "orvexpressiongeometry_p.h"
#include "orvexpression_p.h"
#include "orvexpressioncontext.h"

#if __has_include("orvfeature.h") && __has_include("orvfields.h")
#include "orvfeature.h"
#include "orvfields.h"
#define ORVO_EXPRESSION_FEATURES 1
#endif

using namespace OrvExpressionUtils;

namespace
{
  QVariant fail( OrvExpression *parent, const QString &message )
  {
    bool error = false;
    setError( parent, message, error );
    return QVariant();
  }
}

bool OrvExpressionGeometry::isGeometry( const QVariant &v )
{
  return qstrcmp( v.typeName(), "OrvGeometry" ) == 0;
}

QVariant OrvExpressionGeometry::length( const QVariant &geometry, const OrvExpressionContext *context, OrvExpression *parent )
{
  Q_UNUSED( geometry )
  Q_UNUSED( context )
  return fail( parent, QStringLiteral( "Geometry functions are not available" ) );
}

QVariant OrvExpressionGeometry::featureId( const OrvExpressionContext *context, OrvExpression *parent )
{
#ifdef ORVO_EXPRESSION_FEATURES
  const QVariant fv = context ? context->featureVariant() : QVariant();
  if ( !fv.isValid() )
    return QVariant();
  return reinterpret_cast<const OrvFeature *>( fv.constData() )->id();
#else
  Q_UNUSED( context )
  Q_UNUSED( parent )
  return QVariant();
#endif
}

QVariant OrvExpressionGeometry::featureAttribute( const QVariant &feature, const QString &name, const OrvExpressionContext *context, OrvExpression *parent )
{
  Q_UNUSED( context )
#ifdef ORVO_EXPRESSION_FEATURES
  if ( feature.userType() != qMetaTypeId<OrvFeature>() )
    return fail( parent, QStringLiteral( "Cannot use '%1' as a feature" ).arg( getString( feature ) ) );
  const OrvFeature *f = reinterpret_cast<const OrvFeature *>( feature.constData() );
  const int i = f->fieldNameIndex( name );
  if ( i < 0 )
    return fail( parent, QStringLiteral( "Field '%1' not found" ).arg( name ) );
  return f->attribute( i );
#else
  Q_UNUSED( name )
  return fail( parent, QStringLiteral( "Cannot use '%1' as a feature" ).arg( getString( feature ) ) );
#endif
}

void OrvExpressionGeometry::registerFunctions( QList<OrvExpression::Function *> &list, QHash<QString, QString> &help )
{
  Q_UNUSED( list )
  Q_UNUSED( help )
}
