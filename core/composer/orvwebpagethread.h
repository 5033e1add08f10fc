#ifndef ORVWEBPAGETHREAD_H
#define ORVWEBPAGETHREAD_H

#include <QString>

#include <functional>
#include <memory>

class QObject;

/**
 * The one thread where the process's web pages are made, laid out, drawn
 * and deleted. The web engine keeps data of the thread that first used it
 * (its strings and script engine): a page used in any other thread, or in
 * any thread once that first one has ended, crashes. So every page lives in
 * this thread, started on first use and kept while the application lives,
 * and callers in any thread hand it their work and wait.
 */
class OrvWebPageThread
{
  public:
    enum Wait
    {
      Block, //!< The caller's thread does nothing else meanwhile (as while it paints).
      HandleEvents, //!< The caller's thread handles its events meanwhile (as while a page loads).
    };

    class Caller;

    /**
     * The calling thread, to be handed to a job that needs something done
     * there (Caller::call) while this thread waits for it.
     */
    static std::shared_ptr<Caller> caller();

    /**
     * Runs \a job in the pages' thread and returns when it is done; one
     * caller's jobs run at a time (a job started by an event of the waiting
     * caller runs within). Returns false when the job threw (its message in
     * \a error), and, running nothing, once the application is going away.
     * Callers wait without the Python lock (given up through OrvThreadWait's
     * hooks, whatever call brought them here): the job may need a server
     * written in Python.
     */
    static bool run( const std::function<void()> &job, Wait wait = Block, QString *error = nullptr );

    //! The parent to give pages made in a job: they go when the application goes.
    static QObject *pageParent();
};

/**
 * A thread waiting for the pages' thread. Its waits, of either kind, take
 * the tasks a job hands back to it, so a job may need the caller's thread
 * (its network manager, its Python lock) without the two waiting on each
 * other.
 */
class OrvWebPageThread::Caller
{
  public:
    //! From a job: runs \a task in the caller's thread and returns when it is done.
    void call( const std::function<void()> &task );

    struct Queue;

    explicit Caller( const std::shared_ptr<Queue> &queue ) : mQueue( queue ) {}

  private:
    std::shared_ptr<Queue> mQueue;
};

#endif
