/*
 * Holds what a read of features asks for and decides, feature by feature, what passes. The setters
 * store one filter mode along with the flags, attributes, order and limit, and return the request
 * so that calls can be chained. OrvAbstractFeatureIterator works on its own copy: it applies order
 * and limit itself, calls acceptFeature() for an expression filter and then boxMayMeetFilterRect()
 * for the rectangle. An expression is prepared on the first feature tested, so whatever replaces
 * the expression or its context must also reset the prepared and interrupted marks.
 */
#include "providers/orvfeaturerequest.h"
#include "runtime/orvscriptinterrupts.h"
#include "app/orvmessagelog.h"

#include <QDomDocument>
#include <QDomElement>

// Stands for the whole attribute list when given among names: setSubsetOfAttributes() then drops
// the subset and ignores the other names.
const QString OrvFeatureRequest::AllAttributes = QStringLiteral( "#!allattributes!#" );

OrvFeatureRequest::OrvFeatureRequest() = default;

OrvFeatureRequest::OrvFeatureRequest( OrvFeatureId fid )
  : mFilter( FilterFid )
  , mFilterFid( fid )
{
}

OrvFeatureRequest::OrvFeatureRequest( const OrvRectangle &rect )
  : mFilter( FilterRect )
  , mFilterRect( rect )
{
}

OrvFeatureRequest::OrvFeatureRequest( const OrvExpression &expr, const OrvExpressionContext &context )
  : mFilter( FilterExpression )
  , mFilterExpression( new OrvExpression( expr ) )
  , mExpressionContext( context )
{
}

OrvFeatureRequest::OrvFeatureRequest( const OrvFeatureRequest &rh )
{
  // Assignment deletes the previous mFilterExpression, so that pointer has to be null before this
  // runs.
  operator=( rh );
}

OrvFeatureRequest &OrvFeatureRequest::operator=( const OrvFeatureRequest &rh )
{
  if ( &rh == this )
    return *this;
  mFilter = rh.mFilter;
  mFilterRect = rh.mFilterRect;
  mFilterFid = rh.mFilterFid;
  mFilterFids = rh.mFilterFids;
  mFlags = rh.mFlags;
  mAttrs = rh.mAttrs;
  mSimplifyMethod = rh.mSimplifyMethod;
  mLimit = rh.mLimit;
  // The copy holds its own expression.
  OrvExpression *copy = rh.mFilterExpression ? new OrvExpression( *rh.mFilterExpression ) : nullptr;
  // Deleted only once the new copy exists, so an exception while copying leaves the old expression
  // in place.
  delete mFilterExpression;
  mFilterExpression = copy;
  mExpressionContext = rh.mExpressionContext;
  mOrderBy = rh.mOrderBy;
  // Preparation belongs to the expression object just replaced; the new one is prepared again on
  // the first feature it meets. An interruption does not carry over to the copy either.
  mFilterPrepared = false;
  mFilterInterrupted = false;
  mFilterFailureLogged = false;
  // Shared rather than duplicated: the copies that iterators work on report their errors to the
  // same object.
  mFilterErrors = rh.mFilterErrors;
  mJoinedRows = rh.mJoinedRows;
  return *this;
}

OrvFeatureRequest::~OrvFeatureRequest()
{
  delete mFilterExpression;
}

