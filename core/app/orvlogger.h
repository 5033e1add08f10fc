#ifndef ORVLOGGER_H
#define ORVLOGGER_H

#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * Debug and log output. The debug level comes from the environment variable
 * ORVO_DEBUG (0 when unset: debug messages off), the log file from
 * ORVO_LOG_FILE (no file when unset). Debug messages at or below the level
 * go to the standard error stream and, when set, to the log file.
 */
class ORVO_CORE_EXPORT OrvLogger
{
  public:
    static void debug( const QString &msg, int debuglevel = 1, const char *file = nullptr, const char *function = nullptr, int line = -1 );
    static void debug( const QString &var, int val, int debuglevel = 1, const char *file = nullptr, const char *function = nullptr, int line = -1 );
    static void warning( const QString &msg );
    static void critical( const QString &msg );
    //! Reports an error after which the caller cannot go on; the process is not ended here.
    static void fatal( const QString &msg );
    static void logMessageToFile( const QString &message );

    //! Reads the level and the log file from the environment, once.
    static void init();
    static int debugLevel() { init(); return sDebugLevel; }
    static QString logFile() { init(); return sLogFile; }

    static int sDebugLevel;
    static QString sLogFile;

  private:
    static void write( const QString &text );
    static bool sInitialised;
};

#endif
