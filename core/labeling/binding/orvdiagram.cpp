/*
 * Checks a Python object step by step and moves its ownership only after every check has passed,
 * so a failing path leaves *out null.
 */
#include "sipAPI_core.h"

bool orvoCloneForNative( PyObject *result, const sipTypeDef *td, void **out )
{
    *out = nullptr;
    // None counts as success, so a caller has to test *out as well as the return value.
    if ( result == Py_None )
        return true;
    if ( !PyObject_TypeCheck( result, sipTypeAsPyTypeObject( td ) ) )
    {
        PyErr_Format( PyExc_TypeError, "invalid result type: a %s or None was expected, not '%s'", sipTypeName( td ), Py_TYPE( result )->tp_name );
        return false;
    }
    if ( !sipIsPyOwned( reinterpret_cast<sipSimpleWrapper *>( result ) ) )
    {
        PyErr_Format( PyExc_ValueError, "clone() returned a %s that already has an owner", sipTypeName( td ) );
        return false;
    }
    int err = 0;
    void *cpp = sipConvertToType( result, td, SIP_NULLPTR, SIP_NO_CONVERTORS, SIP_NULLPTR, &err );
    if ( err || !cpp )
        return false;
    sipTransferTo( result, Py_None );
    *out = cpp;
    return true;
}
