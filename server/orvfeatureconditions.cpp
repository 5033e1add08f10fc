/*
 * Gathers what restricts the features of one layer, gives the provider one of the conditions and
 * tests the rest feature by feature. The constructor starts from the view's restrictions, the
 * setters and addExpression() add the request's, and request() then picks the provider's condition
 * and records it in mPrimary, which accept() reads. So request() has to follow the last condition
 * and precede the first accept(). The feature request and the joined expressions share one error
 * collector, which check() turns into an exception.
 */
#include "server/orvfeatureconditions.h"

#include <QRegularExpression>

#include "geometry/orvgeometry.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "vector/orvvectorlayer.h"

OrvFeatureConditions::OrvFeatureConditions( const OrvLayerView &view )
  : mView( view )
  , mErrors( std::make_shared<OrvFilterErrors>() )
{
  if ( !view.layer() || !view.canRead() )
  {
    join( OrvExpression( QStringLiteral( "FALSE" ) ), QStringLiteral( "The access control" ) );
    return;
  }
  const OrvExpression &rows = view.filterExpression();
  if ( rows.rootNode() )
  {
    // The access control's own filter may name any field of the layer.
    OrvExpression prepared( rows );
    OrvExpressionContext context;
    context.setFields( view.layerFields() );
    // Only the copy is prepared; the filter is joined as the view gave it. Testing it here refuses
    // the request before a feature is read.
    if ( !prepared.prepare( &context ) || prepared.hasEvalError() )
      throw OrvMapServiceException( QStringLiteral( "Forbidden" ), QStringLiteral( "The access control's filter does not fit layer \"%1\": the request is refused" ).arg( view.mapLayer()->name() ) );
    join( rows, QStringLiteral( "The access control's filter" ) );
  }
}

void OrvFeatureConditions::setIds( const OrvFeatureIds &ids )
{
  // The flag, not the size of the set, tells that ids were given: with an empty set request()
  // still chooses Ids, and accept() then takes no feature.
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
  mView.checkRequestExpression( expression, what );
  join( expression, what );
}

void OrvFeatureConditions::join( const OrvExpression &expression, const QString &what )
{
  if ( !expression.rootNode() )
    return;
  mJoined.combineFilterExpression( expression );
  // Kept in step with mJoined: request() hands this tree to the provider, while accept() evaluates
  // mJoined itself.
  mExpression = *mJoined.filterExpression();
  mWhat = mWhat.isEmpty() ? what : QStringLiteral( "%1 and %2" ).arg( mWhat, what );
}

void OrvFeatureConditions::evaluationFailed( const QString &message )
{
  // What the evaluation quotes is a value of some feature; numbers in the
  // message may be too.
  QString told = message;
  // The match is greedy, from the first apostrophe to the last, because a quoted value may hold
  // apostrophes itself: "bad 'it's' at 12" becomes "bad a value at 12", and the number step below
  // makes it "bad a value at N".
  told.replace( QRegularExpression( QStringLiteral( "'.*'" ), QRegularExpression::DotMatchesEverythingOption ), QStringLiteral( "a value" ) );
  told.replace( QRegularExpression( QStringLiteral( "\"[^\"]*\"" ) ), QStringLiteral( "a value" ) );
  told.replace( QRegularExpression( QStringLiteral( "[-+]?[0-9][0-9.eE+-]*" ) ), QStringLiteral( "N" ) );
  throw OrvMapServiceException::invalidParameter( QStringLiteral( "A filter cannot be evaluated: %1" ).arg( told ) );
}

OrvFeatureRequest OrvFeatureConditions::request()
{
  OrvFeatureRequest request;
  request.setFilterErrors( mErrors );
  // Joined fields are what the join layers' views show, to the filters too.
  request.setJoinedRows( mView.joinedRows() );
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
  // Skipped when the provider was given the expressions, as it has applied them already.
  if ( mExpression.rootNode() && mPrimary != Expression && !mJoined.acceptFeature( feature ) )
  {
    // A failed evaluation also looks like a feature that does not match; check() tells them apart
    // by throwing.
    check();
    return false;
  }
  return true;
}

void OrvFeatureConditions::check() const
{
  if ( mErrors->occurred() )
    evaluationFailed( mErrors->first() );
  mView.checkJoinedRows();
}

void OrvFeatureConditions::check( const OrvFeatureIterator &it ) const
{
  check();
  checkRead( it, mView.mapLayer() ? mView.mapLayer()->name() : QString() );
}

void OrvFeatureConditions::checkRead( const OrvFeatureIterator &it, const QString &layerName )
{
  if ( !it.readError().isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The features of layer \"%1\" cannot be read" ).arg( layerName ) );
}
