/*
 * Carries data-defined properties between Python dicts and the maps the core works on. Both
 * readers share one dict walk, which converts the key and hands the value to a lambda; the first
 * refusal ends the walk with a Python exception set and leaves earlier entries in the map. The
 * writer compares the map after the core's call with the map before it, to find definitions that
 * Python does not hold yet. The code uses the Python C API throughout, so the interpreter lock
 * must be held.
 */
#include "sipAPI_core.h"

#include "expressions/orvdatadefined.h"

static bool orvoDataDefinedKey( PyObject *key, OrvComposerObject::DataDefinedProperty &property )
{
    const int value = sipConvertToEnum( key, sipType_OrvComposerObject_DataDefinedProperty );
    // The returned number cannot signal failure, so the Python error state decides. An exception
    // already pending on entry would make a good key look bad.
    if ( PyErr_Occurred() )
        return false;
    property = static_cast<OrvComposerObject::DataDefinedProperty>( value );
    return true;
}

// Walks a dict keyed by data defined properties; step() takes each value
// and sets a Python exception when it refuses one.
template <typename Step>
static bool orvoWalkDataDefinedDict( PyObject *dict, Step step )
{
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    // PyDict_Next() lends key and value without new references, and the dict must not change size
    // during the walk.
    while ( PyDict_Next( dict, &pos, &key, &value ) )
    {
        OrvComposerObject::DataDefinedProperty property;
        if ( !orvoDataDefinedKey( key, property ) || !step( property, value ) )
            return false;
    }
    return true;
}

bool orvoDataDefinedNamesFromDict( PyObject *dict, QMap<OrvComposerObject::DataDefinedProperty, QString> &names )
{
    return orvoWalkDataDefinedDict( dict, [&names]( OrvComposerObject::DataDefinedProperty property, PyObject *value ) {
        if ( !PyUnicode_Check( value ) )
        {
            PyErr_Format( PyExc_TypeError, "a value of type '%s' is not a str", Py_TYPE( value )->tp_name );
            return false;
        }
        Py_ssize_t size = 0;
        const char *text = PyUnicode_AsUTF8AndSize( value, &size );
        if ( !text )
            return false;
        names.insert( property, QString::fromUtf8( text, static_cast<int>( size ) ) );
        return true;
    } );
}

// The caller's own definitions go in the map, without copies or a change of owner.
bool orvoDataDefinedFromDict( PyObject *dict, QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> &properties )
{
    return orvoWalkDataDefinedDict( dict, [&properties]( OrvComposerObject::DataDefinedProperty property, PyObject *value ) {
        // None leaves the property out of the map; a definition the core then makes for it
        // replaces the None in the dict.
        if ( value == Py_None )
            return true;
        if ( !sipCanConvertToType( value, sipType_OrvDataDefined, SIP_NOT_NONE | SIP_NO_CONVERTORS ) )
        {
            PyErr_Format( PyExc_TypeError, "a value of type '%s' is not an OrvDataDefined", Py_TYPE( value )->tp_name );
            return false;
        }
        int err = 0;
        OrvDataDefined *dd = reinterpret_cast<OrvDataDefined *>( sipConvertToType( value, sipType_OrvDataDefined, 0, SIP_NOT_NONE | SIP_NO_CONVERTORS, 0, &err ) );
        if ( err )
            return false;
        properties.insert( property, dd );
        return true;
    } );
}

// Definitions the core added go into the dict, owned by Python.
bool orvoDataDefinedMadeToDict( PyObject *dict, const QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> &given,
                                       const QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> &properties )
{
    bool ok = true;
    for ( auto it = properties.constBegin(); it != properties.constEnd(); ++it )
    {
        // An absent key reads as null from given, so a new definition differs from it. With given
        // {A: p} and properties {A: p, B: q}, just q is wrapped.
        if ( !it.value() || given.value( it.key() ) == it.value() )
            continue;
        // After a failure the loop goes on without making wrappers, so that the remaining new
        // definitions are deleted below and do not leak.
        PyObject *wrapper = ok ? sipConvertFromNewType( it.value(), sipType_OrvDataDefined, 0 ) : 0;
        PyObject *key = wrapper ? sipConvertFromEnum( it.key(), sipType_OrvComposerObject_DataDefinedProperty ) : 0;
        if ( !key || PyDict_SetItem( dict, key, wrapper ) < 0 )
        {
            // Once a wrapper exists it owns the definition, and releasing the wrapper deletes it;
            // a delete here as well would free it twice.
            if ( !wrapper )
                delete it.value();
            ok = false;
        }
        // PyDict_SetItem() takes references of its own, so these two are given up on success too.
        Py_XDECREF( key );
        Py_XDECREF( wrapper );
    }
    return ok;
}
