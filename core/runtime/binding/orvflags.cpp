#include "sipAPI_core.h"

#include <QHash>

struct OrvFlagsInPlace
{
    binaryfunc ior, ixor;
};

// The template's own in-place operators, by flags type.
static QHash<PyTypeObject *, OrvFlagsInPlace> &orvoFlagsInPlace()
{
    static QHash<PyTypeObject *, OrvFlagsInPlace> ops;
    return ops;
}

template<binaryfunc OrvFlagsInPlace::*op>
static PyObject *orvoFlagsInPlaceOp( PyObject *self, PyObject *other )
{
    const auto it = orvoFlagsInPlace().constFind( Py_TYPE( self ) );
    // A member of the enumeration is an int of a type of its own; a plain
    // int (or a bool) is no flags value.
    const bool plainInt = PyLong_CheckExact( other ) || PyBool_Check( other );
    if ( plainInt || it == orvoFlagsInPlace().constEnd() || !( ( *it ).*op ) )
        Py_RETURN_NOTIMPLEMENTED;
    return ( ( *it ).*op )( self, other );
}

void orvoHookFlagsInPlace()
{
    for ( int i = 0; i < sipModuleAPI__core.em_nrtypes; ++i )
    {
        const sipTypeDef *td = sipModuleAPI__core.em_types[i];
        // A flags type: a class of the module that converts to an int and
        // has in-place operators (its C++ name is the typedef's).
        if ( !td || td->td_module != &sipModuleAPI__core || !sipTypeIsClass( td ) )
            continue;
        PyTypeObject *type = sipTypeAsPyTypeObject( td );
        PyNumberMethods *number = type ? type->tp_as_number : nullptr;
        if ( !number || !number->nb_inplace_or || !( number->nb_index || number->nb_int ) )
            continue;
        // &= keeps the template's own operator, which takes an int in place.
        orvoFlagsInPlace().insert( type, { number->nb_inplace_or, number->nb_inplace_xor } );
        number->nb_inplace_or = orvoFlagsInPlaceOp<&OrvFlagsInPlace::ior>;
        number->nb_inplace_xor = orvoFlagsInPlaceOp<&OrvFlagsInPlace::ixor>;
        PyType_Modified( type );
    }
}
