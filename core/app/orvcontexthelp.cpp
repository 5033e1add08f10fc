/*
 * Passes context identifiers to an external help viewer over its standard input. run() creates the
 * shared helper on first use; showContext() then starts the viewer if none is running and writes
 * the identifier as one UTF-8 line. A failed start is logged and leaves mProcess null, so that
 * request is dropped and the next one tries again.
 */
#include "app/orvcontexthelp.h"

#include <QFileInfo>

#include "app/orvapplication.h"
#include "app/orvmessagelog.h"

OrvContextHelp *OrvContextHelp::sHelp = nullptr;

void OrvContextHelp::run( const QString &context )
{
  if ( !sHelp )
    sHelp = new OrvContextHelp();
  sHelp->showContext( context );
}

OrvContextHelp::OrvContextHelp() = default;

OrvContextHelp::~OrvContextHelp()
{
  sHelp = nullptr;
}

QProcess *OrvContextHelp::start()
{
  const QString program = OrvApplication::helpAppPath();
  if ( !QFileInfo( program ).isExecutable() )
  {
    OrvMessageLog::logMessage( tr( "The help viewer %1 is not installed" ).arg( program ), tr( "Context help" ), OrvMessageLog::WARNING );
    return nullptr;
  }
  QProcess *process = new QProcess( this );
  connect( process, qOverload<int, QProcess::ExitStatus>( &QProcess::finished ), this, [this, process] {
    // A newer viewer may already have taken the place of this one; its pointer must then be kept.
    if ( mProcess == process )
      mProcess = nullptr;
    process->deleteLater();
  } );
  process->start( program, QStringList() );
  if ( !process->waitForStarted() )
  {
    OrvMessageLog::logMessage( tr( "Unable to start the help viewer %1: %2" ).arg( program, process->errorString() ), tr( "Context help" ), OrvMessageLog::WARNING );
    delete process;
    return nullptr;
  }
  return process;
}

void OrvContextHelp::showContext( const QString &context )
{
  if ( !mProcess || mProcess->state() != QProcess::Running )
    mProcess = start();
  if ( !mProcess )
    return;
  // One identifier per line: a line break inside it would name a second one.
  QString id = context;
  // For example, "a\nb" goes out as "ab" followed by a single line end.
  id.remove( '\n' ).remove( '\r' );
  mProcess->write( id.toUtf8() + '\n' );
  mProcess->waitForBytesWritten();
}
