/*
 * Computes one aggregate value over a vector layer, either for a field or for an expression
 * evaluated per feature. The calculation first offers plain provider fields to the data provider
 * and, when that is not possible or does not succeed, reads the features itself and feeds their
 * values to an accumulator. The filter and delimiter set beforehand apply on both paths. Failure
 * is reported through the ok flag together with an invalid QVariant. A separate static lookup
 * turns an aggregate's textual name into the enum value.
 */
#include "providers/orvaggregatecalculator.h"

#include <memory>

#include "providers/orvaggregateaccumulator.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "providers/orvfeaturerequest.h"
#include "providers/orvvectordataprovider.h"
#include "runtime/orvscriptinterrupts.h"
#include "vector/orvvectorlayer.h"

OrvAggregateCalculator::OrvAggregateCalculator( OrvVectorLayer *layer )
  : mLayer( layer )
{
}

OrvVectorLayer *OrvAggregateCalculator::layer() const
{
  return mLayer;
}

// Replaces both settings at once, so a parameter object with an empty filter removes an earlier
// one. Later calls of calculate() use what is stored here.
void OrvAggregateCalculator::setParameters( const AggregateParameters &parameters )
{
  mFilterExpression = parameters.filter;
  mDelimiter = parameters.delimiter;
}

QVariant OrvAggregateCalculator::calculate( Aggregate aggregate, const QString &fieldOrExpression, OrvExpressionContext *context, bool *ok ) const
{
  bool dummy;
  bool &success = ok ? *ok : dummy;
  // Set to false up front, so that every early return below counts as a failure without touching
  // the flag again.
  success = false;
  if ( !mLayer || !mLayer->isValid() || fieldOrExpression.isEmpty() )
    return QVariant();

  const OrvFields fields = mLayer->fields();
  // A field name wins over an expression: the text is parsed as an expression only when no field
  // matches and the index is -1.
  const int attrIndex = fields.indexFromName( fieldOrExpression );

  std::unique_ptr<OrvExpression> filter;
  if ( !mFilterExpression.isEmpty() )
  {
    filter.reset( new OrvExpression( mFilterExpression ) );
    if ( filter->hasParserError() )
      return QVariant();
  }

  // The provider first, for a field it stores, when the layer shows its data unchanged.
  OrvVectorDataProvider *provider = mLayer->dataProvider();
  // The provider knows nothing of uncommitted edits or of fields it does not store, so a modified
  // layer or a field of another origin goes through the feature loop.
  if ( attrIndex >= 0 && provider && fields.fieldOrigin( attrIndex ) == OrvFields::OriginProvider && !mLayer->isModified() )
  {
    AggregateParameters parameters;
    parameters.filter = mFilterExpression;
    parameters.delimiter = mDelimiter;
    bool providerOk = false;
    const QVariant v = provider->aggregate( aggregate, fields.fieldOriginIndex( attrIndex ), parameters, context, providerOk );
    // A provider that reports no success is not an error; the loop below then does the work.
    if ( providerOk )
    {
      success = true;
      return v;
    }
  }

  std::unique_ptr<OrvExpression> expression;
  if ( attrIndex < 0 )
  {
    expression.reset( new OrvExpression( fieldOrExpression ) );
    if ( expression->hasParserError() )
      return QVariant();
  }

  // Works on a copy, because setFields() and setFeature() would otherwise alter the caller's
  // context.
  OrvExpressionContext evalContext = context ? *context : OrvExpressionContext();
  evalContext.setFields( fields );

  OrvFeatureRequest request;
  bool needsGeometry = false;
  QSet<QString> columns;
  bool allColumns = false;
  // Gathers what an expression needs from the features. It runs for both the value expression and
  // the filter, so the request covers their combined columns, and geometry is fetched if either
  // needs it.
  auto use = [&]( OrvExpression *e ) {
    if ( !e )
      return;
    e->prepare( &evalContext );
    needsGeometry = needsGeometry || e->needsGeometry();
    for ( const QString &c : e->referencedColumns() )
    {
      if ( c == QLatin1String( "*" ) ) // every column (or one found at evaluation only)
        allColumns = true;
      columns.insert( c );
    }
  };
  use( expression.get() );
  use( filter.get() );
  // The aggregated field must be requested explicitly, since no expression refers to it on this
  // path.
  if ( attrIndex >= 0 )
    columns.insert( fields.at( attrIndex ).name() );
  if ( !needsGeometry )
    request.setFlags( OrvFeatureRequest::NoGeometry );
  // With "*" among the columns the request stays unrestricted, as a subset could leave out an
  // attribute that is read during evaluation.
  if ( !allColumns )
  {
    QStringList names = columns.values();
    request.setSubsetOfAttributes( names, fields );
  }

  OrvAggregateAccumulator accumulator( aggregate, mDelimiter );
  OrvFeature f;
  const OrvScriptInterrupts interrupts;
  const OrvScriptInterrupts::Watch watch( interrupts );
  OrvFeatureIterator it = mLayer->getFeatures( request );
  while ( it.nextFeature( f ) )
  {
    if ( interrupts.occurred() )
      return QVariant();
    if ( filter || expression )
      evalContext.setFeature( f );
    if ( filter )
    {
      const QVariant pass = filter->evaluate( &evalContext );
      // One feature the filter cannot be evaluated on ends the whole calculation, rather than
      // being skipped.
      if ( filter->hasEvalError() )
        return QVariant();
      // A null filter result excludes the feature just as false does: with "a" > 5, a feature
      // whose a is null is left out.
      if ( pass.isNull() || !pass.toBool() )
        continue;
    }
    if ( expression )
    {
      const QVariant v = expression->evaluate( &evalContext );
      if ( expression->hasEvalError() )
        return QVariant();
      accumulator.add( v );
    }
    else
    {
      accumulator.add( f.attribute( attrIndex ) );
    }
  }
  // Features that could not all be read, or a read the user interrupted
  // (in a function of the expression or the filter), give no answer: the
  // features read would pass for all of them.
  if ( !it.readError().isEmpty() || interrupts.occurred() )
    return QVariant();
  // An expression has no declared type, so the check below concerns fields only.
  const QVariant::Type type = attrIndex >= 0 ? fields.at( attrIndex ).type() : QVariant::Invalid;
  // A field's type decides what applies even when it holds no values.
  if ( attrIndex >= 0 && !OrvAggregateAccumulator::applies( aggregate, type ) && aggregate != Count && aggregate != CountMissing )
    return QVariant();
  // The accumulator has the last word on success.
  return accumulator.result( &success );
}

