#ifndef ORVO_BINDING_LAYERTREE_ORVMAPLAYERLEGEND_H
#define ORVO_BINDING_LAYERTREE_ORVMAPLAYERLEGEND_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QList>
class OrvLayerTreeLayer;
class OrvLayerTreeModelLegendNode;
// A new Python list of new legend nodes, which Python owns; null with an
// exception set (the nodes not wrapped deleted).
PyObject *orvoLegendNodeList( const QList<OrvLayerTreeModelLegendNode *> &nodes );
// The legend nodes of what a Python legend returned: a sequence of legend
// nodes (None items left out). The nodes pass to the native caller, which
// keeps their Python objects alive with them. Anything else sets sipIsErr
// with a TypeError and gives an empty list.
QList<OrvLayerTreeModelLegendNode *> orvoLegendNodesFromPython( PyObject *result, int &sipIsErr );

// The legend nodes that a Python override (method) of a maker of legend
// nodes returns for layer, taken as orvoLegendNodesFromPython() takes them.
QList<OrvLayerTreeModelLegendNode *> orvoLegendNodesFromOverride( PyObject *method, OrvLayerTreeLayer *layer, int &sipIsErr );

// Runs make (a native maker of legend nodes: a legend's, a diagram
// renderer's) with the interpreter lock released and gives Python the new
// nodes as orvoLegendNodeList() does; null with the Python error set.
template<typename F>
PyObject *orvoMadeLegendNodes( F make )
{
    QList<OrvLayerTreeModelLegendNode *> nodes;
    if ( !orvoCallReleased( [&] { nodes = make(); } ) )
        return nullptr;
    return orvoLegendNodeList( nodes );
}

#endif
