#include "composer/orvwebpagethread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>

#include "runtime/orvcatchall.h"
#include "runtime/orvthreadwait.h"

// The tasks handed back to one waiting thread, and the ends of its waits.
struct OrvWebPageThread::Caller::Queue
{
  QMutex mutex;
  QWaitCondition changed;
  std::deque<std::function<void()> *> tasks;
  // Lives in the waiting thread: its event loop runs the tasks of a wait that handles events.
  QPointer<QObject> notifier;

  ~Queue() { delete notifier.data(); }

  // In the waiting thread, with the mutex locked.
  void runTasks()
  {
    while ( !tasks.empty() )
    {
      std::function<void()> *task = tasks.front();
      tasks.pop_front();
      mutex.unlock();
      orvCatchAll( *task );
      mutex.lock();
      *task = nullptr;
      changed.wakeAll();
    }
  }
};

namespace
{
  QRecursiveMutex sMutex;
  std::atomic<QThread *> sThread( nullptr );
  // Lives in the thread; the pages are its children.
  QObject *sPages = nullptr;
  bool sStopped = false;

  thread_local std::shared_ptr<OrvWebPageThread::Caller::Queue> tQueue;

  std::shared_ptr<OrvWebPageThread::Caller::Queue> threadQueue()
  {
    if ( !tQueue )
    {
      tQueue = std::make_shared<OrvWebPageThread::Caller::Queue>();
      tQueue->notifier = new QObject();
    }
    return tQueue;
  }

  // The application is going away: the pages go in their thread, then the thread ends.
  void stop()
  {
    const QMutexLocker locker( &sMutex );
    if ( !sThread || sStopped )
      return;
    sStopped = true;
    QObject *pages = sPages;
    QMetaObject::invokeMethod( pages, [pages] { delete pages; }, Qt::BlockingQueuedConnection );
    sPages = nullptr;
    QThread *thread = sThread.exchange( nullptr );
    thread->quit();
    thread->wait();
    delete thread;
  }
}

void OrvWebPageThread::Caller::call( const std::function<void()> &task )
{
  std::function<void()> pending = task;
  QMutexLocker locker( &mQueue->mutex );
  mQueue->tasks.push_back( &pending );
  mQueue->changed.wakeAll();
  // A wait that handles events runs it from its event loop.
  const std::shared_ptr<Queue> queue = mQueue;
  if ( queue->notifier )
  {
    QMetaObject::invokeMethod( queue->notifier, [queue]
    {
      const QMutexLocker locker( &queue->mutex );
      queue->runTasks();
    }, Qt::QueuedConnection );
  }
  while ( pending )
    mQueue->changed.wait( &mQueue->mutex );
}

std::shared_ptr<OrvWebPageThread::Caller> OrvWebPageThread::caller()
{
  return std::make_shared<Caller>( threadQueue() );
}

bool OrvWebPageThread::run( const std::function<void()> &job, Wait wait, QString *error )
{
  // Nothing the job throws leaves the pages' thread.
  bool ran = false;
  const auto guarded = [&] { ran = orvCatchAll( job, error ); };
  if ( sThread && QThread::currentThread() == sThread )
  {
    guarded();
    return ran;
  }
  // The caller waits (for another caller's jobs, then for its own) without
  // the embedding runtime's lock, whichever call of the binding brought it
  // here: the job may need a server or a slot that runs under that lock.
  struct Suspended
  {
    void *token = OrvThreadWait::suspend();
    ~Suspended() { OrvThreadWait::resume( token ); }
  } suspended;
  const QMutexLocker locker( &sMutex );
  if ( sStopped || !QCoreApplication::instance() )
    return false;
  if ( !sThread )
  {
    QThread *thread = new QThread();
    thread->setObjectName( QStringLiteral( "web pages" ) );
    sPages = new QObject();
    sPages->moveToThread( thread );
    sThread = thread;
    thread->start();
    qAddPostRoutine( stop );
  }

  // The wait ends when the job tells it is done, under the queue's lock; the
  // loop of a wait that handles events may also end sooner (the application
  // may end every loop of its thread) and is then entered again.
  const std::shared_ptr<Caller::Queue> queue = threadQueue();
  bool done = false;
  QEventLoop *loop = wait == HandleEvents ? new QEventLoop() : nullptr;
  QMetaObject::invokeMethod( sPages, [&]
  {
    guarded();
    const QMutexLocker doneLocker( &queue->mutex );
    done = true;
    queue->changed.wakeAll();
    if ( loop )
      QMetaObject::invokeMethod( loop, &QEventLoop::quit, Qt::QueuedConnection );
  }, Qt::QueuedConnection );

  QMutexLocker waitLocker( &queue->mutex );
  while ( !done )
  {
    queue->runTasks();
    if ( done )
      break;
    if ( loop )
    {
      waitLocker.unlock();
      loop->exec( QEventLoop::ExcludeUserInputEvents );
      waitLocker.relock();
    }
    else
    {
      queue->changed.wait( &queue->mutex );
    }
  }
  waitLocker.unlock();
  delete loop;
  return ran;
}

QObject *OrvWebPageThread::pageParent()
{
  return sPages;
}
