#ifndef ORVO_BINDING_EXPRESSIONS_ORVEXPRESSION_H
#define ORVO_BINDING_EXPRESSIONS_ORVEXPRESSION_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "expressions/orvexpression.h"

// Python objects of the functions registered from Python, by name: a
// registered function stays alive until it is unregistered.
PyObject *orvoRegisteredFunctions();

// Drops the Python objects of the functions no longer registered (of all
// with all) from orvoRegisteredFunctions(); each goes once no evaluation
// runs its function.
void orvoForgetRegisteredFunctions(bool all);

// Parses the result of a Python expression function (self, its method) as
// the virtual handler would ("H5" into a QVariant), except that an object
// of no type an expression can use (PyQt holds it as it is, alone or in a
// list or map), which would give no value and no report, is reported as
// any override's result of the wrong type is (cmake/sipannotations.py puts
// it in the handlers of the evaluations).
int orvoParseExpressionValue(sip_gilstate_t gil, sipVirtErrorHandlerFunc handler, sipSimpleWrapper *self, PyObject *method,
                             PyObject *result, QVariant *value);

// The result of \a evaluation of \a e, run without the interpreter lock when
// the expression may take long.
template<class Evaluation> QVariant *orvoEvaluate(const OrvExpression *e, Evaluation evaluation)
{
    PyThreadState *saved = e->mayTakeLong() ? PyEval_SaveThread() : nullptr;
    QVariant *result = new QVariant(evaluation());
    if (saved)
        PyEval_RestoreThread(saved);
    return result;
}

#endif
