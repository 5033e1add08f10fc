/*
 * Lets a SQLite connection wait for a locked file in growing sleeps until a time limit is used up.
 * install() registers busyWait(), which SQLite calls after each failed attempt to take the lock,
 * and each sleep sits between OrvThreadWait's suspend() and resume().
 */
#include "runtime/orvsqlitebusywait.h"

#include <cstdint>

#include <sqlite3.h>

#include "runtime/orvthreadwait.h"

namespace
{
  // SQLite's own steps (sqliteDefaultBusyCallback): short sleeps first.
  const int kDelays[] = { 1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100 };
  // Entry i is the sum of the delays before it (8 = 1 + 2 + 5), so the two tables must change
  // together.
  const int kTotals[] = { 0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228 };
  const int kSteps = sizeof( kDelays ) / sizeof( kDelays[0] );

  int busyWait( void *timeout, int count )
  {
    const int limit = static_cast<int>( reinterpret_cast<std::intptr_t>( timeout ) );
    int delay = kDelays[kSteps - 1];
    int prior = kTotals[kSteps - 1] + delay * ( count - ( kSteps - 1 ) );
    if ( count < kSteps )
    {
      delay = kDelays[count];
      prior = kTotals[count];
    }
    // The last sleep is cut to what is left: with a limit of 5000, count 58 has slept 4928 and
    // sleeps 72 more, and count 59 returns 0, which ends the retries.
    if ( prior + delay > limit )
    {
      delay = limit - prior;
      if ( delay <= 0 )
        return 0;
    }
    void *token = OrvThreadWait::suspend();
    sqlite3_sleep( delay );
    OrvThreadWait::resume( token );
    return 1;
  }
}

void OrvSqliteBusyWait::install( sqlite3 *db, int milliseconds )
{
  if ( !db )
    return;
  if ( milliseconds <= 0 )
  {
    sqlite3_busy_handler( db, nullptr, nullptr );
    return;
  }
  // The limit travels in the pointer value itself, so there is no allocation to free or keep
  // alive.
  sqlite3_busy_handler( db, busyWait, reinterpret_cast<void *>( static_cast<std::intptr_t>( milliseconds ) ) );
}
