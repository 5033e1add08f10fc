#ifndef ORVO_BINDING_RUNTIME_ORVTREECHILDREN_H
#define ORVO_BINDING_RUNTIME_ORVTREECHILDREN_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QList>
#include <QSet>
#include <QVector>

#include "runtime/binding/orvbinding.h"
#include "runtime/binding/orvvirtualerrors.h"

// The children that the Python createChildren() of self returned, for the
// native side: self wraps an item of a tree (T, of type td: its parent() is
// the item above it, its children() those it holds and deletes with
// itself), and the result is a list of items (None refused) that the mapped
// type vectorType converts. The items the item holds already stay as they
// are, the others pass to the native side. The whole result is refused with
// ValueError where an item belongs to another holder, is named twice, or is
// the item itself or one above it (a tree holding itself would be deleted
// without end); a refused or wrong result is reported as an override's
// error is and gives no children at all.
template<class T>
QVector<T *> orvoTreeChildrenFromPython(PyObject *method, sipSimpleWrapper *self, const char *vectorType, const sipTypeDef *td)
{
    QVector<T *> children;
    int err = 0;
    PyObject *selfObject = reinterpret_cast<PyObject *>(self);
    const T *item = reinterpret_cast<const T *>(sipConvertToType(selfObject, td, nullptr, SIP_NO_CONVERTORS, nullptr, &err));
    PyObject *res = item && !err ? sipCallMethod(&err, method, "") : nullptr;
    if (res)
    {
        const sipTypeDef *vtd = sipFindType(vectorType);
        if (!vtd || !sipCanConvertToType(res, vtd, SIP_NOT_NONE))
        {
            PyErr_Format(PyExc_TypeError, "createChildren() must return a list of %s, not %s", sipTypeName(td), Py_TYPE(res)->tp_name);
        }
        else
        {
            int state = 0;
            QVector<T *> *items = reinterpret_cast<QVector<T *> *>(sipConvertToType(res, vtd, nullptr, SIP_NOT_NONE, &state, &err));
            if (!err && items)
            {
                // Each item above item is passed once: parents set from
                // outside may run in a circle.
                QSet<const T *> above;
                for (const T *a = item; a && !above.contains(a); a = a->parent())
                    above.insert(a);
                // Sets, so that a long list costs what its children cost.
                const QVector<T *> heldList = item->children();
                const QSet<const T *> held(heldList.cbegin(), heldList.cend());
                QList<PyObject *> wrappers;
                QSet<PyObject *> offered;
                bool ok = true;
                for (int i = 0; ok && i < items->size(); ++i)
                {
                    T *child = items->at(i);
                    if (!child || held.contains(child))
                        continue;
                    PyObject *w = sipGetPyObject(child, td);
                    if (above.contains(child))
                    {
                        PyErr_SetString(PyExc_ValueError, "createChildren() returned the item itself or an item above it");
                        ok = false;
                    }
                    else if (!w || offered.contains(w) || orvoHeldElsewhere(w, selfObject))
                    {
                        PyErr_SetString(PyExc_ValueError, "createChildren() returned an item that another item holds, or one item twice");
                        ok = false;
                    }
                    else
                    {
                        wrappers << w;
                        offered.insert(w);
                    }
                }
                if (ok)
                {
                    children = *items;
                    for (PyObject *w : qAsConst(wrappers))
                        orvoGiveToHolder(w, nullptr);
                }
            }
            sipReleaseType(items, vtd, state);
        }
        Py_DECREF(res);
    }
    if (PyErr_Occurred())
    {
        orvoReportPythonError();
        children.clear();
    }
    return children;
}

#endif
