#include "sipAPI_core.h"

#include <QHash>

struct OrvFlagsInPlace
{
    binaryfunc ior, iand, ixor;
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
    if ( PyLong_CheckExact( other ) || it == orvoFlagsInPlace().constEnd() || !( ( *it ).*op ) )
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
        orvoFlagsInPlace().insert( type, { number->nb_inplace_or, number->nb_inplace_and, number->nb_inplace_xor } );
        number->nb_inplace_or = orvoFlagsInPlaceOp<&OrvFlagsInPlace::ior>;
        number->nb_inplace_and = orvoFlagsInPlaceOp<&OrvFlagsInPlace::iand>;
        number->nb_inplace_xor = orvoFlagsInPlaceOp<&OrvFlagsInPlace::ixor>;
        PyType_Modified( type );
    }
}
