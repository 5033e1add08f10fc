#ifndef ORVO_BINDING_GPS_ORVGPSINFORMATION_H
#define ORVO_BINDING_GPS_ORVGPSINFORMATION_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// An int field of a GPS record takes whatever Python turns into an integer
// (not text) and keeps its low 32 bits, as a 32-bit C field does.
bool orvoGpsInteger(PyObject *obj, int *out);

bool orvoGpsBool(PyObject *obj, bool *out);

#endif
