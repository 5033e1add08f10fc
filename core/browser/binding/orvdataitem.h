#ifndef ORVO_BINDING_BROWSER_ORVDATAITEM_H
#define ORVO_BINDING_BROWSER_ORVDATAITEM_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QVector>
class OrvDataItem;

// The children a Python createChildren() returned (a list of items, None
// refused): each passes to the native side. A wrong result is reported and
// gives no children at all.
QVector<OrvDataItem *> orvoChildrenFromPython(PyObject *method);

#endif
