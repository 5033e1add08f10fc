/*
 * Converts between Python sequences of numbers and vectors of doubles for the binding; callers
 * must hold the interpreter lock.
 */
#include "sipAPI_core.h"

bool orvoDoublesFromSequence( PyObject *sequence, QVector<double> &values, const char *name )
{
  PyObject *fast = PySequence_Fast( sequence, "" );
  if ( !fast )
  {
    PyErr_Format( PyExc_TypeError, "%s must be a sequence of numbers, not %s", name, Py_TYPE( sequence )->tp_name );
    return false;
  }
  const Py_ssize_t n = PySequence_Fast_GET_SIZE( fast );
  PyObject **items = PySequence_Fast_ITEMS( fast );
  values.resize( static_cast<int>( n ) );
  for ( Py_ssize_t i = 0; i < n; ++i )
  {
    const double v = PyFloat_AsDouble( items[i] );
    // -1.0 is also a valid number, so only a pending error tells a failure. The vector is already
    // resized and partly filled by then.
    if ( v == -1.0 && PyErr_Occurred() )
    {
      PyErr_Format( PyExc_TypeError, "%s[%zd] is not a number", name, i );
      Py_DECREF( fast );
      return false;
    }
    values[static_cast<int>( i )] = v;
  }
  Py_DECREF( fast );
  return true;
}

PyObject *orvoListFromDoubles( const QVector<double> &values )
{
  PyObject *list = PyList_New( values.size() );
  if ( !list )
    return nullptr;
  for ( int i = 0; i < values.size(); ++i )
  {
    PyObject *v = PyFloat_FromDouble( values.at( i ) );
    if ( !v )
    {
      Py_DECREF( list );
      return nullptr;
    }
    // The list takes over the reference to v, so releasing the list on a later failure frees it
    // too.
    PyList_SET_ITEM( list, i, v );
  }
  return list;
}
