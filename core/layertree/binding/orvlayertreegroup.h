#ifndef ORVO_BINDING_LAYERTREE_ORVLAYERTREEGROUP_H
#define ORVO_BINDING_LAYERTREE_ORVLAYERTREEGROUP_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

class OrvLayerTreeGroup;
class OrvLayerTreeNode;
// Takes nodes (null ones skipped) into a group at index by the one
// hand-over rule (orvoHandOver()): a node that has a parent or another
// owner is copied for the group, one of Python's passes to the group's
// wrapper. Refuses them all with ValueError when one holds the group or is
// given twice: then nothing changes owner.
bool orvoGroupTakeNodes( PyObject *group, OrvLayerTreeGroup *cpp, int index, const QList<void *> &nodes, const QList<PyObject *> &wrappers );

#endif
