#include "sipAPI_core.h"

PyObject *orvoRegisteredFunctions()
{
    static PyObject *d = PyDict_New();
    return d;
}

void orvoForgetRegisteredFunctions(bool all)
{
    PyObject *d = orvoRegisteredFunctions();
    PyObject *keys = PyDict_Keys(d);
    const QList<OrvExpression::Function *> registered = OrvExpression::Functions();
    for (Py_ssize_t i = 0; keys && i < PyList_GET_SIZE(keys); ++i)
    {
        PyObject *key = PyList_GET_ITEM(keys, i);
        PyObject *f = PyDict_GetItem(d, key);
        int err = 0;
        OrvExpression::Function *fn = reinterpret_cast<OrvExpression::Function *>(
            sipForceConvertToType(f, sipType_OrvExpression_Function, NULL, SIP_NOT_NONE, NULL, &err));
        if (err)
            PyErr_Clear();
        if (!all && !err && fn && registered.contains(fn))
            continue;
        Py_INCREF(f);
        PyDict_DelItem(d, key);
        if (err || !fn)
        {
            Py_DECREF(f);
            continue;
        }
        // An evaluation may be running the function on another thread: its
        // Python object (which owns it) goes once the last one returns.
        OrvExpression::releaseWhenUnused(fn, [f] {
            if (!Py_IsInitialized() || _Py_IsFinalizing())
                return;
            PyGILState_STATE state = PyGILState_Ensure();
            Py_DECREF(f);
            PyGILState_Release(state);
        });
    }
    Py_XDECREF(keys);
}

namespace
{
  // Whether an expression can use the value: not a Python object kept as
  // it is (PyQt's holder of an object of no other type), nor a list or map
  // holding one.
  bool usableValue(const QVariant &value)
  {
    static const int pythonObject = QMetaType::type("PyQt_PyObject");
    if (pythonObject && value.userType() == pythonObject)
      return false;
    if (value.userType() == QMetaType::QVariantList)
    {
      for (const QVariant &v : value.toList())
        if (!usableValue(v))
          return false;
    }
    else if (value.userType() == QMetaType::QVariantMap)
    {
      const QVariantMap map = value.toMap();
      for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (!usableValue(it.value()))
          return false;
    }
    return true;
  }
}

int orvoParseExpressionValue(sip_gilstate_t gil, sipVirtErrorHandlerFunc handler, sipSimpleWrapper *self, PyObject *method,
                             PyObject *result, QVariant *value)
{
    if (result && result != Py_None)
    {
        int state = 0, err = 0;
        QVariant *v = reinterpret_cast<QVariant *>(sipForceConvertToType(result, sipType_QVariant, NULL, 0, &state, &err));
        if (!err && v)
            orvoNormalizeVariant(*v);
        const bool usable = !err && v && usableValue(*v);
        if (v)
            sipReleaseType(v, sipType_QVariant, state);
        PyErr_Clear();
        if (!usable)
        {
            // Reported as the runtime reports a result of the wrong type.
            PyObject *name = PyObject_GetAttrString(method, "__name__");
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "invalid result from %s.%U(), a value of type '%s' cannot be used by an expression",
                         Py_TYPE(reinterpret_cast<PyObject *>(self))->tp_name, name ? name : Py_None, Py_TYPE(result)->tp_name);
            Py_XDECREF(name);
            Py_DECREF(result);
            result = nullptr;
        }
    }
    return sipParseResultEx(gil, handler, self, method, result, "H5", sipType_QVariant, value);
}
