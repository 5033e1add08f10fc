/*
 * Ties the existing Python wrappers of the jobs' records to level under key, so that they live at
 * least until level goes or the key is reused.
 */
#include "sipAPI_core.h"

void orvoKeepRecords(PyObject *level, const QList<OrvRuleBasedRendererV2::RenderJob *> &jobs, int key)
{
    PyObject *records = PyList_New(0);
    if (!records)
    {
        PyErr_Clear();
        return;
    }
    for (OrvRuleBasedRendererV2::RenderJob *job : jobs)
    {
        if (!job)
            continue;
        if (PyObject *r = sipGetPyObject(&job->ftr, sipType_OrvRuleBasedRendererV2_FeatureToRender))
            PyList_Append(records, r);
    }
    sipKeepReference(level, key, records);
    Py_DECREF(records);
}
