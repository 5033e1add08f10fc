#ifndef ORVPROJCONTEXT_H
#define ORVPROJCONTEXT_H

#include <QString>

#include "runtime/orvo_core_export.h"

struct pj_ctx;

/**
 * The PROJ context of the calling thread. PROJ objects are bound to the
 * context they were made in and a context must not be shared between
 * threads, so each thread gets its own, made on first use and freed when the
 * thread ends. Network access (remote grids) is always off, and PROJ's own
 * log output is silenced: failures are reported through exceptions and
 * return values instead.
 */
class ORVO_CORE_EXPORT OrvProjContext
{
  public:
    //! The context of the calling thread.
    static pj_ctx *get();

    //! A new context set up the same way, for an object that owns it.
    static pj_ctx *create();

    //! The text of the last error PROJ recorded on \a ctx ("" when none).
    static QString errorString( pj_ctx *ctx );
};

#endif