OrvFeatureRequest &OrvFeatureRequest::setFilterExpression( const QString &expression )
{
  // A rectangle set earlier stays in mFilterRect, and filtersByRect() then applies it together
  // with the expression.
  mFilter = FilterExpression;
  delete mFilterExpression;
  mFilterExpression = new OrvExpression( expression );
  mFilterPrepared = false;
  mFilterInterrupted = false;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::combineFilterExpression( const QString &expression )
{
  if ( !mFilterExpression )
    return setFilterExpression( expression );
  return combineFilterExpression( OrvExpression( expression ) );
}

// Joins the two filters with AND: "a > 1" combined with "b < 5" passes only features that meet
// both. If one of them does not parse, it is kept alone, the present one first, so that its parser
// error survives and the iteration fails with it.
OrvFeatureRequest &OrvFeatureRequest::combineFilterExpression( const OrvExpression &expression )
{
  OrvExpression *combined = nullptr;
  if ( !mFilterExpression )
    combined = new OrvExpression( expression );
  else if ( mFilterExpression->hasParserError() || !mFilterExpression->rootNode() )
    combined = new OrvExpression( *mFilterExpression );
  else if ( expression.hasParserError() || !expression.rootNode() )
    combined = new OrvExpression( expression );
  else
    combined = new OrvExpression( new OrvExpression::NodeBinaryOperator( OrvExpression::boAnd, mFilterExpression->rootNode()->clone(),
                                  expression.rootNode()->clone() ) );
  // The old expression can go only now, because its root node was cloned above. The clones leave
  // the new tree sharing no node with either operand.
  mFilter = FilterExpression;
  delete mFilterExpression;
  mFilterExpression = combined;
  mFilterPrepared = false;
  mFilterInterrupted = false;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setFilterErrors( const std::shared_ptr<OrvFilterErrors> &errors )
{
  mFilterErrors = errors;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setJoinedRows( const std::shared_ptr<const OrvJoinedRows> &rows )
{
  mJoinedRows = rows;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setExpressionContext( const OrvExpressionContext &context )
{
  mExpressionContext = context;
  // The expression was prepared against the former context, so it has to be prepared again.
  mFilterPrepared = false;
  mFilterInterrupted = false;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::addOrderBy( const QString &expression, bool ascending )
{
  mOrderBy << OrderByClause( expression, ascending );
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::addOrderBy( const QString &expression, bool ascending, bool nullsfirst )
{
  mOrderBy << OrderByClause( expression, ascending, nullsfirst );
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setOrderBy( const OrderBy &orderBy )
{
  mOrderBy = orderBy;
  return *this;
}

// Without an explicit choice, nulls sort as if larger than every value: 3, null, 1 gives 1, 3,
// null ascending and null, 3, 1 descending.
OrvFeatureRequest::OrderByClause::OrderByClause( const QString &expression, bool ascending )
  : mExpression( expression ), mAscending( ascending ), mNullsFirst( !ascending )
{
}

OrvFeatureRequest::OrderByClause::OrderByClause( const QString &expression, bool ascending, bool nullsfirst )
  : mExpression( expression ), mAscending( ascending ), mNullsFirst( nullsfirst )
{
}

QString OrvFeatureRequest::OrderByClause::dump() const
{
  // The three texts are filled in by one arg() call, so a "%2" inside the expression is not
  // replaced in its turn.
  return QStringLiteral( "%1 %2 %3" ).arg( mExpression.expression(), mAscending ? QStringLiteral( "ASC" ) : QStringLiteral( "DESC" ),
         mNullsFirst ? QStringLiteral( "NULLS FIRST" ) : QStringLiteral( "NULLS LAST" ) );
}

void OrvFeatureRequest::OrderBy::save( QDomElement &elem ) const
{
  // New nodes must come from the document that owns elem. Clauses are appended after the children
  // elem already has, in sort priority order.
  QDomDocument doc = elem.ownerDocument();
  for ( const OrderByClause &clause : *this )
  {
    QDomElement c = doc.createElement( QStringLiteral( "orderByClause" ) );
    c.setAttribute( QStringLiteral( "asc" ), clause.ascending() ? 1 : 0 );
    c.setAttribute( QStringLiteral( "nullsFirst" ), clause.nullsFirst() ? 1 : 0 );
    c.appendChild( doc.createTextNode( clause.expression().expression() ) );
    elem.appendChild( c );
  }
}

void OrvFeatureRequest::OrderBy::load( const QDomElement &elem )
{
  // The stored order replaces the present one; an element without clauses leaves it empty. A
  // missing attribute reads as 0, so a clause with neither attribute sorts descending with nulls
  // last.
  clear();
  for ( QDomElement c = elem.firstChildElement( QStringLiteral( "orderByClause" ) ); !c.isNull();
        c = c.nextSiblingElement( QStringLiteral( "orderByClause" ) ) )
    append( OrderByClause( c.text(), c.attribute( QStringLiteral( "asc" ) ).toInt() != 0,
                           c.attribute( QStringLiteral( "nullsFirst" ) ).toInt() != 0 ) );
}

QSet<QString> OrvFeatureRequest::OrderBy::usedAttributes() const
{
  QSet<QString> used;
  for ( const OrderByClause &clause : *this )
    for ( const QString &c : clause.expression().referencedColumns() )
      used.insert( c );
  return used;
}

QString OrvFeatureRequest::OrderBy::dump() const
{
  QStringList parts;
  for ( const OrderByClause &clause : *this )
    parts << clause.dump();
  return parts.join( QLatin1String( ", " ) );
}

OrvFeatureRequest::FilterType OrvFeatureRequest::filterType() const
{
  // The stored mode alone does not settle the answer, which is why the tests below switch on
  // filterType() and not on mFilter.
  if ( mFilter == FilterNone && !mFilterRect.isNull() )
    return FilterRect;
  return mFilter;
}

// For a filter by id the answer is false even if a rectangle is still stored, so
// boxMayMeetFilterRect() lets such features through.
bool OrvFeatureRequest::filtersByRect() const
{
  switch ( filterType() )
  {
    case FilterRect:
      return true;
    case FilterExpression:
      return !mFilterRect.isNull();
    default:
      return false;
  }
}

// A coarse test on bounding boxes: a box spanning 0 to 10 in x fails against a rectangle spanning
// 20 to 30. A feature without geometry passes here, whereas acceptFeature() refuses it under
// FilterRect.
bool OrvFeatureRequest::boxMayMeetFilterRect( const OrvFeature &feature ) const
{
  const OrvGeometry *g = feature.constGeometry();
  if ( !g || !filtersByRect() )
    return true;
  if ( g->isEmpty() )
    return false;
  // A box that is not finite (a vertex not a number) is left to the reader.
  const OrvRectangle box = g->boundingBox();
  return !box.isFinite() || box.intersects( mFilterRect );
}

OrvFeatureRequest &OrvFeatureRequest::setFilterRect( const OrvRectangle &rect )
{
  mFilter = FilterRect;
  mFilterRect = rect;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setFilterFid( OrvFeatureId fid )
{
  mFilter = FilterFid;
  mFilterFid = fid;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setFilterFids( const OrvFeatureIds &fids )
{
  mFilter = FilterFids;
  mFilterFids = fids;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::disableFilter()
{
  mFilter = FilterNone;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setFlags( Flags flags )
{
  // Replaces the whole set, SubsetOfAttributes included, so call this before
  // setSubsetOfAttributes().
  mFlags = flags;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setSubsetOfAttributes( const OrvAttributeList &attrs )
{
  mFlags |= SubsetOfAttributes;
  mAttrs = attrs;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setSubsetOfAttributes( const QStringList &attrNames, const OrvFields &fields )
{
  if ( attrNames.contains( AllAttributes ) )
  {
    mFlags &= ~Flags( SubsetOfAttributes );
    mAttrs.clear();
    return *this;
  }
  // Names the fields lack are skipped and repeats count once: with fields id, name, pop, the names
  // pop, foo, pop give the single index 2. If no name is found the subset is empty, which asks for
  // no attributes rather than all.
  mFlags |= SubsetOfAttributes;
  mAttrs.clear();
  for ( const QString &name : attrNames )
  {
    const int idx = fields.fieldNameIndex( name );
    if ( idx >= 0 && !mAttrs.contains( idx ) )
      mAttrs.append( idx );
  }
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setSimplifyMethod( const OrvSimplifyMethod &simplifyMethod )
{
  mSimplifyMethod = simplifyMethod;
  return *this;
}

OrvFeatureRequest &OrvFeatureRequest::setLimit( long limit )
{
  // The iterator reads a negative limit as no limit; 0 gives no feature at all.
  mLimit = limit;
  return *this;
}

// Although const, this prepares the expression, changes the context and sets marks, so two threads
// must not test features on the same request object. Under FilterExpression the rectangle is not
// looked at here.
bool OrvFeatureRequest::acceptFeature( const OrvFeature &feature ) const
{
  switch ( filterType() )
  {
    case FilterFid:
      return feature.id() == mFilterFid;
    case FilterFids:
      return mFilterFids.contains( feature.id() );
    case FilterRect:
    {
      const OrvGeometry *g = feature.constGeometry();
      if ( !g )
        return false;
      // The exact test looks at the shape itself. A line from (0,0) to (10,10) passes the box test
      // for x 8 to 9, y 1 to 2, but fails this one.
      if ( mFlags & ExactIntersect )
        return g->intersects( mFilterRect );
      return g->boundingBox().intersects( mFilterRect );
    }
    case FilterExpression:
    {
      if ( !mFilterExpression )
        return true;
      // An evaluation the user interrupted (Ctrl-C in a function written in
      // a script) ends the filter's work: nothing more passes.
      if ( mFilterInterrupted )
        return false;
      if ( !mFilterPrepared )
      {
        // Done once, with the first feature's fields; later features are evaluated with that same
        // preparation. The feature must have fields, as the pointer is dereferenced.
        mExpressionContext.setFields( *feature.fields() );
        mFilterExpression->prepare( &mExpressionContext );
        mFilterPrepared = true;
      }
      mExpressionContext.setFeature( feature );
      const OrvScriptInterrupts interrupts;
      const OrvScriptInterrupts::Watch watch( interrupts );
      const QVariant v = mFilterExpression->evaluate( &mExpressionContext );
      // Checked before the evaluation error, so that an interruption is not noted or logged as a
      // failing filter. The mark holds until the expression or context is replaced.
      if ( interrupts.occurred() )
      {
        mFilterInterrupted = true;
        return false;
      }
      if ( mFilterExpression->hasEvalError() )
      {
        // The collector is told of each failing feature, while the log gets only the first
        // failure.
        if ( mFilterErrors )
          mFilterErrors->note( mFilterExpression->evalErrorString() );
        if ( !mFilterFailureLogged )
        {
          // Once for this copy of the request, that is once per iterator.
          mFilterFailureLogged = true;
          const QString reason = mFilterExpression->hasParserError() ? mFilterExpression->parserErrorString()
                                 : mFilterExpression->evalErrorString();
          OrvMessageLog::logMessage( QStringLiteral( "The filter %1 could not be evaluated: %2" )
                                     .arg( mFilterExpression->expression(), reason ), QStringLiteral( "Expressions" ) );
        }
        return false;
      }
      // A null result, such as a comparison with a null attribute, does not pass, as in an SQL
      // WHERE.
      if ( !v.isValid() || v.isNull() )
        return false;
      // Text passes as a non-zero number or as "true" in either case: "2" and "TRUE" pass, "0.0"
      // and "yes" do not. QVariant::toBool() would accept both of the latter.
      if ( v.userType() == QMetaType::QString )
      {
        bool ok;
        const double d = v.toString().toDouble( &ok );
        return ok ? d != 0.0 : v.toString().compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
      }
      return v.toBool();
    }
    default:
      return true;
  }
}
