#include "providers/orvfeatureiterator.h"
#include "app/orvmessagelog.h"
#include "providers/orvreadfailures.h"
#include "runtime/orvvariantutils.h"

#include <algorithm>

OrvAbstractFeatureIterator::OrvAbstractFeatureIterator( const OrvFeatureRequest &request )
  : mRequest( request )
{
}

OrvAbstractFeatureIterator::OrvAbstractFeatureIterator( const OrvAbstractFeatureIterator &other )
  : mRequest( other.mRequest )
  , mClosed( other.mClosed )
  , mZombie( other.mZombie )
  , mCompileStatus( other.mCompileStatus )
  , mFetchedCount( other.mFetchedCount )
  , mReadError( other.mReadError )
{
}

OrvAbstractFeatureIterator::~OrvAbstractFeatureIterator()
{
  reportClosed();
}

void OrvAbstractFeatureIterator::reportClosed()
{
  if ( !mOpenedBy )
    return;
  {
    QMutexLocker locker( &mOpenedBy->mutex );
    mOpenedBy->open.remove( this );
  }
  mOpenedBy.reset();
}

void OrvAbstractFeatureIterator::setReadError( const QString &error )
{
  if ( !mReadError.isEmpty() )
    return;
  mReadError = error.isEmpty() ? QStringLiteral( "the data source gave an error" ) : error;
  OrvReadFailures::note( mReadError );
  OrvMessageLog::logMessage( QStringLiteral( "Reading features failed: %1" ).arg( mReadError ), QStringLiteral( "Providers" ), OrvMessageLog::CRITICAL );
}

bool OrvAbstractFeatureIterator::takeReadError( const QString &error )
{
  if ( error.isEmpty() )
    return false;
  if ( mReadError.isEmpty() )
    mReadError = error;
  return true;
}

bool OrvAbstractFeatureIterator::nextFeature( OrvFeature &f )
{
  if ( !mReadError.isEmpty() )
    return false;
  if ( mRequest.limit() >= 0 && mFetchedCount >= mRequest.limit() )
    return false;
  // A filter that does not parse answers no question: the iteration fails
  // with its error, where it would end as if no feature passed.
  if ( mRequest.filterType() == OrvFeatureRequest::FilterExpression && mRequest.filterExpression()
       && mRequest.filterExpression()->hasParserError() )
  {
    setReadError( QStringLiteral( "the filter expression %1 does not parse: %2" )
                  .arg( mRequest.filterExpression()->expression(), mRequest.filterExpression()->parserErrorString() ) );
    return false;
  }

  // Interrupted in an override it called for this feature (a filter's
  // function, a source written in a script), the iteration ends and says so.
  const OrvScriptInterrupts::Watch watch( mInterrupts );
  const bool found = nextFeatureOfRequest( f );
  if ( mInterrupts.occurred() )
  {
    setReadError( QStringLiteral( "the reading was interrupted by the user (in a function of the script)" ) );
    return false;
  }
  if ( found )
    ++mFetchedCount;
  return found;
}

bool OrvAbstractFeatureIterator::nextFeatureOfRequest( OrvFeature &f )
{
  bool found;
  if ( !mRequest.orderBy().isEmpty() )
  {
    // The ordered features are the iterator's own once read: a source
    // that closes when it runs out (while they are read) still serves
    // them. Closing the handle lets them go.
    if ( !mOrderPrepared )
    {
      if ( mClosed )
        return false;
      prepareOrderBy();
    }
    found = mOrderedIndex < mOrderedFeatures.size();
    if ( found )
      f = mOrderedFeatures.at( mOrderedIndex++ );
  }
  else
    found = !mClosed && nextFilteredFeature( f );
  return found;
}

bool OrvAbstractFeatureIterator::nextFilteredFeature( OrvFeature &f )
{
  for ( ;; )
  {
    bool found;
    switch ( mRequest.filterType() )
    {
      case OrvFeatureRequest::FilterExpression:
        found = nextFeatureFilterExpression( f );
        break;
      case OrvFeatureRequest::FilterFids:
        found = nextFeatureFilterFids( f );
        break;
      default:
        found = fetchFeature( f );
        break;
    }
    // Whatever a reader made of the rectangle, a feature whose geometry
    // cannot meet it does not pass.
    if ( !found || mRequest.boxMayMeetFilterRect( f ) )
      return found;
  }
}

