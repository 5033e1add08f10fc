/*
 * Runs a command either detached or with its output relayed to a message output. The constructor
 * does the whole launch; after that the signals of the process drive the object. Output handlers
 * append text as it arrives, and either processExit() or, if the program never started,
 * processError() shows the result and schedules deletion. Deletion relies on a running event loop.
 */
#include "app/orvrunprocess.h"

#include "app/orvmessagelog.h"
#include "app/orvmessageoutput.h"

OrvRunProcess::OrvRunProcess( const QString &action, bool capture )
  : mCommand( action )
{
  // For example, prog "a b" c gives the program prog with the arguments "a b" and c. Empty or
  // blank text gives no parts.
  const QStringList parts = QProcess::splitCommand( action );
  if ( parts.isEmpty() )
  {
    OrvMessageLog::logMessage( tr( "No program to run in the action \"%1\"" ).arg( action ), tr( "Run process" ), OrvMessageLog::WARNING );
    // Deferred because the object is still being constructed and create() has yet to return its
    // pointer.
    deleteLater();
    return;
  }
  const QString program = parts.first();
  const QStringList arguments = parts.mid( 1 );

  if ( !capture )
  {
    if ( !QProcess::startDetached( program, arguments ) )
      OrvMessageLog::logMessage( tr( "Unable to run command \"%1\"" ).arg( action ), tr( "Run process" ), OrvMessageLog::WARNING );
    deleteLater();
    return;
  }

  mProcess = new QProcess( this );
  // Connected before start(), which may itself report a failure; the output is made before it too,
  // so processError() has somewhere to write.
  connect( mProcess, &QProcess::errorOccurred, this, &OrvRunProcess::processError );
  connect( mProcess, &QProcess::readyReadStandardOutput, this, &OrvRunProcess::stdoutAvailable );
  connect( mProcess, &QProcess::readyReadStandardError, this, &OrvRunProcess::stderrAvailable );
  connect( mProcess, qOverload<int, QProcess::ExitStatus>( &QProcess::finished ), this, &OrvRunProcess::processExit );

  mOutput = OrvMessageOutput::createMessageOutput();
  mOwnedOutput = mOutput;
  mOutput->setTitle( action );
  // The plain text type is set once here and the later appends carry no type, so tags in the
  // program's output are not meant as HTML.
  mOutput->setMessage( tr( "Running command \"%1\"\n" ).arg( action ), OrvMessageOutput::MessageText );
  if ( QObject *obj = dynamic_cast<QObject *>( mOutput ) )
    connect( obj, &QObject::destroyed, this, &OrvRunProcess::dialogGone );

  mProcess->start( program, arguments );
}

OrvRunProcess::~OrvRunProcess()
{
  if ( mOwnedOutput )
  {
    if ( QObject *obj = dynamic_cast<QObject *>( mOwnedOutput ) )
    {
      disconnect( obj, nullptr, this, nullptr );
      obj->deleteLater();
    }
    else
      delete mOwnedOutput;
  }
}

void OrvRunProcess::stdoutAvailable()
{
  if ( !mProcess || !mOutput )
    return;
  mOutput->appendMessage( QString::fromLocal8Bit( mProcess->readAllStandardOutput() ) );
}

void OrvRunProcess::stderrAvailable()
{
  if ( !mProcess || !mOutput )
    return;
  mOutput->appendMessage( QString::fromLocal8Bit( mProcess->readAllStandardError() ) );
}

void OrvRunProcess::processError( QProcess::ProcessError error )
{
  // A program that fails to start emits no finished(), so the object has to be deleted here. A
  // crash is followed by finished() and is left to processExit().
  if ( error == QProcess::FailedToStart )
  {
    const QString text = tr( "Unable to run command \"%1\"" ).arg( mCommand );
    OrvMessageLog::logMessage( text, tr( "Run process" ), OrvMessageLog::WARNING );
    if ( mOutput )
    {
      mOutput->appendMessage( text + '\n' );
      mOutput->showMessage( false );
    }
    deleteLater();
  }
}

void OrvRunProcess::processExit( int exitCode, QProcess::ExitStatus exitStatus )
{
  if ( mProcess )
  {
    // Fetches what is still buffered, so that it comes before the closing line.
    stdoutAvailable();
    stderrAvailable();
  }
  if ( mOutput )
  {
    // The exit code has no meaning after a crash, so it is shown just for a normal exit, such as
    // "Done (exit code 2)".
    if ( exitStatus == QProcess::CrashExit )
      mOutput->appendMessage( tr( "\nThe command crashed.\n" ) );
    else
      mOutput->appendMessage( tr( "\nDone (exit code %1)\n" ).arg( exitCode ) );
    mOutput->showMessage( false );
  }
  deleteLater();
}

void OrvRunProcess::dialogGone()
{
  // The output is gone: stop relaying to it; the program goes on alone.
  mOutput = nullptr;
  if ( mProcess )
  {
    // The finished() connection stays, so processExit() still runs and finds mOutput null.
    disconnect( mProcess, &QProcess::readyReadStandardOutput, this, &OrvRunProcess::stdoutAvailable );
    disconnect( mProcess, &QProcess::readyReadStandardError, this, &OrvRunProcess::stderrAvailable );
  }
}
