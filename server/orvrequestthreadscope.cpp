#include "server/orvrequestthreadscope.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

OrvRequestThreadScope::OrvRequestThreadScope()
{
  if ( !QCoreApplication::instance() )
    return;
  // An event loop made on a thread without a dispatcher gives it one.
  if ( !QAbstractEventDispatcher::instance() )
    QEventLoop();
  mDeleteLetGo = QThread::currentThread()->loopLevel() == 0;
}

OrvRequestThreadScope::~OrvRequestThreadScope()
{
  if ( mDeleteLetGo )
    QCoreApplication::sendPostedEvents( nullptr, QEvent::DeferredDelete );
}
