#include "sipAPI_core.h"

OrvoRecycledWrappers::OrvoRecycledWrappers( const sipTypeDef *type )
  : mType( type )
{
}

bool OrvoRecycledWrappers::reusable( PyObject *wrapper ) const
{
  if ( Py_REFCNT( wrapper ) != 1 || Py_TYPE( wrapper ) != sipTypeAsPyTypeObject( mType ) )
    return false;
  sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( wrapper );
  if ( !sipIsOwnedByPython( sw ) || !sipGetAddress( sw ) || sw->user )
    return false;
  if ( ( sw->dict && PyDict_GET_SIZE( sw->dict ) ) || ( sw->extra_refs && PyDict_GET_SIZE( sw->extra_refs ) ) )
    return false;
  const Py_ssize_t weaklist = Py_TYPE( wrapper )->tp_weaklistoffset;
  return weaklist <= 0 || !*reinterpret_cast<PyObject **>( reinterpret_cast<char *>( wrapper ) + weaklist );
}

PyObject *OrvoRecycledWrappers::take( void **cpp )
{
  for ( PyObject *&wrapper : mKept )
  {
    if ( wrapper && reusable( wrapper ) )
    {
      PyObject *taken = wrapper;
      wrapper = nullptr;
      *cpp = sipGetAddress( reinterpret_cast<sipSimpleWrapper *>( taken ) );
      return taken;
    }
  }
  return nullptr;
}

PyObject *OrvoRecycledWrappers::keep( PyObject *wrapper )
{
  int slot = -1;
  for ( int i = 0; i < Size && slot < 0; ++i )
  {
    if ( !mKept[i] )
      slot = i;
  }
  if ( slot < 0 )
  {
    slot = mNext;
    mNext = ( mNext + 1 ) % Size;
  }
  // The wrapper let go of may be freed, and its instance with it, after the
  // slot holds the new one.
  PyObject *old = mKept[slot];
  Py_INCREF( wrapper );
  mKept[slot] = wrapper;
  Py_XDECREF( old );
  return wrapper;
}
