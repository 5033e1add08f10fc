#ifndef ORVO_BINDING_EXPRESSIONS_ORVEXPRESSION_H
#define ORVO_BINDING_EXPRESSIONS_ORVEXPRESSION_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "expressions/orvexpression.h"

// Python objects of the functions registered from Python, by name: a
// registered function stays alive until it is unregistered.
PyObject *orvoRegisteredFunctions();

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
