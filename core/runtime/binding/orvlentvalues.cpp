#include "sipAPI_core.h"

#include <QHash>
#include <QSet>
#include <QVector>

namespace
{
  // The types of the values marked; changed and read with the interpreter lock held.
  QVector<const sipTypeDef *> sLentTypes;
  // The wrappers that marked their value, and how many mark each value;
  // changed with the interpreter lock held.
  QSet<sipSimpleWrapper *> sMarking;
  QHash<const void *, int> sMarks;

  // A marked value is going: its wrappers Python still keeps read as deleted.
  void detachLent(const void *cpp)
  {
    if (!Py_IsInitialized())
      return;
    if (_Py_IsFinalizing())
    {
      // The interpreter is going and its lock is not taken here; a wrapper
      // collected later finds the value unmarked and leaves it alone.
      sMarks.remove(cpp);
      return;
    }
    PyGILState_STATE gil = PyGILState_Ensure();
    sMarks.remove(cpp);
    for (const sipTypeDef *type : qAsConst(sLentTypes))
    {
      // Detaching takes a wrapper out of the map; the object is half
      // destroyed and is not dereferenced here.
      while (PyObject *w = sipGetPyObject(const_cast<void *>(cpp), type))
      {
        sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>(w);
        if (sipIsPyOwned(sw))
          break;
        sipInstanceDestroyedEx(&sw);
      }
    }
    PyGILState_Release(gil);
  }

  void *viewAccess(sipSimpleWrapper *sw, AccessFuncOp op)
  {
    switch (op)
    {
      case UnguardedPointer:
        return sw->data;
      case GuardedPointer:
      {
        PyObject *holder = sipGetUserObject(sw);
        if (holder && PyObject_TypeCheck(holder, sipSimpleWrapper_Type)
            && !sipGetAddress(reinterpret_cast<sipSimpleWrapper *>(holder)))
          return nullptr;
        return sw->data;
      }
      default:
        return nullptr;
    }
  }
}

void orvoAddLentType(const sipTypeDef *type)
{
  if (!sLentTypes.contains(type))
    sLentTypes << type;
  OrvObjectWatch::setValueHandler(detachLent);
}

void orvoMarkLent(void *address, const OrvWatchedValue *value, const sipTypeDef *type)
{
  PyObject *w = sipGetPyObject(address, type);
  if (w && !sipIsPyOwned(reinterpret_cast<sipSimpleWrapper *>(w)))
  {
    value->markWatched(address);
    sMarking.insert(reinterpret_cast<sipSimpleWrapper *>(w));
    ++sMarks[address];
  }
}

bool orvoForgetMarking(sipSimpleWrapper *sw)
{
  return sMarking.remove(sw);
}

void orvoUnmarkLent(void *address, const OrvWatchedValue *value)
{
  // A value no longer counted went already (and is not read); another
  // wrapper (of a base or derived class) may mark it still.
  auto it = sMarks.find(address);
  if (it == sMarks.end() || --it.value() > 0)
    return;
  sMarks.erase(it);
  value->markWatched(nullptr);
}

void orvoHolderView(PyObject *view, PyObject *holder)
{
  if (!view || !holder || !PyObject_TypeCheck(view, sipSimpleWrapper_Type))
    return;
  sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>(view);
  if (sipGetUserObject(sw) != holder)
  {
    PyObject *old = sipGetUserObject(sw);
    Py_INCREF(holder);
    sipSetUserObject(sw, holder);
    Py_XDECREF(old);
  }
  if (!sipIsPyOwned(sw) && (!sw->access_func || sw->access_func == viewAccess))
    sw->access_func = viewAccess;
}
