#include "providers/orvprefetchfeatureiterator.h"

#include "providers/orvfeaturesource.h"
#include "runtime/orvthreadwait.h"
#include "runtime/orvworkhandover.h"

namespace
{
  //! Features a batch holds: large enough that locking is rare, small enough that the first batch comes soon.
  constexpr size_t BATCH_SIZE = 256;
  //! Batches read ahead at most.
  constexpr size_t BATCHES_AHEAD = 8;
}

OrvPrefetchFeatureIterator::OrvPrefetchFeatureIterator( OrvAbstractFeatureSource *source, const OrvFeatureRequest &request )
  : OrvAbstractFeatureIterator( OrvFeatureRequest() )
  , mSource( source )
  , mInnerRequest( request )
{
  // The source's iterator filters, orders and limits: this one passes on
  // what it gives.
  if ( !mSource )
  {
    mClosed = true;
    return;
  }
  start();
}

OrvPrefetchFeatureIterator::~OrvPrefetchFeatureIterator()
{
  stop();
}

void OrvPrefetchFeatureIterator::start()
{
  mDone = false;
  mStop = false;
  mPos = 0;
  mCurrent.clear();
  // The source's iterator is opened on the reading thread, which alone uses it.
  mFailure = nullptr;
  mReadFailure.clear();
  // The reading thread works for the reader's caller: the filter's
  // expressions are held to its time budget, its read errors are its own.
  mThread = std::thread( [this, handed = OrvWorkHandOver()] {
    const OrvWorkHandOver::Scope scope( handed );
    // read() keeps what its iterator throws; this catches what opening it throws.
    try
    {
      read( mSource->getFeatures( mInnerRequest ) );
    }
    catch ( ... )
    {
      {
        std::lock_guard<std::mutex> lock( mMutex );
        mFailure = std::current_exception();
        mDone = true;
      }
      mChanged.notify_all();
    }
  } );
}

void OrvPrefetchFeatureIterator::stop()
{
  {
    std::lock_guard<std::mutex> lock( mMutex );
    mStop = true;
  }
  mChanged.notify_all();
  if ( mThread.joinable() )
  {
    // The reader may be in code that needs the caller's interpreter lock.
    void *token = OrvThreadWait::suspend();
    mThread.join();
    OrvThreadWait::resume( token );
  }
  mFull.clear();
  mSpare.clear();
  mCurrent.clear();
  mPos = 0;
}

void OrvPrefetchFeatureIterator::read( OrvFeatureIterator it )
{
  for ( ;; )
  {
    Batch batch;
    {
      std::unique_lock<std::mutex> lock( mMutex );
      mChanged.wait( lock, [this] { return mStop || mFull.size() < BATCHES_AHEAD; } );
      if ( mStop )
        break;
      if ( !mSpare.empty() )
      {
        batch.swap( mSpare.front() );
        mSpare.pop_front();
      }
    }
    // A spare batch holds the caller's used features: filling it frees
    // them here, off the caller's thread.
    if ( batch.size() < BATCH_SIZE )
      batch.resize( BATCH_SIZE );
    size_t n = 0;
    bool more = true;
    std::exception_ptr failure;
    QString readError;
    try
    {
      while ( n < BATCH_SIZE )
      {
        if ( !it.nextFeature( batch[n] ) )
        {
          readError = it.readError();
          more = false;
          break;
        }
        ++n;
      }
    }
    catch ( ... )
    {
      // The features read so far go to the caller first.
      failure = std::current_exception();
      more = false;
    }
    batch.resize( n );
    {
      std::lock_guard<std::mutex> lock( mMutex );
      if ( n > 0 )
        mFull.push_back( std::move( batch ) );
      if ( !more )
        mDone = true;
      mFailure = failure;
      mReadFailure = readError;
    }
    mChanged.notify_all();
    if ( !more )
      break;
  }
  it.close();
}

bool OrvPrefetchFeatureIterator::fetchFeature( OrvFeature &f )
{
  if ( mClosed )
    return false;
  if ( mPos >= mCurrent.size() )
  {
    std::unique_lock<std::mutex> lock( mMutex );
    if ( !mCurrent.empty() )
    {
      mSpare.push_back( Batch() );
      mSpare.back().swap( mCurrent );
    }
    mChanged.notify_all();
    if ( mFull.empty() && !mDone )
    {
      // The reader may need the caller's interpreter lock to go on (a
      // provider or a filter written in Python): give it up while waiting,
      // and take it back with the batch lock released.
      lock.unlock();
      void *token = OrvThreadWait::suspend();
      lock.lock();
      mChanged.wait( lock, [this] { return !mFull.empty() || mDone; } );
      lock.unlock();
      OrvThreadWait::resume( token );
      lock.lock();
    }
    if ( mFull.empty() )
    {
      if ( mFailure )
      {
        std::exception_ptr failure = mFailure;
        mFailure = nullptr;
        mClosed = true;
        std::rethrow_exception( failure );
      }
      // The reader's iterator noted and logged it on the reading thread.
      if ( !mReadFailure.isEmpty() )
        takeReadError( mReadFailure );
      return false;
    }
    mCurrent.swap( mFull.front() );
    mFull.pop_front();
    mPos = 0;
  }
  f.swap( mCurrent[mPos++] );
  return true;
}

bool OrvPrefetchFeatureIterator::rewind()
{
  if ( !mSource )
    return false;
  stop();
  mClosed = false;
  start();
  return true;
}

bool OrvPrefetchFeatureIterator::close()
{
  stop();
  mClosed = true;
  return true;
}
