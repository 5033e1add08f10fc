#ifndef ORVO_BINDING_RUNTIME_ORVPYTHONVALUES_H
#define ORVO_BINDING_RUNTIME_ORVPYTHONVALUES_H

// The one conversion of a Python value into a field or expression value:
// what PyQt makes of it, except for the values PyQt keeps as Python
// objects that stand for a value of the core's: integers of every kind
// (through __index__: numpy's), real numbers (through __float__: numpy's,
// a numpy array of no dimensions, Decimal; a Decimal past 2**53, where
// doubles skip integers, the whole number nearest to it), numpy's
// booleans (a bool),
// str subclasses (their text), bytes, bytearray and memoryview (binary
// data), datetime.date, time and datetime (Date, Time and DateTime; an
// aware datetime keeps its offset from UTC). Other objects (complex
// numbers, numpy's dates, durations and arrays of many values, a Decimal
// NaN that signals) stay as PyQt keeps them, and a field takes none of
// them (OrvField::convertCompatible). Every path that takes a Python value
// for a field or an expression (attributes, provider and edit-buffer
// writes, scope variables, QVariant arguments, a Python function's result)
// goes through it.
//
// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QVariant>

// The value that a variant holding a Python object (PyQt's holder) stands
// for, in its place; lists and maps item by item. Other variants stay.
void orvoNormalizeVariant(QVariant &value);

// As above, for a variant a parsed argument gave: only one made for the
// call (state SIP_TEMPORARY), never a QVariant instance of the caller's.
void orvoNormalizeArgument(const QVariant *value, int state);

// obj as a variant (None an invalid one): PyQt's conversion, normalized;
// false with the Python error set when PyQt cannot convert it.
bool orvoToVariant(PyObject *obj, QVariant &out, PyObject *transferObj = nullptr, int flags = 0);

// Makes the core's messages name a value that holds a Python object by its repr().
void orvoHookValueRepr();

#endif
