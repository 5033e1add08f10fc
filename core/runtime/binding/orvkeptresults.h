#ifndef ORVO_BINDING_RUNTIME_ORVKEPTRESULTS_H
#define ORVO_BINDING_RUNTIME_ORVKEPTRESULTS_H

// Included by the API header of each module (sipAPI_core.h, sipAPI_server.h),
// after the names it uses; each module has its own copy of these helpers.

#include "runtime/orvborrowedresults.h"

#include <pythread.h>

// The key on an override's Python object under which the results it handed
// out are kept: a dict by (override, thread).
#define ORVO_KEPT_RESULTS_KEY -6401

// Lets a result that a scope of runtime/orvborrowedresults.h kept go.
static inline void orvoLetKeptResultGo(void *result)
{
    // Native code may close a scope after the interpreter went.
    if (!Py_IsInitialized() || _Py_IsFinalizing())
        return;
    PyGILState_STATE state = PyGILState_Ensure();
    Py_DECREF(static_cast<PyObject *>(result));
    PyGILState_Release(state);
}

// The result of a Python override whose native caller gets a pointer to
// the object it returns without owning it (the virtual handlers' "H0" and
// "H1" results, and containers of such pointers; see
// cmake/sipannotations.py). Python would free an object that the override
// keeps nowhere as soon as the result is parsed, while the caller still
// uses it: the override's Python object (self) keeps it instead, until the
// same override is called again on the same thread, or self goes; and an
// open scope of runtime/orvborrowedresults.h keeps it until it closes. An
// iterator is read into a list first, which holds its items. Called with
// the interpreter lock, before the result is parsed; null (with the error
// set) when the iterator fails.
static inline PyObject *orvoKeptResult(sipSimpleWrapper *self, PyObject *method, PyObject *result)
{
    if (!result || !self || !method)
        return result;
    if (PyIter_Check(result))
    {
        PyObject *items = PySequence_List(result);
        Py_DECREF(result);
        if (!items)
            return nullptr;
        result = items;
    }
    PyObject *function = PyMethod_Check(method) ? PyMethod_GET_FUNCTION(method) : method;
    PyObject *key = Py_BuildValue("(nk)", reinterpret_cast<Py_ssize_t>(function), PyThread_get_thread_ident());
    PyObject *store = sipGetReference(reinterpret_cast<PyObject *>(self), ORVO_KEPT_RESULTS_KEY);
    if (!store && (store = PyDict_New()))
        sipKeepReference(reinterpret_cast<PyObject *>(self), ORVO_KEPT_RESULTS_KEY, store);
    // The result before this one goes here: its caller is done with it.
    if (!key || !store || PyDict_SetItem(store, key, result) < 0)
        PyErr_Clear();
    Py_XDECREF(key);
    Py_XDECREF(store);
    if (result != Py_None)
    {
        if (OrvBorrowedResults *scope = OrvBorrowedResults::current())
        {
            Py_INCREF(result);
            scope->keep(result, orvoLetKeptResultGo);
        }
    }
    return result;
}

#endif
