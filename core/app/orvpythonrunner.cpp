/*
 * Forwards Python commands and expressions to the one installed runner. With none installed, run()
 * and eval() log a warning and return false, and eval() leaves the result untouched.
 */
#include "app/orvpythonrunner.h"

#include "app/orvmessagelog.h"

OrvPythonRunner *OrvPythonRunner::sInstance = nullptr;

bool OrvPythonRunner::run( const QString &command, const QString &messageOnError )
{
  if ( !sInstance )
  {
    OrvMessageLog::logMessage( QStringLiteral( "Python is not enabled: the command was not run." ), QStringLiteral( "Python" ), OrvMessageLog::WARNING );
    return false;
  }
  return sInstance->runCommand( command, messageOnError );
}

bool OrvPythonRunner::eval( const QString &command, QString &result )
{
  if ( !sInstance )
  {
    OrvMessageLog::logMessage( QStringLiteral( "Python is not enabled: the expression was not evaluated." ), QStringLiteral( "Python" ), OrvMessageLog::WARNING );
    return false;
  }
  return sInstance->evalCommand( command, result );
}

bool OrvPythonRunner::isValid()
{
  return sInstance != nullptr;
}

void OrvPythonRunner::setInstance( OrvPythonRunner *runner )
{
  // Installing the current runner again must not delete it.
  if ( runner == sInstance )
    return;
  OrvPythonRunner *old = sInstance;
  // The new runner is in place before the old one is deleted, so sInstance does not point to a
  // deleted object. A null runner turns Python off.
  sInstance = runner;
  delete old;
}
