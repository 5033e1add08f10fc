#include "sipAPI_core.h"

#include "runtime/orvoverridefailures.h"
#include "runtime/orvscriptinterrupts.h"

#include <mutex>

namespace
{
  // One report at a time: a report's writes may let other threads run
  // (the interpreter lock is given up around each write), and reports from
  // several threads would mix line by line. Recursive, for an override that
  // fails while a report of the same thread runs.
  std::recursive_mutex &reportLock()
  {
    static std::recursive_mutex *lock = new std::recursive_mutex;
    return *lock;
  }

  // The KeyboardInterrupt an override raised, until the script gets it
  // (guarded by the interpreter lock): the first of a stop, with the
  // thread it was raised on.
  struct KeptInterrupt
  {
    PyObject *type = nullptr;
    PyObject *value = nullptr;
    PyObject *tb = nullptr;
    unsigned long thread = 0;
    bool scheduled = false;
  };

  KeptInterrupt &keptInterrupt()
  {
    static KeptInterrupt *kept = new KeptInterrupt;
    return *kept;
  }

  bool raiseKept()
  {
    KeptInterrupt &kept = keptInterrupt();
    if (!kept.type)
      return false;
    PyErr_Restore(kept.type, kept.value, kept.tb);
    kept = KeptInterrupt();
    return true;
  }

  // Run by the main thread between two instructions of the script, as a
  // signal handler would be, but whatever SIGINT's handler is.
  int raiseKeptInterrupt(void *)
  {
    keptInterrupt().scheduled = false;
    return raiseKept() ? -1 : 0;
  }

  void keepInterrupt(PyObject *type, PyObject *value, PyObject *tb)
  {
    KeptInterrupt &kept = keptInterrupt();
    if (kept.type)
    {
      // Another override of the same stop.
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(tb);
    }
    else
    {
      PyErr_NormalizeException(&type, &value, &tb);
      if (tb)
        PyException_SetTraceback(value, tb);
      kept.type = type;
      kept.value = value;
      kept.tb = tb;
      kept.thread = PyThread_get_thread_ident();
    }
    if (!kept.scheduled)
      kept.scheduled = Py_AddPendingCall(raiseKeptInterrupt, nullptr) == 0;
  }
}

bool orvoRaiseKeptInterrupt()
{
    const KeptInterrupt &kept = keptInterrupt();
    return kept.type && kept.thread == PyThread_get_thread_ident() && raiseKept();
}

QString orvoExceptionText(PyObject *type, PyObject *value)
{
    // "ValueError: no data", as the last line of Python's own report.
    QString text;
    if (PyObject *name = PyObject_GetAttrString(type, "__name__"))
    {
        if (const char *utf8 = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr)
            text = QString::fromUtf8(utf8);
        Py_DECREF(name);
    }
    PyErr_Clear();
    if (PyObject *str = value ? PyObject_Str(value) : nullptr)
    {
        const char *utf8 = PyUnicode_AsUTF8(str);
        if (utf8 && *utf8)
            text += QStringLiteral(": ") + QString::fromUtf8(utf8);
        Py_DECREF(str);
    }
    PyErr_Clear();
    return text.isEmpty() ? QStringLiteral("an exception") : text;
}

void orvoReportPythonError()
{
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (!type)
    {
        OrvOverrideFailures::note();
        return;
    }
    if (PyErr_GivenExceptionMatches(type, PyExc_KeyboardInterrupt))
    {
        // Native callers that must not go on with the default result look here.
        OrvOverrideFailures::note();
        // Ctrl-C in the override: not a failure to show, but the user's wish
        // to stop the script. The native loop that called the override stops
        // at its next step, and the exception is raised again in the script
        // once control returns to it: by the main thread at its next
        // instruction, or by the call that ran the loop on the thread of the
        // override (orvoRaiseKeptInterrupt()); meanwhile the caller gets its
        // default result. Not through SIGINT: a script may ignore it or
        // handle it its own way, and would lose the exception.
        OrvScriptInterrupts::note();
        keepInterrupt(type, value, tb);
        return;
    }
    // The thread that reports may need the interpreter lock to finish.
    std::unique_lock<std::recursive_mutex> whole(reportLock(), std::try_to_lock);
    if (!whole.owns_lock())
    {
        Py_BEGIN_ALLOW_THREADS
        whole.lock();
        Py_END_ALLOW_THREADS
    }
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb)
        PyException_SetTraceback(value, tb);
    // Native callers that must not go on with the default result look here;
    // one that answers with an error of its own takes the exception's text.
    OrvOverrideFailures::note(orvoExceptionText(type, value));

    bool shown = false;
    PyObject *hook = PySys_GetObject("excepthook");  // borrowed
    if (hook && hook != Py_None)
    {
        PyObject *res = PyObject_CallFunctionObjArgs(hook, type, value ? value : Py_None, tb ? tb : Py_None, NULL);
        if (res)
        {
            Py_DECREF(res);
            shown = true;
        }
        else
            PyErr_Clear();
    }
    if (!shown)
        PyErr_Display(type, value, tb);
    // Written out before the next report begins.
    PyObject *err = PySys_GetObject("stderr");  // borrowed
    if (err && err != Py_None)
    {
        PyObject *res = PyObject_CallMethod(err, "flush", NULL);
        if (res)
            Py_DECREF(res);
        else
            PyErr_Clear();
    }

    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
}
