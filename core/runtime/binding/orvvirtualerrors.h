#ifndef ORVO_BINDING_RUNTIME_ORVVIRTUALERRORS_H
#define ORVO_BINDING_RUNTIME_ORVVIRTUALERRORS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Prints and clears the pending Python error through sys.excepthook (or the
// interpreter's own display when the hook is missing or fails).
void orvoReportPythonError();

#endif
