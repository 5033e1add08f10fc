#include "server/orvrequestfeaturefilter.h"

#include "providers/orvfeaturerequest.h"
#include "server/orvaccesscontrol.h"
#include "server/orvfeatureconditions.h"
#include "server/orvmapserviceexception.h"

OrvRequestFeatureFilter::OrvRequestFeatureFilter( const OrvAccessControl *accessControl )
  : mAccessControl( accessControl )
  , mErrors( std::make_shared<OrvFilterErrors>() )
  , mRefusals( std::make_shared<OrvFilterErrors>() )
{
}

void OrvRequestFeatureFilter::addLayerFilter( const OrvVectorLayer *layer, const QString &expression )
{
  const OrvExpression parsed( expression );
  if ( parsed.hasParserError() )
    throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The filter \"%1\" is not valid: %2" ).arg( expression, parsed.parserErrorString() ) );
  OrvFeatureConditions::checkNames( parsed, layer, QStringLiteral( "The filter \"%1\"" ).arg( expression ) );
  OrvFeatureRequest joined;
  if ( mExpressions.contains( layer ) )
    joined.combineFilterExpression( mExpressions.value( layer ) );
  joined.combineFilterExpression( parsed );
  mExpressions.insert( layer, *joined.filterExpression() );
}

OrvExpression OrvRequestFeatureFilter::layerExpression( const OrvVectorLayer *layer ) const
{
  OrvFeatureRequest joined;
  if ( mAccessControl )
    mAccessControl->filterFeatures( layer, joined );
  const auto it = mExpressions.constFind( layer );
  if ( it != mExpressions.constEnd() )
    joined.combineFilterExpression( it.value() );
  return joined.filterExpression() ? *joined.filterExpression() : OrvExpression();
}

void OrvRequestFeatureFilter::filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const
{
  featureRequest.setFilterErrors( mErrors );
  OrvExpression expression;
  // Called while drawing, where nothing may be thrown: a failure of the
  // access control reads no feature and is told by checkEvaluations().
  try
  {
    expression = layerExpression( layer );
  }
  catch ( const OrvMapServiceException &e )
  {
    mRefusals->note( e.message() );
    expression = OrvExpression( QStringLiteral( "FALSE" ) );
  }
  catch ( ... )
  {
    mRefusals->note( QStringLiteral( "The access control failed: the request is refused" ) );
    expression = OrvExpression( QStringLiteral( "FALSE" ) );
  }
  if ( expression.rootNode() )
    featureRequest.combineFilterExpression( expression );
}

void OrvRequestFeatureFilter::checkEvaluations() const
{
  if ( mRefusals->occurred() )
    throw OrvMapServiceException( QStringLiteral( "Forbidden" ), mRefusals->first() );
  if ( mErrors->occurred() )
    OrvFeatureConditions::evaluationFailed( mErrors->first() );
}
