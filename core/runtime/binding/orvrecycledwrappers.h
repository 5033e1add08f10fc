#ifndef ORVO_BINDING_RUNTIME_ORVRECYCLEDWRAPPERS_H
#define ORVO_BINDING_RUNTIME_ORVRECYCLEDWRAPPERS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// The wrappers one call site makes of new values of type, kept to be handed
// out again: a loop that reads a value a step (the features of an
// iteration, a geometry's point) and drops it meets one wrapper and one
// instance again and again, where each step would make and free both. A
// wrapper is handed out again only when nothing but this keeps it (no other
// reference, no weak reference, no attributes or references set on it, its
// instance still Python's), so no one can tell it from a new one. Used with
// the interpreter lock held.
class OrvoRecycledWrappers
{
  public:
    explicit OrvoRecycledWrappers( const sipTypeDef *type );

    // A wrapper kept here that nothing else keeps (a new reference), with
    // its instance in *cpp; nullptr when there is none.
    PyObject *take( void **cpp );

    // Keeps wrapper (a new reference to a wrapper of the type, owned by
    // Python; one take() gave, or a new one), which stays the caller's, for
    // a later take(); returns wrapper.
    PyObject *keep( PyObject *wrapper );

    // A wrapper of a part of a kept wrapper's instance (a feature's own
    // geometry), which keeps the kept one alive as its user object: kept
    // here beside it, it is handed out again with it, and so points at the
    // part of the next value. Nothing happens when wrapper is not kept here
    // or has one already.
    void attach( PyObject *wrapper, PyObject *part );

    // The part attached to wrapper (a borrowed reference), or nullptr.
    PyObject *part( PyObject *wrapper ) const;

  private:
    bool reusable( int slot ) const;
    int slotOf( PyObject *wrapper ) const;

    // Enough for a loop over a few values at once (zip() of iterations).
    static const int Size = 4;
    const sipTypeDef *mType;
    PyObject *mKept[Size] = {};
    PyObject *mParts[Size] = {};
    int mNext = 0;
};

// The wrapper to return for the new value made by make(T *): a kept one
// given the value, else a new one of the value make() left in a new T;
// nullptr with the Python error set when a wrapper cannot be made.
template<typename T, typename Make>
PyObject *orvoRecycledWrapper( OrvoRecycledWrappers &kept, const sipTypeDef *type, Make make )
{
    void *cpp = nullptr;
    if ( PyObject *wrapper = kept.take( &cpp ) )
    {
        make( static_cast<T *>( cpp ) );
        return kept.keep( wrapper );
    }
    T *value = new T;
    make( value );
    PyObject *wrapper = sipConvertFromNewType( value, type, nullptr );
    if ( !wrapper )
    {
        delete value;
        return nullptr;
    }
    return kept.keep( wrapper );
}

#endif
