#include "sipAPI_core.h"

// A geometry that a Python handle refers to and that its native owner
// deletes (a removed part, a replaced ring) leaves the handle empty instead
// of pointing at freed memory.
void orvoGeometryDestroyed( OrvAbstractGeometryV2 *g )
{
    if ( !Py_IsInitialized() || _Py_IsFinalizing() )
        return;
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject *w = sipGetPyObject( g, sipType_OrvAbstractGeometryV2 );
    if ( w )
    {
        sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( w );
        sipInstanceDestroyedEx( &sw );
    }
    PyGILState_Release( state );
}
