#ifndef ORVO_BINDING_RUNTIME_ORVSELFCHECK_H
#define ORVO_BINDING_RUNTIME_ORVSELFCHECK_H

// Included by the modules' API headers, after the runtime's.

#include <cstring>

// Whether self, the instance a method of td's class was bound to, is one
// of that class (or of a class derived from it): a method object of the
// class may be bound to anything (vars(OrvPoint)['x'].__get__(5)), and the
// method would take its memory for the class's. False with the TypeError
// Python's own descriptors raise; true for an unbound call (self null),
// whose instance the runtime checks among the arguments.
inline bool orvoSelfFits( PyObject *self, const sipTypeDef *td, const char *method )
{
  PyTypeObject *type = td ? sipTypeAsPyTypeObject( td ) : nullptr;
  if ( !self || !type || PyObject_TypeCheck( self, type ) )
    return true;
  const char *name = std::strrchr( type->tp_name, '.' );
  PyErr_Format( PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%s' object", method,
                name ? name + 1 : type->tp_name, Py_TYPE( self )->tp_name );
  return false;
}

#endif
