#ifndef ORVO_BINDING_RENDERING_ORVPAINTEFFECT_H
#define ORVO_BINDING_RENDERING_ORVPAINTEFFECT_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// An effect for a new native holder: false with ValueError set when its
// Python object does not own it (another stack, layer or renderer does).
bool orvoEffectIsFree(PyObject *wrapper);

#endif
