#include "server/orvfeatureconditions.h"

#include "geometry/orvgeometry.h"
#include "server/orvmapserviceexception.h"
#include "vector/orvvectorlayer.h"

OrvFeatureConditions::OrvFeatureConditions()
  : mErrors( std::make_shared<OrvFilterErrors>() )
{
}

void OrvFeatureConditions::setIds( const OrvFeatureIds &ids )
{
  mIdsGiven = true;
  mIds = ids;
}

void OrvFeatureConditions::setRect( const OrvRectangle &rect )
{
  mRect = rect;
}

void OrvFeatureConditions::addExpression( const QString &text, const QString &what )
{
  const OrvExpression expression( text );
  if ( expression.hasParserError() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 is not valid: %2" ).arg( what, expression.parserErrorString() ) );
  addExpression( expression, what );
}

void OrvFeatureConditions::addExpression( const OrvExpression &expression, const QString &what )
{
  if ( !expression.rootNode() )
    return;
  mJoined.combineFilterExpression( expression );
  mExpression = *mJoined.filterExpression();
  mWhat = mWhat.isEmpty() ? what : QStringLiteral( "%1 and %2" ).arg( mWhat, what );
}

void OrvFeatureConditions::checkNames( const OrvExpression &expression, const OrvVectorLayer *layer, const QString &what )
{
  if ( !expression.rootNode() )
    return;
  // Preparing looks up every field and function the tree names.
  OrvExpression prepared( expression );
  OrvExpressionContext context;
  context.setFields( layer->fields() );
  if ( !prepared.prepare( &context ) || prepared.hasEvalError() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 does not fit layer \"%2\": %3" ).arg( what, layer->name(), prepared.evalErrorString() ) );
}

void OrvFeatureConditions::evaluationFailed( const QString &message )
{
  throw OrvMapServiceException::invalidParameter( QStringLiteral( "A filter cannot be evaluated: %1" ).arg( message ) );
}

OrvFeatureRequest OrvFeatureConditions::request( const OrvVectorLayer *layer )
{
  checkNames( mExpression, layer, mWhat );
  OrvFeatureRequest request;
  request.setFilterErrors( mErrors );
  mJoined.setFilterErrors( mErrors );
  if ( mIdsGiven )
  {
    request.setFilterFids( mIds );
    mPrimary = Ids;
  }
  else if ( !mRect.isNull() )
  {
    request.setFilterRect( mRect ).setFlags( OrvFeatureRequest::ExactIntersect );
    mPrimary = Rect;
  }
  else if ( mExpression.rootNode() )
  {
    request.combineFilterExpression( mExpression );
    mPrimary = Expression;
  }
  return request;
}

bool OrvFeatureConditions::accept( const OrvFeature &feature )
{
  if ( mPrimary == Ids && !mIds.contains( feature.id() ) )
    return false;
  if ( acceptNeedsGeometry() )
  {
    const OrvGeometry *g = feature.constGeometry();
    if ( !g || !g->intersects( mRect ) )
      return false;
  }
  if ( mExpression.rootNode() && mPrimary != Expression && !mJoined.acceptFeature( feature ) )
  {
    check();
    return false;
  }
  return true;
}

void OrvFeatureConditions::check() const
{
  if ( mErrors->occurred() )
    evaluationFailed( mErrors->first() );
}
