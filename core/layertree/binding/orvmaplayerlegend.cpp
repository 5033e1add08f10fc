/*
 * Passes legend nodes between C++ lists and Python sequences together with their ownership.
 * Outgoing nodes are wrapped one by one into a new list; incoming ones are all checked first and
 * then handed to the native side. orvoLegendNodesFromOverride() calls the Python method and leaves
 * its result to orvoLegendNodesFromPython(). The functions use the Python API directly, so the
 * caller must hold the interpreter lock.
 */
#include "sipAPI_core.h"

#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreemodellegendnode.h"

PyObject *orvoLegendNodeList( const QList<OrvLayerTreeModelLegendNode *> &nodes )
{
    PyObject *list = PyList_New( nodes.count() );
    for ( int i = 0; list && i < nodes.count(); ++i )
    {
        PyObject *item = orvoNewObject( nodes.at( i ), sipType_OrvLayerTreeModelLegendNode );
        if ( !item )
        {
            // Releasing the list releases the wrappers already stored in it, so only the nodes
            // from i on are deleted here. With four nodes and a failure at index 2, the list lets
            // go of 0 and 1 and the loop deletes 2 and 3.
            Py_DECREF( list );
            list = nullptr;
            for ( int j = i; j < nodes.count(); ++j )
                delete nodes.at( j );
            break;
        }
        // PyList_SET_ITEM takes over the reference to item, so it is not released here.
        PyList_SET_ITEM( list, i, item );
    }
    return list;
}

QList<OrvLayerTreeModelLegendNode *> orvoLegendNodesFromPython( PyObject *result, int &sipIsErr )
{
    QList<OrvLayerTreeModelLegendNode *> nodes;
    // str and bytes are sequences too; without their own tests an empty string would pass as an
    // empty list.
    if ( result == Py_None || !PySequence_Check( result ) || PyUnicode_Check( result ) || PyBytes_Check( result ) )
    {
        PyErr_Format( PyExc_TypeError, "createLayerTreeModelLegendNodes() must return a sequence of legend nodes, not %s", Py_TYPE( result )->tp_name );
        sipIsErr = 1;
        return nodes;
    }
    PyObject *seq = PySequence_Fast( result, "createLayerTreeModelLegendNodes() must return a sequence of legend nodes" );
    if ( !seq )
    {
        sipIsErr = 1;
        return nodes;
    }
    const Py_ssize_t n = PySequence_Fast_GET_SIZE( seq );
    // Every item is checked before any changes hands.
    for ( Py_ssize_t i = 0; i < n; ++i )
    {
        PyObject *item = PySequence_Fast_GET_ITEM( seq, i );
        if ( item != Py_None && !sipCanConvertToType( item, sipType_OrvLayerTreeModelLegendNode, SIP_NOT_NONE | SIP_NO_CONVERTORS ) )
        {
            PyErr_Format( PyExc_TypeError, "createLayerTreeModelLegendNodes() returned a %s, not a legend node", Py_TYPE( item )->tp_name );
            sipIsErr = 1;
            Py_DECREF( seq );
            return nodes;
        }
    }
    for ( Py_ssize_t i = 0; i < n; ++i )
    {
        PyObject *item = PySequence_Fast_GET_ITEM( seq, i );
        if ( item == Py_None )
            continue;
        int err = 0;
        void *cpp = sipConvertToType( item, sipType_OrvLayerTreeModelLegendNode, SIP_NULLPTR, SIP_NOT_NONE | SIP_NO_CONVERTORS, SIP_NULLPTR, &err );
        OrvLayerTreeModelLegendNode *node = reinterpret_cast<OrvLayerTreeModelLegendNode *>( cpp );
        // A repeated node is taken once, so [a, b, a] gives a and b and the caller does not own a
        // twice.
        if ( err || !node || nodes.contains( node ) )
            continue;
        // This has to come before seq is released, which may drop the last other reference to the
        // item.
        sipTransferTo( item, Py_None );
        nodes.append( node );
    }
    Py_DECREF( seq );
    return nodes;
}

QList<OrvLayerTreeModelLegendNode *> orvoLegendNodesFromOverride( PyObject *method, OrvLayerTreeLayer *layer, int &sipIsErr )
{
    QList<OrvLayerTreeModelLegendNode *> nodes;
    PyObject *result = sipCallMethod( &sipIsErr, method, "D", layer, sipType_OrvLayerTreeLayer, SIP_NULLPTR );
    if ( result )
    {
        nodes = orvoLegendNodesFromPython( result, sipIsErr );
        // The nodes have been taken over by now, so the result can go.
        Py_DECREF( result );
    }
    return nodes;
}