void OrvAbstractFeatureIterator::prepareOrderBy()
{
  mOrderPrepared = true;
  mOrderedIndex = 0;
  mOrderedFeatures.clear();
  OrvFeature f;
  while ( nextFilteredFeature( f ) )
    mOrderedFeatures.append( f );
  if ( !mReadError.isEmpty() )
  {
    // Sorted, a part of the features would pass for all of them.
    mOrderedFeatures.clear();
    return;
  }

  // Sort keys, evaluated once per feature and clause.
  const OrvFeatureRequest::OrderBy order = mRequest.orderBy();
  QList<OrvExpression> expressions;
  for ( const OrvFeatureRequest::OrderByClause &clause : order )
    expressions << clause.expression();
  QVector<QVector<QVariant>> keys( mOrderedFeatures.size() );
  OrvExpressionContext context( *mRequest.expressionContext() );
  for ( int i = 0; i < mOrderedFeatures.size(); ++i )
  {
    context.setFeature( mOrderedFeatures.at( i ) );
    context.setFields( *mOrderedFeatures.at( i ).fields() );
    for ( OrvExpression &e : expressions )
      keys[i] << e.evaluate( &context );
  }
  QVector<int> index( mOrderedFeatures.size() );
  for ( int i = 0; i < index.size(); ++i )
    index[i] = i;
  std::stable_sort( index.begin(), index.end(), [&]( int a, int b )
  {
    for ( int c = 0; c < order.size(); ++c )
    {
      const QVariant &va = keys[a][c], &vb = keys[b][c];
      const bool na = !va.isValid() || va.isNull(), nb = !vb.isValid() || vb.isNull();
      if ( na != nb )
        return order.at( c ).nullsFirst() ? na : nb;
      if ( na )
        continue;
      const int cmp = orvVariantCompare( va, vb );
      if ( cmp != 0 )
        return order.at( c ).ascending() ? cmp < 0 : cmp > 0;
    }
    return false;
  } );
  QList<OrvFeature> sorted;
  sorted.reserve( index.size() );
  for ( int i : index )
    sorted << mOrderedFeatures.at( i );
  mOrderedFeatures = sorted;
}

bool OrvAbstractFeatureIterator::nextFeatureFilterExpression( OrvFeature &f )
{
  while ( fetchFeature( f ) )
  {
    if ( mRequest.acceptFeature( f ) )
      return true;
    if ( mInterrupts.occurred() )
      return false;
  }
  return false;
}

bool OrvAbstractFeatureIterator::nextFeatureFilterFids( OrvFeature &f )
{
  const OrvFeatureIds fids = mRequest.filterFids();
  while ( fetchFeature( f ) )
  {
    if ( fids.contains( f.id() ) )
      return true;
  }
  return false;
}

bool OrvAbstractFeatureIterator::prepareSimplification( const OrvSimplifyMethod &simplifyMethod )
{
  if ( simplifyMethod.methodType() == OrvSimplifyMethod::NoSimplification )
    return true;
  return providerCanSimplify( simplifyMethod.methodType() );
}

bool OrvAbstractFeatureIterator::providerCanSimplify( OrvSimplifyMethod::MethodType ) const
{
  return false;
}

void OrvAbstractFeatureIterator::ref()
{
  mRefs.ref();
}

void OrvAbstractFeatureIterator::deref()
{
  // Only a counted iterator is deleted here: giving back a reference that
  // was never taken must not free an iterator someone else owns.
  if ( mRefs.loadAcquire() <= 0 )
    return;
  if ( !mRefs.deref() )
    delete this;
}

OrvFeatureIterator::OrvFeatureIterator() = default;

OrvFeatureIterator::OrvFeatureIterator( OrvAbstractFeatureIterator *iter )
  : mIter( iter )
{
  if ( mIter )
    mIter->ref();
}

OrvFeatureIterator::OrvFeatureIterator( const OrvFeatureIterator &fi )
  : mIter( fi.mIter )
{
  if ( mIter )
    mIter->ref();
}

OrvFeatureIterator &OrvFeatureIterator::operator=( const OrvFeatureIterator &other )
{
  if ( other.mIter )
    other.mIter->ref();
  if ( mIter )
    mIter->deref();
  mIter = other.mIter;
  return *this;
}

OrvFeatureIterator::~OrvFeatureIterator()
{
  if ( mIter )
    mIter->deref();
}

bool OrvFeatureIterator::nextFeature( OrvFeature &f )
{
  return mIter ? mIter->nextFeature( f ) : false;
}

bool OrvFeatureIterator::rewind()
{
  if ( !mIter )
    return false;
  mIter->mFetchedCount = 0;
  mIter->mOrderedIndex = 0;
  if ( !mIter->rewind() )
    return false;
  // What failed is read again, the ordered features too; an iterator that
  // cannot start again keeps its error.
  if ( !mIter->mReadError.isEmpty() )
  {
    mIter->mReadError.clear();
    mIter->mOrderPrepared = false;
  }
  return true;
}

bool OrvFeatureIterator::close()
{
  if ( !mIter )
    return false;
  mIter->mFetchedCount = 0;
  mIter->mOrderedFeatures.clear();
  mIter->mOrderedIndex = 0;
  mIter->mOrderPrepared = true;
  return mIter->close();
}

bool OrvFeatureIterator::isClosed() const
{
  return mIter ? mIter->isClosed() : true;
}

OrvAbstractFeatureIterator::CompileStatus OrvFeatureIterator::compileStatus() const
{
  return mIter ? mIter->compileStatus() : OrvAbstractFeatureIterator::NoCompilation;
}

QString OrvFeatureIterator::readError() const
{
  return mIter ? mIter->readError() : QString();
}
