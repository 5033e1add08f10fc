#ifndef ORVMESSAGELOG_H
#define ORVMESSAGELOG_H

#include <QObject>
#include <QString>

#include "runtime/orvo_core_export.h"

/**
 * The process-wide message log: every message logged goes out through the
 * messageReceived signal (queued to the log's thread when logged from another
 * thread).
 */
class ORVO_CORE_EXPORT OrvMessageLog : public QObject
{
    Q_OBJECT

  public:
    enum MessageLevel
    {
      INFO = 0,
      WARNING = 1,
      CRITICAL = 2,
    };
    Q_ENUM( MessageLevel )

    static OrvMessageLog *instance();

    static void logMessage( const QString &message, const QString &tag = QString(), MessageLevel level = WARNING );

  signals:
    void messageReceived( const QString &message, const QString &tag, OrvMessageLog::MessageLevel level );

  private:
    OrvMessageLog();
    void emitMessage( const QString &message, const QString &tag, MessageLevel level );
};

/**
 * Writes every message of the message log to the standard error stream, one
 * line each: "tag[level]: message".
 */
class ORVO_CORE_EXPORT OrvMessageLogConsole : public QObject
{
    Q_OBJECT

  public:
    OrvMessageLogConsole();

  public slots:
    void logMessage( const QString &message, const QString &tag, OrvMessageLog::MessageLevel level );
};

#endif
