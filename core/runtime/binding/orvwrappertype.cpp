#include "sipAPI_core.h"

// The layout of the module's variable descriptors (sip.variabledescriptor):
// the object header, then the generated definition of the variable.
struct OrvVariableDescr
{
    PyObject_HEAD
    sipVariableDef *vd;
};

// The base metatype's attribute writes, per metatype made here.
static setattrofunc sOrvBaseSetattro[2];

template<int WHICH>
static int orvoWrapperTypeSetattro( PyObject *cls, PyObject *name, PyObject *value )
{
    // The wrapped attributes are added to a class on first use: reading its
    // dictionary through the base metatype adds them.
    static PyObject *dictName = PyUnicode_InternFromString( "__dict__" );
    PyObject *dict = sipWrapperType_Type->tp_getattro( cls, dictName );
    if ( !dict )
        return -1;
    Py_DECREF( dict );
    PyObject *descr = PyUnicode_Check( name ) ? _PyType_Lookup( reinterpret_cast<PyTypeObject *>( cls ), name ) : nullptr;
    if ( descr && strcmp( Py_TYPE( descr )->tp_name, "sip.variabledescriptor" ) == 0
         && reinterpret_cast<OrvVariableDescr *>( descr )->vd->vd_type == ClassVariable )
    {
        if ( !value )
        {
            PyErr_Format( PyExc_AttributeError, "cannot delete attribute '%U'", name );
            return -1;
        }
        return Py_TYPE( descr )->tp_descr_set( descr, cls, value );
    }
    return sOrvBaseSetattro[WHICH]( cls, name, value );
}

// A metatype named name over base whose class attribute writes follow the
// rule above; false with the Python error set when it cannot be made.
static bool orvoAddWrapperType( const char *name, PyTypeObject *base, int which )
{
    sOrvBaseSetattro[which] = base->tp_setattro;
    static PyType_Slot metaSlots[2][2] = {
        { { Py_tp_setattro, reinterpret_cast<void *>( orvoWrapperTypeSetattro<0> ) }, { 0, nullptr } },
        { { Py_tp_setattro, reinterpret_cast<void *>( orvoWrapperTypeSetattro<1> ) }, { 0, nullptr } },
    };
    static PyType_Spec specs[2];
    // (Aggregate form: Qt's "slots" keyword hides the member's name.)
    specs[which] = PyType_Spec { name, 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, metaSlots[which] };
    PyObject *type = PyType_FromSpecWithBases( &specs[which], reinterpret_cast<PyObject *>( base ) );
    if ( !type || sipRegisterPyType( reinterpret_cast<PyTypeObject *>( type ) ) < 0 )
    {
        Py_XDECREF( type );
        return false;
    }
    return true;
}

bool orvoAddWrapperTypes()
{
    // PyQt5's metatype of QObject classes, which the second one extends.
    PyObject *qtcore = PyImport_ImportModule( "PyQt5.QtCore" );
    PyObject *qobject = qtcore ? PyObject_GetAttrString( qtcore, "QObject" ) : nullptr;
    Py_XDECREF( qtcore );
    const bool made = qobject && orvoAddWrapperType( "orvo._core.OrvWrapperType", sipWrapperType_Type, 0 )
                      && orvoAddWrapperType( "orvo._core.OrvQObjectWrapperType", Py_TYPE( qobject ), 1 );
    Py_XDECREF( qobject );
    return made;
}