OrvAggregateCalculator::Aggregate OrvAggregateCalculator::stringToAggregate( const QString &string, bool *ok )
{
  static const QList<QPair<QString, Aggregate>> names = {
    { QStringLiteral( "count" ), Count },
    { QStringLiteral( "count_distinct" ), CountDistinct },
    { QStringLiteral( "count_missing" ), CountMissing },
    { QStringLiteral( "min" ), Min },
    { QStringLiteral( "max" ), Max },
    { QStringLiteral( "sum" ), Sum },
    { QStringLiteral( "mean" ), Mean },
    { QStringLiteral( "median" ), Median },
    { QStringLiteral( "stdev" ), StDev },
    { QStringLiteral( "stdevsample" ), StDevSample },
    { QStringLiteral( "range" ), Range },
    { QStringLiteral( "minority" ), Minority },
    { QStringLiteral( "majority" ), Majority },
    { QStringLiteral( "q1" ), FirstQuartile },
    { QStringLiteral( "q3" ), ThirdQuartile },
    { QStringLiteral( "iqr" ), InterQuartileRange },
    { QStringLiteral( "min_length" ), StringMinimumLength },
    { QStringLiteral( "max_length" ), StringMaximumLength },
    { QStringLiteral( "concatenate" ), StringConcatenate },
  };
  // Case and surrounding blanks are ignored: " Q1 " becomes "q1" and gives FirstQuartile.
  const QString normalized = string.trimmed().toLower();
  for ( const auto &n : names )
  {
    if ( n.first == normalized )
    {
      if ( ok )
        *ok = true;
      return n.second;
    }
  }
  if ( ok )
    *ok = false;
  // An unknown name also yields Count, so only the ok flag tells it apart from "count".
  return Count;
}
