#include "server/orvrequestfeaturefilter.h"

#include "expressions/orvexpression.h"
#include "providers/orvfeaturerequest.h"
#include "server/orvaccesscontrol.h"
#include "server/orvmapserviceexception.h"

void OrvRequestFeatureFilter::addLayerFilter( const OrvVectorLayer *layer, const QString &expression )
{
  OrvExpression parsed( expression );
  if ( parsed.hasParserError() )
    throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The filter \"%1\" is not valid: %2" ).arg( expression, parsed.parserErrorString() ) );
  const QString old = mExpressions.value( layer );
  mExpressions.insert( layer, old.isEmpty() ? expression : QStringLiteral( "(%1) AND (%2)" ).arg( old, expression ) );
}

void OrvRequestFeatureFilter::filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const
{
  if ( mAccessControl )
    mAccessControl->filterFeatures( layer, featureRequest );
  const QString expression = mExpressions.value( layer );
  if ( !expression.isEmpty() )
    featureRequest.combineFilterExpression( expression );
}
