#include "server/orvservedrequest.h"

#include <QMap>
#include <QMutex>

#include "runtime/orvworkhandover.h"

struct OrvServedRequest::State
{
  //! Threads of one request share it: a filter may set a variable while the request draws.
  QMutex mutex;
  OrvRequestHandler *handler = nullptr;
  QMap<QString, QString> variables;
};

namespace
{
  thread_local std::shared_ptr<OrvServedRequest::State> tServed;

  //! Puts the thread's request back when it goes.
  struct ServedRestore
  {
    explicit ServedRestore( const std::shared_ptr<OrvServedRequest::State> &served ) : previous( std::move( tServed ) ) { tServed = served; }
    ~ServedRestore() { tServed = std::move( previous ); }
    std::shared_ptr<OrvServedRequest::State> previous;
  };

  // Threads that work for a request have it.
  [[maybe_unused]] const int sHandedRequest = OrvWorkHandOver::addKind( {
    [] { return std::static_pointer_cast<void>( tServed ); },
    []( const std::shared_ptr<void> &captured ) {
      return std::static_pointer_cast<void>( std::make_shared<ServedRestore>( std::static_pointer_cast<OrvServedRequest::State>( captured ) ) );
    } } );
}

OrvServedRequest::OrvServedRequest( OrvRequestHandler *handler )
  : mState( std::make_shared<State>() )
  , mEnclosing( std::move( tServed ) )
{
  mState->handler = handler;
  tServed = mState;
}

OrvServedRequest::~OrvServedRequest()
{
  {
    // A thread still holding the request once it is answered reaches no handler.
    QMutexLocker lock( &mState->mutex );
    mState->handler = nullptr;
  }
  tServed = std::move( mEnclosing );
}

OrvRequestHandler *OrvServedRequest::handler()
{
  State *served = tServed.get();
  if ( !served )
    return nullptr;
  QMutexLocker lock( &served->mutex );
  return served->handler;
}

bool OrvServedRequest::setHandler( OrvRequestHandler *handler )
{
  State *served = tServed.get();
  if ( !served )
    return false;
  QMutexLocker lock( &served->mutex );
  served->handler = handler;
  return true;
}

bool OrvServedRequest::setVariable( const QString &name, const QString &value )
{
  State *served = tServed.get();
  if ( !served )
    return false;
  QMutexLocker lock( &served->mutex );
  served->variables.insert( name, value );
  return true;
}

bool OrvServedRequest::variable( const QString &name, QString *value )
{
  State *served = tServed.get();
  if ( !served )
    return false;
  QMutexLocker lock( &served->mutex );
  const auto it = served->variables.constFind( name );
  if ( it == served->variables.constEnd() )
    return false;
  *value = it.value();
  return true;
}
