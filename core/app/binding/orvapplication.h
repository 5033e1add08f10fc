#ifndef ORVO_BINDING_APP_ORVAPPLICATION_H
#define ORVO_BINDING_APP_ORVAPPLICATION_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

PyObject *orvoGetAppName(const char *value);
int orvoSetAppName(const char **target, int slot, PyObject *value);

#endif
