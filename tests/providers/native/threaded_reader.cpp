// Test helper: reads features from native worker threads, the way a
// renderer or an index builder of the core library would.
#include <thread>

#include "providers/orvfeatureiterator.h"
#include "providers/orvfeaturesource.h"

extern "C" {

// Drains the handle on a new thread; returns the number of features and
// their id sum through the out-arguments.
void orvtest_drain_on_thread( void *handle, long long *count, long long *idSum )
{
  OrvFeatureIterator *it = static_cast<OrvFeatureIterator *>( handle );
  long long n = 0, sum = 0;
  std::thread worker( [&] {
    OrvFeature f;
    while ( it->nextFeature( f ) )
    {
      ++n;
      sum += f.id();
    }
  } );
  worker.join();
  *count = n;
  *idSum = sum;
}

// Asks the source for its features on a new thread (the request limited to
// \a limit when it is not negative) and drains them there; the iterator is
// released on that thread too.
void orvtest_query_on_thread( void *source, long long limit, long long *count, long long *idSum )
{
  OrvAbstractFeatureSource *src = static_cast<OrvAbstractFeatureSource *>( source );
  long long n = 0, sum = 0;
  std::thread worker( [&] {
    OrvFeatureRequest request;
    if ( limit >= 0 )
      request.setLimit( static_cast<long>( limit ) );
    OrvFeatureIterator it = src->getFeatures( request );
    OrvFeature f;
    while ( it.nextFeature( f ) )
    {
      ++n;
      sum += f.id();
    }
  } );
  worker.join();
  *count = n;
  *idSum = sum;
}
}
