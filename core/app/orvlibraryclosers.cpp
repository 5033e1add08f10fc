#include "app/orvlibraryclosers.h"

#include <mutex>
#include <utility>
#include <vector>

namespace
{
  std::mutex &closersMutex()
  {
    static std::mutex m;
    return m;
  }

  std::vector<std::pair<void *, OrvLibraryClosers::Close>> &closers()
  {
    // Never destroyed: owners may go after static destruction has begun.
    static auto *list = new std::vector<std::pair<void *, OrvLibraryClosers::Close>>();
    return *list;
  }
}

void OrvLibraryClosers::add( void *owner, Close close )
{
  std::lock_guard<std::mutex> lock( closersMutex() );
  closers().emplace_back( owner, close );
}

void OrvLibraryClosers::remove( void *owner )
{
  std::lock_guard<std::mutex> lock( closersMutex() );
  auto &list = closers();
  // The most recent handles go first, as a rule.
  for ( auto it = list.rbegin(); it != list.rend(); ++it )
  {
    if ( it->first == owner )
    {
      list.erase( std::next( it ).base() );
      return;
    }
  }
}

void OrvLibraryClosers::closeAll()
{
  for ( ;; )
  {
    std::pair<void *, Close> last;
    {
      std::lock_guard<std::mutex> lock( closersMutex() );
      if ( closers().empty() )
        return;
      last = closers().back();
      closers().pop_back();
    }
    // Without the lock: closing removes the owner (already gone from the list).
    last.second( last.first );
  }
}
