/*
 * Hands out the features of a query one at a time and manages the lifetime of the object that
 * fetches them. In OrvAbstractFeatureIterator, nextFeature() puts the closed check, the limit and
 * part of the filtering on top of fetchFeature(). OrvFeatureIterator is a handle: its copies share
 * one such object through a reference count and pass their calls on to it. A handle without an
 * object acts like a closed iterator and finds nothing.
 */
#include "orvfeatureiterator.h"

OrvAbstractFeatureIterator::OrvAbstractFeatureIterator( const OrvFeatureRequest &request )
  : mRequest( request )
{
}

// The reference count is not copied: handles on the other iterator hold no reference to this one.
OrvAbstractFeatureIterator::OrvAbstractFeatureIterator( const OrvAbstractFeatureIterator &other )
  : mRequest( other.mRequest )
  , mClosed( other.mClosed )
  , mZombie( other.mZombie )
  , mCompileStatus( other.mCompileStatus )
  , mFetchedCount( other.mFetchedCount )
{
}

OrvAbstractFeatureIterator::~OrvAbstractFeatureIterator() = default;

bool OrvAbstractFeatureIterator::nextFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;
  // A limit of 0 ends the iteration at once and a negative one never does. With a limit of 2, the
  // third call returns false without fetching.
  if ( mRequest.limit() >= 0 && mFetchedCount >= mRequest.limit() )
    return false;

  bool found;
  switch ( mRequest.filterType() )
  {
    case OrvFeatureRequest::FilterExpression:
      found = nextFeatureFilterExpression( f );
      break;
    case OrvFeatureRequest::FilterFids:
      found = nextFeatureFilterFids( f );
      break;
    // The remaining filter types, the rectangle and the single id among them, get no check here:
    // the result of fetchFeature() is passed on as it is.
    default:
      found = fetchFeature( f );
      break;
  }
  // Counts the features handed out, so those skipped by the id filter do not use up the limit.
  if ( found )
    ++mFetchedCount;
  return found;
}

bool OrvAbstractFeatureIterator::nextFeatureFilterExpression( OrvFeature &f )
{
  while ( fetchFeature( f ) )
  {
    if ( mRequest.acceptFeature( f ) )
      return true;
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
  // The counter's deref() returns false when it reaches zero, so the last holder deletes the
  // iterator, which must therefore have been made with new.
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
  // The new reference is taken before the old one is given back. In a self-assignment with a count
  // of 1, the reverse order would delete the iterator that is about to be stored.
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
  // The limit applies afresh after a rewind, even when it had already been reached.
  mIter->mFetchedCount = 0;
  return mIter->rewind();
}

bool OrvFeatureIterator::close()
{
  if ( !mIter )
    return false;
  mIter->mFetchedCount = 0;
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
