#ifndef ORVO_BINDING_RASTER_ORVRASTERPIPE_H
#define ORVO_BINDING_RASTER_ORVRASTERPIPE_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "raster/orvrasterpipe.h"

// The wrapper of an element that the pipe is about to let go, or null.
PyObject *orvoPipeWrapper(OrvRasterInterface *iface);

// The position of the element that iface would replace in the pipe (the one
// with the same role), or -1.
int orvoPipeRoleIndex(const OrvRasterPipe *pipe, OrvRasterInterface *iface);

// Lets go of the element at idx, putting replacement (null: nothing) in its
// place. An element Python still holds goes back to Python rather than being
// deleted; otherwise() (the pipe's own remove, replace or set, which deletes
// it) does the work when Python holds none. Whether the pipe changed.
template<typename F>
bool orvoPipeLetGo(OrvRasterPipe *pipe, int idx, OrvRasterInterface *replacement, F otherwise)
{
    OrvRasterInterface *old = idx >= 0 && idx < pipe->size() ? pipe->at(idx) : nullptr;
    PyObject *w = old != replacement ? orvoPipeWrapper(old) : nullptr;
    if (!w)
        return otherwise();
    const bool done = (replacement ? pipe->swap(idx, replacement) : pipe->takeAt(idx)) != nullptr;
    if (done)
        sipTransferBack(w);
    return done;
}

// Offers iface (wrapper: its Python object) to the pipe through place(),
// by the one hand-over rule (orvoHandOver(): an interface that another
// holder has is copied for the pipe). None is refused. -1 with the Python
// error set, else whether the pipe took it.
template<typename F>
int orvoPipeOffer(PyObject *owner, OrvRasterInterface *&iface, PyObject *wrapper, F place)
{
    if (!iface)
        return 0;
    bool taken = false;
    if (!orvoHandOver(owner, [&] { return taken = place(); }, orvoPart(iface, wrapper)))
        return -1;
    return taken ? 1 : 0;
}

#endif
