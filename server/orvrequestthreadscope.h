#ifndef ORVREQUESTTHREADSCOPE_H
#define ORVREQUESTTHREADSCOPE_H

/**
 * Lets a request be answered on any thread. A thread that Qt did not start
 * (a Python thread, a web server's worker) has no event dispatcher, so the
 * objects a request makes there cannot start timers; while a scope lives the
 * thread has one (made on the thread's first request, freed by Qt when the
 * thread ends). When the scope ends on a thread that runs no event loop, the
 * objects let go with deleteLater() are deleted, as a loop would: otherwise
 * they would stay for the life of the thread.
 */
class OrvRequestThreadScope
{
  public:
    OrvRequestThreadScope();
    ~OrvRequestThreadScope();

    OrvRequestThreadScope( const OrvRequestThreadScope & ) = delete;
    OrvRequestThreadScope &operator=( const OrvRequestThreadScope & ) = delete;

  private:
    bool mDeleteLetGo = false;
};

#endif
