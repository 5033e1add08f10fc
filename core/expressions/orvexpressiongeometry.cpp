#include "orvexpressiongeometry_p.h"
#include "orvexpression_p.h"
#include "orvexpressioncontext.h"
#include "orvexpressionfeature_p.h"

#include "orvfeature.h"
#include "orvfields.h"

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
  Q_UNUSED( parent )
  QVariant holder;
  const OrvFeature *f = OrvExpressionFeature::contextFeature( context, holder );
  return f ? QVariant( f->id() ) : QVariant();
}

QVariant OrvExpressionGeometry::featureAttribute( const QVariant &feature, const QString &name, const OrvExpressionContext *context, OrvExpression *parent )
{
  Q_UNUSED( context )
  if ( feature.userType() != qMetaTypeId<OrvFeature>() )
    return fail( parent, QStringLiteral( "Cannot use '%1' as a feature" ).arg( getString( feature ) ) );
  const OrvFeature *f = reinterpret_cast<const OrvFeature *>( feature.constData() );
  const int i = f->fieldNameIndex( name );
  if ( i < 0 )
    return fail( parent, QStringLiteral( "Field '%1' not found" ).arg( name ) );
  return f->attribute( i );
}

void OrvExpressionGeometry::registerFunctions( QList<OrvExpression::Function *> &list, QHash<QString, QString> &help )
{
  Q_UNUSED( list )
  Q_UNUSED( help )
}
