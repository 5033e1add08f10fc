#ifndef ORVO_BINDING_RUNTIME_ORVVIRTUALERRORS_H
#define ORVO_BINDING_RUNTIME_ORVVIRTUALERRORS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Prints and clears the pending Python error through sys.excepthook (or the
// interpreter's own display when the hook is missing or fails).
// The failure is also noted for native callers (OrvOverrideFailures), with
// the exception's text (orvoExceptionText()).
void orvoReportPythonError();

// Raises the KeyboardInterrupt an override of this thread raised and that
// the script did not get yet (true, the error set), or does nothing (false).
// A loop's call whose loop was interrupted raises it so, where the main
// thread would otherwise raise it at its next instruction.
bool orvoRaiseKeptInterrupt();

// An exception's type name and message as Python's report ends with them
// ("ValueError: no data for Fiji"); called with the interpreter lock held,
// it leaves no error set.
QString orvoExceptionText(PyObject *type, PyObject *value);

#endif
