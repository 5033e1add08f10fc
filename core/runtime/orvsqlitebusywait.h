#ifndef ORVSQLITEBUSYWAIT_H
#define ORVSQLITEBUSYWAIT_H

#include "runtime/orvo_core_export.h"

struct sqlite3;

/**
 * Waiting for a SQLite file that another connection has locked. SQLite's
 * own busy timeout sleeps holding whatever the thread holds; this handler
 * sleeps as the timeout does (the same steps, up to \a milliseconds in all)
 * but gives up the embedding runtime's lock meanwhile (OrvThreadWait), as
 * Python's sqlite3 module releases its interpreter lock around a step. A
 * reader on one thread waiting for a writer would otherwise keep a reader
 * on another thread from finishing, whose lock the writer waits for: all
 * three then stall until the time-out, and the commit fails as locked.
 */
namespace OrvSqliteBusyWait
{
  //! Installs the handler on \a db in place of its busy timeout or handler.
  ORVO_CORE_EXPORT void install( sqlite3 *db, int milliseconds = 5000 );
}

#endif // ORVSQLITEBUSYWAIT_H
