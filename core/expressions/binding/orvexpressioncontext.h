#ifndef ORVO_BINDING_EXPRESSIONS_ORVEXPRESSIONCONTEXT_H
#define ORVO_BINDING_EXPRESSIONS_ORVEXPRESSIONCONTEXT_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

class OrvExpressionContextScope;
// Readies a scope handed from Python to a context: its Python handle is told
// when the context deletes it, and then raises instead of reaching freed
// memory. A scope that already belongs to a context is refused (ValueError,
// false): two holders would delete it twice.
bool orvoScopeHandedOver(PyObject *wrapper, OrvExpressionContextScope *scope);

#endif
