/*
 * Fills two parallel lists from a Python iterable: native pointers, and the references that keep
 * their wrappers alive while the pointers are used. Failures inside the loop break out with the
 * Python error set, and one check after it undoes what was gathered.
 */
#include "sipAPI_core.h"

bool orvoBorrowWrappedSequence( PyObject *seq, const sipTypeDef *type, bool allowNone, QList<void *> &items, QList<PyObject *> &wrappers )
{
    // str and bytes can be iterated, so an empty one would otherwise pass as an empty list.
    if ( seq == Py_None || PyUnicode_Check( seq ) || PyBytes_Check( seq ) )
    {
        PyErr_Format( PyExc_TypeError, "a sequence of %s is expected, not '%s'", sipTypeName( type ), sipPyTypeName( Py_TYPE( seq ) ) );
        return false;
    }
    PyObject *iter = PyObject_GetIter( seq );
    if ( !iter )
    {
        PyErr_Format( PyExc_TypeError, "a sequence of %s is expected, not '%s'", sipTypeName( type ), sipPyTypeName( Py_TYPE( seq ) ) );
        return false;
    }
    for ( Py_ssize_t i = 0;; ++i )
    {
        // Null means either the end or an exception from the iterator; the error check after the
        // loop tells them apart.
        PyObject *itm = PyIter_Next( iter );
        if ( !itm )
            break;
        if ( itm == Py_None && allowNone )
        {
            Py_DECREF( itm );
            items << nullptr;
            wrappers << nullptr;
            continue;
        }
        if ( !sipCanConvertToType( itm, type, SIP_NOT_NONE | SIP_NO_CONVERTORS ) )
        {
            PyErr_Format( PyExc_TypeError, "index %zd has type '%s' but '%s' is expected", i, sipPyTypeName( Py_TYPE( itm ) ), sipTypeName( type ) );
            Py_DECREF( itm );
            break;
        }
        int isErr = 0;
        void *cpp = sipConvertToType( itm, type, nullptr, SIP_NOT_NONE | SIP_NO_CONVERTORS, nullptr, &isErr );
        if ( isErr || !cpp )
        {
            if ( !PyErr_Occurred() )
                PyErr_Format( PyExc_TypeError, "index %zd could not be converted to '%s'", i, sipTypeName( type ) );
            Py_DECREF( itm );
            break;
        }
        items << cpp;
        // The reference from PyIter_Next() moves into the list, so it is not dropped here.
        wrappers << itm;
    }
    Py_DECREF( iter );
    if ( PyErr_Occurred() )
    {
        orvoReleaseWrappers( wrappers );
        items.clear();
        return false;
    }
    return true;
}

void orvoReleaseWrappers( QList<PyObject *> &wrappers )
{
    // Entries for None are null, hence the X form.
    for ( PyObject *w : wrappers )
        Py_XDECREF( w );
    wrappers.clear();
}
