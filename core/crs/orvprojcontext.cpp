/*
 * Both the thread-local context, held in a guard that destroys it at thread exit, and the ones a
 * caller owns come from one function, so they share the same settings.
 */
#include "crs/orvprojcontext.h"

#include <proj.h>

namespace
{
  void silentLog( void *, int, const char * ) {}

  struct ThreadContext
  {
    PJ_CONTEXT *ctx = nullptr;

    ThreadContext()
      : ctx( OrvProjContext::create() )
    {
    }
    ~ThreadContext()
    {
      proj_context_destroy( ctx );
    }
  };
}

PJ_CONTEXT *OrvProjContext::create()
{
  PJ_CONTEXT *ctx = proj_context_create();
  proj_context_set_enable_network( ctx, 0 );
  proj_log_func( ctx, nullptr, silentLog );
  return ctx;
}

PJ_CONTEXT *OrvProjContext::get()
{
  thread_local ThreadContext context;
  return context.ctx;
}

QString OrvProjContext::errorString( PJ_CONTEXT *ctx )
{
  const int err = proj_context_errno( ctx );
  // PROJ uses 0 for "no error", which yields a null string here.
  if ( err == 0 )
    return QString();
  return QString::fromUtf8( proj_context_errno_string( ctx, err ) );
}
