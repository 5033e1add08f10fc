/*
 * Builds a Python list of layer wrappers and, on a failed conversion, returns null instead of a
 * partial list.
 */
#include "sipAPI_core.h"

PyObject *orvoLayerList( const QList<OrvMapLayer *> &layers, bool owned )
{
    PyObject *list = PyList_New( layers.size() );
    for ( int i = 0; list && i < layers.size(); ++i )
    {
        PyObject *w = owned ? orvoNewObject( layers.at( i ), sipType_OrvMapLayer )
                            : sipConvertFromType( layers.at( i ), sipType_OrvMapLayer, nullptr );
        if ( !w )
        {
            // The layers not wrapped yet would be lost.
            for ( int j = i + ( owned ? 1 : 0 ); owned && j < layers.size(); ++j )
                delete layers.at( j );
            // Releases the wrappers made so far; the null list also ends the loop.
            Py_CLEAR( list );
        }
        else
        {
            // Takes over the reference to w, so none is released here.
            PyList_SET_ITEM( list, i, w );
        }
    }
    return list;
}
