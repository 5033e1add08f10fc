/*
 * Writes debug messages and errors to the standard error stream and, if one is configured, to a
 * log file. The public methods call init() first, which reads the environment once; debug() then
 * filters by level, while warning(), critical() and fatal() skip that test. All of them end in
 * write(), which passes the text on to logMessageToFile().
 */
#include "app/orvlogger.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <cstdio>

int OrvLogger::sDebugLevel = -999;
QString OrvLogger::sLogFile;
bool OrvLogger::sInitialised = false;

namespace
{
  QMutex &loggerMutex()
  {
    static QMutex m;
    return m;
  }
}

void OrvLogger::init()
{
  QMutexLocker lock( &loggerMutex() );
  if ( sInitialised )
    return;
  sInitialised = true;
  bool ok = false;
  const int level = qEnvironmentVariableIntValue( "ORVO_DEBUG", &ok );
  // Unset or non-numeric text gives 0, which hides messages of the default level 1 but lets those
  // of level 0 through.
  sDebugLevel = ok ? level : 0;
  sLogFile = qEnvironmentVariable( "ORVO_LOG_FILE" );
}

void OrvLogger::write( const QString &text )
{
  fputs( ( text + '\n' ).toLocal8Bit().constData(), stderr );
  fflush( stderr );
  logMessageToFile( text );
}

void OrvLogger::debug( const QString &msg, int debuglevel, const char *file, const char *function, int line )
{
  init();
  if ( debuglevel > sDebugLevel )
    return;
  // Builds a prefix such as "a.cpp:12 (load): ". The line number is used just when a file is
  // given, and a negative one is left out.
  QString where;
  if ( file )
  {
    where = QString::fromUtf8( file );
    if ( line >= 0 )
      where += ':' + QString::number( line );
    if ( function )
      where += QStringLiteral( " (" ) + QString::fromUtf8( function ) + ')';
    where += QStringLiteral( ": " );
  }
  else if ( function )
    where = QString::fromUtf8( function ) + QStringLiteral( ": " );
  write( where + msg );
}

void OrvLogger::debug( const QString &var, int val, int debuglevel, const char *file, const char *function, int line )
{
  debug( QStringLiteral( "%1: %2" ).arg( var ).arg( val ), debuglevel, file, function, line );
}

void OrvLogger::warning( const QString &msg )
{
  init();
  write( QStringLiteral( "Warning: " ) + msg );
}

void OrvLogger::critical( const QString &msg )
{
  init();
  write( QStringLiteral( "Critical: " ) + msg );
}

void OrvLogger::fatal( const QString &msg )
{
  init();
  write( QStringLiteral( "Fatal: " ) + msg );
}

void OrvLogger::logMessageToFile( const QString &message )
{
  // Must come before the lock below: init() takes the same mutex, which is not recursive, so
  // calling it with the lock held would deadlock.
  init();
  if ( sLogFile.isEmpty() )
    return;
  QMutexLocker lock( &loggerMutex() );
  QFile file( sLogFile );
  // If the file cannot be opened the message is dropped from it without a report.
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text ) )
    return;
  // Declared after the file so that it is destroyed first and flushes its text while the file is
  // still open; the lock is released last.
  QTextStream out( &file );
  out.setCodec( "UTF-8" );
  out << QDateTime::currentDateTime().toString( Qt::ISODateWithMs ) << ' ' << message << '\n';
}
