#include "server/orvservedrequest.h"

#include <QMap>
#include <QMutex>

struct OrvServedRequest::State
{
  //! Threads of one request share it: a filter may set a variable while the request draws.
  QMutex mutex;
  OrvRequestHandler *handler = nullptr;
  QMap<QString, QString> variables;
};

namespace
{
  std::shared_ptr<OrvServedRequest::State> &servedHere()
  {
    thread_local std::shared_ptr<OrvServedRequest::State> served;
    return served;
  }

  // Threads that work for a request have it.
  [[maybe_unused]] const int sHandedRequest = OrvWorkHandOver::addKind( &servedHere );
}

OrvServedRequest::OrvServedRequest( OrvRequestHandler *handler )
  : mState( std::make_shared<State>() )
  , mCurrent( &servedHere, mState )
{
  mState->handler = handler;
}

OrvServedRequest::~OrvServedRequest()
{
  {
    // A thread still holding the request once it is answered reaches no handler.
    QMutexLocker lock( &mState->mutex );
    mState->handler = nullptr;
  }
}

OrvRequestHandler *OrvServedRequest::handler()
{
  State *served = servedHere().get();
  if ( !served )
    return nullptr;
  QMutexLocker lock( &served->mutex );
  return served->handler;
}

bool OrvServedRequest::setHandler( OrvRequestHandler *handler )
{
  State *served = servedHere().get();
  if ( !served )
    return false;
  QMutexLocker lock( &served->mutex );
  served->handler = handler;
  return true;
}

bool OrvServedRequest::setVariable( const QString &name, const QString &value )
{
  State *served = servedHere().get();
  if ( !served )
    return false;
  QMutexLocker lock( &served->mutex );
  served->variables.insert( name, value );
  return true;
}

bool OrvServedRequest::variable( const QString &name, QString *value )
{
  State *served = servedHere().get();
  if ( !served )
    return false;
  QMutexLocker lock( &served->mutex );
  const auto it = served->variables.constFind( name );
  if ( it == served->variables.constEnd() )
    return false;
  *value = it.value();
  return true;
}
