/*
 * Hands out user names and passwords through one installed provider and keeps answers per realm in
 * a cache guarded by a mutex. A lookup tries the cache first and then the provider's own request
 * method, which either asks on the terminal or refuses. Master passwords bypass the cache and are
 * requested each time.
 */
#include "auth/orvcredentials.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

#include <QAtomicPointer>

namespace
{
  QAtomicPointer<OrvCredentials> sInstance;

  //! Reads one line from the terminal on standard input; false without one.
  bool readTerminalLine( const QString &prompt, QString &line, bool hidden )
  {
    // Checked before the prompt is printed, so a run with piped input neither shows a question nor
    // waits for an answer.
    if ( !isatty( STDIN_FILENO ) )
      return false;
    std::cout << prompt.toLocal8Bit().constData() << std::flush;
    termios saved {};
    const bool haveTerm = tcgetattr( STDIN_FILENO, &saved ) == 0;
    if ( hidden && haveTerm )
    {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>( ECHO );
      // TCSAFLUSH also discards input typed before the switch, so earlier keystrokes do not end up
      // in the password.
      tcsetattr( STDIN_FILENO, TCSAFLUSH, &quiet );
    }
    std::string text;
    const bool ok = static_cast<bool>( std::getline( std::cin, text ) );
    if ( hidden && haveTerm )
    {
      tcsetattr( STDIN_FILENO, TCSAFLUSH, &saved );
      // With echo off the user's Enter is not shown either, so the line is ended here.
      std::cout << std::endl;
    }
    line = QString::fromLocal8Bit( text.c_str(), static_cast<int>( text.size() ) );
    std::fill( text.begin(), text.end(), '\0' );
    return ok;
  }
}

OrvCredentials::OrvCredentials() = default;

// The pointer is cleared only if it still names this object; a provider installed in the meantime
// stays in place.
OrvCredentials::~OrvCredentials()
{
  // A provider that goes while installed leaves no dangling instance.
  sInstance.testAndSetOrdered( this, nullptr );
}

OrvCredentials *OrvCredentials::instance()
{
  return sInstance.loadAcquire();
}

void OrvCredentials::setInstance( OrvCredentials *provider )
{
  sInstance.storeRelease( provider );
}

// A cached answer is used up by reading it. With nothing stored for a realm, the first call asks
// and stores the answer, the second returns and removes it, and the third asks again.
bool OrvCredentials::get( const QString &realm, QString &username, QString &password, const QString &message )
{
  {
    QMutexLocker locker( &mMutex );
    const auto it = mCredentialCache.constFind( realm );
    if ( it != mCredentialCache.constEnd() )
    {
      username = it->first;
      password = it->second;
      // The values are copied out first, because removing the entry invalidates the iterator.
      mCredentialCache.remove( realm );
      return true;
    }
  }
  // The mutex is not held while the user is being asked, so other threads can use the cache during
  // a long wait.
  if ( request( realm, username, password, message ) )
  {
    QMutexLocker locker( &mMutex );
    mCredentialCache.insert( realm, qMakePair( username, password ) );
    return true;
  }
  return false;
}

void OrvCredentials::put( const QString &realm, const QString &username, const QString &password )
{
  QMutexLocker locker( &mMutex );
  mCredentialCache.insert( realm, qMakePair( username, password ) );
}

bool OrvCredentials::getMasterPassword( QString &password, bool stored )
{
  return requestMasterPassword( password, stored );
}

// This is the same mutex that get() and put() take, and it is not recursive: a thread that holds
// it and calls either of them blocks forever.
void OrvCredentials::lock()
{
  mMutex.lock();
}

void OrvCredentials::unlock()
{
  mMutex.unlock();
}


OrvCredentialsConsole::OrvCredentialsConsole() = default;

bool OrvCredentialsConsole::request( const QString &realm, QString &username, QString &password, const QString &message )
{
  if ( !isatty( STDIN_FILENO ) )
    return false;
  if ( !message.isEmpty() )
    std::cout << message.toLocal8Bit().constData() << std::endl;
  std::cout << QObject::tr( "Realm: %1" ).arg( realm ).toLocal8Bit().constData() << std::endl;
  // Answers go to local variables first, so the caller's values change only when both lines were
  // read.
  QString user = username;
  QString pass;
  if ( !readTerminalLine( QObject::tr( "Username: " ), user, false ) || !readTerminalLine( QObject::tr( "Password: " ), pass, true ) )
    return false;
  username = user;
  password = pass;
  return true;
}

bool OrvCredentialsConsole::requestMasterPassword( QString &password, bool stored )
{
  QString pass;
  if ( !readTerminalLine( stored ? QObject::tr( "Master password: " ) : QObject::tr( "New master password: " ), pass, true ) )
    return false;
  password = pass;
  // An empty line counts as no answer.
  return !password.isEmpty();
}


OrvCredentialsNone::OrvCredentialsNone() = default;

bool OrvCredentialsNone::request( const QString &, QString &, QString &, const QString & )
{
  return false;
}

bool OrvCredentialsNone::requestMasterPassword( QString &, bool )
{
  return false;
}
