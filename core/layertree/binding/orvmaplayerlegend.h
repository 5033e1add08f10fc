#ifndef ORVO_BINDING_LAYERTREE_ORVMAPLAYERLEGEND_H
#define ORVO_BINDING_LAYERTREE_ORVMAPLAYERLEGEND_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QList>
class OrvLayerTreeModelLegendNode;
// A new Python list of new legend nodes, which Python owns; null with an
// exception set (the nodes not wrapped deleted).
PyObject *orvoLegendNodeList( const QList<OrvLayerTreeModelLegendNode *> &nodes );
// The legend nodes of what a Python legend returned: a sequence of legend
// nodes (None items left out). The nodes pass to the native caller, which
// keeps their Python objects alive with them. Anything else sets sipIsErr
// with a TypeError and gives an empty list.
QList<OrvLayerTreeModelLegendNode *> orvoLegendNodesFromPython( PyObject *result, int &sipIsErr );

#endif
