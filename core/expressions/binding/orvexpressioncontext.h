#ifndef ORVO_BINDING_EXPRESSIONS_ORVEXPRESSIONCONTEXT_H
#define ORVO_BINDING_EXPRESSIONS_ORVEXPRESSIONCONTEXT_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

class OrvExpressionContextScope;
// Readies a scope that a context is given (orvoHandOver() decides which):
// its Python handle is told when the context deletes it, and then raises
// instead of reaching freed memory.
void orvoScopeHandedOver(OrvExpressionContextScope *scope);

#endif
