/*
 * Sends log messages to whoever listens to one shared object. logMessage() first hands the text to
 * OrvLogger as a level 1 debug message, then has the shared log emit messageReceived on the log's
 * own thread. OrvMessageLogConsole is one such listener and prints what it receives.
 */
#include "app/orvmessagelog.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QThread>

#include <cstdio>

#include "app/orvlogger.h"

OrvMessageLog::OrvMessageLog()
{
  // Queued connections need the type registered to carry the level between threads.
  qRegisterMetaType<OrvMessageLog::MessageLevel>( "OrvMessageLog::MessageLevel" );
}

OrvMessageLog *OrvMessageLog::instance()
{
  static OrvMessageLog *log = nullptr;
  if ( !log )
  {
    log = new OrvMessageLog();
    // The log lives on the application's thread when there is one.
    if ( QCoreApplication::instance() )
      log->moveToThread( QCoreApplication::instance()->thread() );
  }
  return log;
}

void OrvMessageLog::logMessage( const QString &message, const QString &tag, MessageLevel level )
{
  // The message is filled in last, so a "%1" inside its text is not taken for a placeholder.
  OrvLogger::debug( QStringLiteral( "%1[%2] %3" ).arg( tag ).arg( static_cast<int>( level ) ).arg( message ), 1, nullptr, nullptr );
  instance()->emitMessage( message, tag, level );
}

void OrvMessageLog::emitMessage( const QString &message, const QString &tag, MessageLevel level )
{
  // From another thread the emission waits for the log's event loop; the lambda holds copies
  // because the caller's strings may be gone by then.
  if ( QThread::currentThread() == thread() )
    emit messageReceived( message, tag, level );
  else
    QMetaObject::invokeMethod( this, [this, message, tag, level] { emit messageReceived( message, tag, level ); }, Qt::QueuedConnection );
}

OrvMessageLogConsole::OrvMessageLogConsole()
{
  connect( OrvMessageLog::instance(), &OrvMessageLog::messageReceived, this, &OrvMessageLogConsole::logMessage );
}

void OrvMessageLogConsole::logMessage( const QString &message, const QString &tag, OrvMessageLog::MessageLevel level )
{
  const QString line = QStringLiteral( "%1[%2]: %3\n" ).arg( tag ).arg( static_cast<int>( level ) ).arg( message );
  fputs( line.toLocal8Bit().constData(), stderr );
  fflush( stderr );
}
