/*
 * Joins the filters of a layer's view with those of the request and puts them on the feature
 * requests made while drawing. addLayerFilter() runs beforehand and may throw; filterFeatures()
 * only notes problems in mErrors and mRefusals. Copies share these two objects, so
 * checkEvaluations() on the original sees what its clones noted, provided it is called after the
 * drawing. The expressions are copied by value, so a filter added after clone() does not reach
 * that clone.
 */
#include "server/orvrequestfeaturefilter.h"

#include "providers/orvfeaturerequest.h"
#include "server/orvfeatureconditions.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "vector/orvvectorlayer.h"

OrvRequestFeatureFilter::OrvRequestFeatureFilter( const OrvRequestAccess &access )
  : mAccess( &access )
  , mErrors( std::make_shared<OrvFilterErrors>() )
  , mRefusals( std::make_shared<OrvFilterErrors>() )
{
}

void OrvRequestFeatureFilter::addLayerFilter( const OrvLayerView &view, const QString &expression )
{
  const OrvExpression parsed( expression );
  if ( parsed.hasParserError() )
    throw OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), QStringLiteral( "The filter \"%1\" is not valid: %2" ).arg( expression, parsed.parserErrorString() ) );
  view.checkRequestExpression( parsed, QStringLiteral( "The filter \"%1\"" ).arg( expression ) );
  // A second filter for the same layer narrows the first instead of replacing it. The feature
  // request serves only to join the two parsed trees and is then dropped.
  OrvFeatureRequest joined;
  if ( mExpressions.contains( view.layer() ) )
    joined.combineFilterExpression( mExpressions.value( view.layer() ) );
  joined.combineFilterExpression( parsed );
  mExpressions.insert( view.layer(), *joined.filterExpression() );
}

OrvExpression OrvRequestFeatureFilter::layerExpression( const OrvVectorLayer *layer ) const
{
  const OrvLayerView *view = mAccess->built( layer );
  // FALSE is needed here because an expression without a root node means no filter, which would
  // let every row through.
  if ( !view || !view->canRead() )
    return OrvExpression( QStringLiteral( "FALSE" ) );
  OrvFeatureRequest joined;
  if ( view->filterExpression().rootNode() )
    joined.combineFilterExpression( view->filterExpression() );
  const auto it = mExpressions.constFind( layer );
  if ( it != mExpressions.constEnd() )
    joined.combineFilterExpression( it.value() );
  return joined.filterExpression() ? *joined.filterExpression() : OrvExpression();
}

void OrvRequestFeatureFilter::filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &featureRequest ) const
{
  featureRequest.setFilterErrors( mErrors );
  // Called while drawing, where nothing may be thrown: a layer reached
  // without a view reads no feature and is told by checkEvaluations().
  const OrvLayerView *view = mAccess->built( layer );
  if ( !view )
    mRefusals->note( QStringLiteral( "A layer the request has no view of was to be read: the request is refused" ) );
  else
    featureRequest.setJoinedRows( view->joinedRows() );
  // For a layer without a view this is FALSE, which keeps its rows out of the drawing.
  const OrvExpression expression = layerExpression( layer );
  if ( expression.rootNode() )
    featureRequest.combineFilterExpression( expression );
}

QSet<QString> OrvRequestFeatureFilter::withheldAttributes( const OrvVectorLayer *layer ) const
{
  const OrvLayerView *view = mAccess->built( layer );
  if ( !view )
  {
    // Nothing of a layer without a view is shown.
    QSet<QString> all;
    // A null layer has no fields to name, so the set stays empty.
    const OrvFields fields = layer ? layer->fields() : OrvFields();
    for ( int i = 0; i < fields.count(); ++i )
      all.insert( fields.at( i ).name() );
    return all;
  }
  return view->withheld();
}

void OrvRequestFeatureFilter::checkEvaluations() const
{
  // When a refusal and a failed expression both occurred, the client is told of the refusal.
  if ( mRefusals->occurred() )
    throw OrvMapServiceException( QStringLiteral( "Forbidden" ), mRefusals->first() );
  if ( mErrors->occurred() )
    OrvFeatureConditions::evaluationFailed( mErrors->first() );
  mAccess->checkJoinedRows();
}
