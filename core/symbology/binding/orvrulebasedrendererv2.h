#ifndef ORVO_BINDING_SYMBOLOGY_ORVRULEBASEDRENDERERV2_H
#define ORVO_BINDING_SYMBOLOGY_ORVRULEBASEDRENDERERV2_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "symbology/renderers/orvrulebasedrendererv2.h"
// Keeps, under key on level, the Python objects of the records the jobs refer to.
void orvoKeepRecords(PyObject *level, const QList<OrvRuleBasedRendererV2::RenderJob *> &jobs, int key);

#endif
