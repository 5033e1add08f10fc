#include "runtime/orvborrowedresults.h"

namespace
{
  thread_local OrvBorrowedResults *tCurrent = nullptr;
}

OrvBorrowedResults::OrvBorrowedResults()
  : mOuter( tCurrent )
{
  tCurrent = this;
}

OrvBorrowedResults::~OrvBorrowedResults()
{
  tCurrent = mOuter;
  // Last kept first: a result may hold on to one kept before it.
  for ( int i = mKept.size() - 1; i >= 0; --i )
    mKept.at( i ).second( mKept.at( i ).first );
}

OrvBorrowedResults *OrvBorrowedResults::current()
{
  return tCurrent;
}

void OrvBorrowedResults::keep( void *result, Release release )
{
  if ( result && release )
    mKept.append( qMakePair( result, release ) );
}
