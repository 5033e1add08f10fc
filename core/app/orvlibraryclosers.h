#ifndef ORVLIBRARYCLOSERS_H
#define ORVLIBRARYCLOSERS_H

#include "runtime/orvo_core_export.h"

/**
 * What must be closed before the libraries the core library stands on are
 * torn down by OrvApplication::exitOrvo(): GDAL data sets above all, which
 * Python may still hold through layers, providers and iterators when the
 * interpreter exits. An owner adds itself while it holds such a handle and
 * removes itself when it lets the handle go; closeAll() makes every owner
 * close its handle, the last added first (a warped data set goes before the
 * data set it reads). Thread-safe.
 *
 * \note not available in Python bindings
 */
class ORVO_CORE_EXPORT OrvLibraryClosers
{
  public:
    //! Closes the handle of \a owner (it then removes itself, or not: both are fine).
    using Close = void ( * )( void *owner );

    static void add( void *owner, Close close );
    static void remove( void *owner );
    //! Calls every close function, the last added first; owners added meanwhile are closed too.
    static void closeAll();
};

#endif
