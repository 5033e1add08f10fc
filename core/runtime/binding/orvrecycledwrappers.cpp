#include "sipAPI_core.h"

namespace
{
  // Whether wrapper carries nothing a new one would not: references set on
  // it, attributes, weak references.
  bool recycledBare( PyObject *wrapper )
  {
    sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( wrapper );
    if ( ( sw->dict && PyDict_GET_SIZE( sw->dict ) ) || ( sw->extra_refs && PyDict_GET_SIZE( sw->extra_refs ) ) )
      return false;
    const Py_ssize_t weaklist = Py_TYPE( wrapper )->tp_weaklistoffset;
    return weaklist <= 0 || !*reinterpret_cast<PyObject **>( reinterpret_cast<char *>( wrapper ) + weaklist );
  }
}

OrvoRecycledWrappers::OrvoRecycledWrappers( const sipTypeDef *type )
  : mType( type )
{
}

int OrvoRecycledWrappers::slotOf( PyObject *wrapper ) const
{
  for ( int i = 0; i < Size; ++i )
  {
    if ( mKept[i] == wrapper )
      return i;
  }
  return -1;
}

bool OrvoRecycledWrappers::reusable( int slot ) const
{
  PyObject *wrapper = mKept[slot];
  if ( !wrapper || Py_TYPE( wrapper ) != sipTypeAsPyTypeObject( mType ) )
    return false;
  sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( wrapper );
  if ( !sipIsOwnedByPython( sw ) || !sipGetAddress( sw ) || sipGetUserObject( sw ) || !recycledBare( wrapper ) )
    return false;
  PyObject *part = mParts[slot];
  if ( !part )
    return Py_REFCNT( wrapper ) == 1;
  // The part keeps the wrapper alive, and only this keeps the part.
  return Py_REFCNT( wrapper ) == 2 && Py_REFCNT( part ) == 1
         && sipGetUserObject( reinterpret_cast<sipSimpleWrapper *>( part ) ) == wrapper && recycledBare( part );
}

PyObject *OrvoRecycledWrappers::take( void **cpp )
{
  for ( int i = 0; i < Size; ++i )
  {
    if ( reusable( i ) )
    {
      // Lent, it stays here (with its part): the caller's reference keeps
      // another take() from lending it again meanwhile.
      Py_INCREF( mKept[i] );
      *cpp = sipGetAddress( reinterpret_cast<sipSimpleWrapper *>( mKept[i] ) );
      return mKept[i];
    }
  }
  return nullptr;
}

PyObject *OrvoRecycledWrappers::keep( PyObject *wrapper )
{
  if ( slotOf( wrapper ) >= 0 )
    return wrapper;
  int slot = slotOf( nullptr );
  if ( slot < 0 )
  {
    slot = mNext;
    mNext = ( mNext + 1 ) % Size;
  }
  // What the slot let go of may be freed (and its instance with it) after
  // the slot holds the new wrapper.
  PyObject *old = mKept[slot];
  PyObject *oldPart = mParts[slot];
  Py_INCREF( wrapper );
  mKept[slot] = wrapper;
  mParts[slot] = nullptr;
  Py_XDECREF( oldPart );
  Py_XDECREF( old );
  return wrapper;
}

void OrvoRecycledWrappers::attach( PyObject *wrapper, PyObject *part )
{
  const int slot = slotOf( wrapper );
  if ( slot < 0 || mParts[slot] )
    return;
  Py_INCREF( part );
  mParts[slot] = part;
}

PyObject *OrvoRecycledWrappers::part( PyObject *wrapper ) const
{
  const int slot = wrapper ? slotOf( wrapper ) : -1;
  return slot < 0 ? nullptr : mParts[slot];
}
