#ifndef ORVO_BINDING_RUNTIME_ORVLENTVALUES_H
#define ORVO_BINDING_RUNTIME_ORVLENTVALUES_H

// What the core lends Python (a feature, a geometry or a context handed to
// an override by reference, or a getter's view of one) lives as long as the
// core keeps it, and a wrapper Python keeps longer raises RuntimeError from
// then on, never a crash. Two rules make it so.
//
// A wrapper made of a native instance of a lent-value class (one deriving
// from OrvWatchedValue of runtime/orvwatchedvalue.h, registered with
// orvoWatchLentValues()) that Python does not own marks the instance while
// the wrapper lives, and the instance's destructor detaches the wrapper.
//
// A view a getter hands out of its holder's own memory (a feature's geometry
// and fields) reads as deleted once its holder's wrapper does: the holder
// deleted from Python (sip.delete()), or detached by the first rule.
//
// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "runtime/orvwatchedvalue.h"
#include "runtime/binding/orvwrapperevents.h"

// Marks value (at address) when the wrapper of type just made of it is not
// Python's. Called with the interpreter lock held.
void orvoMarkLent(void *address, const OrvWatchedValue *value, const sipTypeDef *type);

// Unmarks value (at address) as a wrapper of it is collected, unless
// another wrapper of a lent-value class still wraps it.
void orvoUnmarkLent(void *address, const OrvWatchedValue *value);

// Whether sw is a wrapper that marked its value; it no longer is.
bool orvoForgetMarking(sipSimpleWrapper *sw);

// Adds type to the classes whose wrappers are detached as the value goes.
void orvoAddLentType(const sipTypeDef *type);

template<typename T>
struct OrvoLentValueType
{
    static inline const sipTypeDef *type = nullptr;

    static void wrapped(void *cpp)
    {
        orvoMarkLent(cpp, static_cast<const T *>(cpp), type);
    }

    static void collecting(sipSimpleWrapper *sw)
    {
        // Only a wrapper that marked its value reads it: the value of
        // another may be gone unnoticed (one Python handed to a holder that
        // deleted it), while a marked one detached its wrapper as it went.
        if (!orvoForgetMarking(sw))
            return;
        if (void *cpp = sipGetAddress(sw))
            orvoUnmarkLent(cpp, static_cast<const T *>(cpp));
    }
};

// The rule of lent values for class T (wrapped as type) and the classes
// derived from it.
template<typename T>
void orvoWatchLentValues(const sipTypeDef *type)
{
    OrvoLentValueType<T>::type = type;
    orvoAddLentType(type);
    orvoRegisterEventHandler(sipEventWrappedInstance, type, reinterpret_cast<void *>(&OrvoLentValueType<T>::wrapped));
    orvoRegisterEventHandler(sipEventCollectingWrapper, type, reinterpret_cast<void *>(&OrvoLentValueType<T>::collecting));
}

// Makes view (a wrapper of memory holder's instance owns) read as deleted
// once holder does; holder becomes view's user object, which keeps it alive.
void orvoHolderView(PyObject *view, PyObject *holder);

#endif
