#include "sipAPI_core.h"

PyObject *orvoVariantToPython( const QVariant &v )
{
    if ( v.isNull() )
    {
        Py_INCREF( Py_None );
        return Py_None;
    }
    QVariant *copy = new QVariant( v );
    PyObject *o = sipConvertFromNewType( copy, sipType_QVariant, Py_None );
    if ( !o )
        delete copy;
    return o;
}
