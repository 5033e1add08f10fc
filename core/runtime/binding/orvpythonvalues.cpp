#include "sipAPI_core.h"

#include <datetime.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <limits>

#include "runtime/binding/orvheldobjects.h"
#include "runtime/orvvariantutils.h"

namespace
{
  bool dateTimeApi()
  {
    if ( !PyDateTimeAPI )
    {
      PyDateTime_IMPORT;
      if ( !PyDateTimeAPI )
      {
        PyErr_Clear();
        return false;
      }
    }
    return true;
  }

  // The offset from UTC of an aware datetime or time, in seconds; false for a naive one.
  bool offsetOf( PyObject *obj, int &seconds )
  {
    PyObject *offset = PyObject_CallMethod( obj, "utcoffset", nullptr );
    if ( !offset )
    {
      PyErr_Clear();
      return false;
    }
    const bool aware = offset != Py_None && PyDelta_Check( offset );
    if ( aware )
      seconds = PyDateTime_DELTA_GET_DAYS( offset ) * 86400 + PyDateTime_DELTA_GET_SECONDS( offset );
    Py_DECREF( offset );
    return aware;
  }

  // The kind of value a numpy value (a scalar, or an array of no
  // dimensions) holds, its dtype's kind ('b', 'i', 'u', 'f', 'c', 'M',
  // 'm', ...); 'A' for an array of one dimension or more (many values,
  // not one); 0 for an object of no dtype.
  char arrayKind( PyObject *obj )
  {
    PyObject *dtype = PyObject_GetAttrString( obj, "dtype" );
    if ( !dtype )
    {
      PyErr_Clear();
      return 0;
    }
    char kind = 0;
    if ( PyObject *k = PyObject_GetAttrString( dtype, "kind" ) )
    {
      if ( PyUnicode_Check( k ) && PyUnicode_GetLength( k ) == 1 )
        kind = static_cast<char>( PyUnicode_ReadChar( k, 0 ) );
      Py_DECREF( k );
    }
    Py_DECREF( dtype );
    PyErr_Clear();
    if ( !kind )
      return 0;
    if ( PyObject *ndim = PyObject_GetAttrString( obj, "ndim" ) )
    {
      const long n = PyLong_Check( ndim ) ? PyLong_AsLong( ndim ) : 0;
      Py_DECREF( ndim );
      if ( n != 0 )
        kind = 'A';
    }
    PyErr_Clear();
    return kind;
  }

  //! The Python integer \a number as a signed 64-bit value, else an unsigned one; false past 64 bits.
  bool integerOf( PyObject *number, QVariant &out )
  {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow( number, &overflow );
    bool done = false;
    if ( !overflow && !( v == -1 && PyErr_Occurred() ) )
    {
      out = QVariant( static_cast<qlonglong>( v ) );
      done = true;
    }
    else if ( overflow > 0 )
    {
      PyErr_Clear();
      const unsigned long long u = PyLong_AsUnsignedLongLong( number );
      if ( !( u == static_cast<unsigned long long>( -1 ) && PyErr_Occurred() ) )
      {
        out = QVariant( static_cast<qulonglong>( u ) );
        done = true;
      }
    }
    PyErr_Clear();
    return done;
  }

  //! Whether obj is a decimal.Decimal (the module is asked only once it is loaded).
  bool isDecimal( PyObject *obj )
  {
    static PyObject *type = nullptr;
    if ( !type )
    {
      PyObject *modules = PyImport_GetModuleDict();
      PyObject *module = modules ? PyDict_GetItemString( modules, "decimal" ) : nullptr;
      if ( !module )
        return false;
      type = PyObject_GetAttrString( module, "Decimal" );
      if ( !type )
      {
        PyErr_Clear();
        return false;
      }
    }
    const int is = PyObject_IsInstance( obj, type );
    if ( is < 0 )
      PyErr_Clear();
    return is == 1;
  }

  /**
   * A Decimal past 2**53 in magnitude, where doubles hold no fractions and
   * skip integers, as the whole number nearest to it (halves away from
   * zero), when 64 bits hold that; false for any other Decimal.
   */
  bool wholeOfDecimal( PyObject *obj, double nearest, QVariant &out )
  {
    if ( !std::isfinite( nearest ) || std::fabs( nearest ) < 9007199254740992.0 )
      return false;
    PyObject *whole = PyObject_CallMethod( obj, "to_integral_value", "s", "ROUND_HALF_UP" );
    PyObject *number = whole ? PyNumber_Long( whole ) : nullptr;
    Py_XDECREF( whole );
    const bool done = number && integerOf( number, out );
    Py_XDECREF( number );
    PyErr_Clear();
    return done;
  }

  // The core's value obj stands for, where PyQt keeps obj as a Python object; false for any other object.
  bool valueOf( PyObject *obj, QVariant &out )
  {
    if ( PyBool_Check( obj ) )
    {
      out = QVariant( obj == Py_True );
      return true;
    }
    if ( PyUnicode_Check( obj ) )
    {
      Py_ssize_t size = 0;
      const char *text = PyUnicode_AsUTF8AndSize( obj, &size );
      if ( !text )
      {
        PyErr_Clear();
        return false;
      }
      out = QVariant( QString::fromUtf8( text, static_cast<int>( size ) ) );
      return true;
    }
    if ( PyBytes_Check( obj ) )
    {
      out = QVariant( QByteArray( PyBytes_AS_STRING( obj ), static_cast<int>( PyBytes_GET_SIZE( obj ) ) ) );
      return true;
    }
    if ( PyMemoryView_Check( obj ) )
    {
      // A view of bytes is binary data (a copy of the bytes it shows).
      PyObject *bytes = PyBytes_FromObject( obj );
      if ( !bytes )
      {
        PyErr_Clear();
        return false;
      }
      out = QVariant( QByteArray( PyBytes_AS_STRING( bytes ), static_cast<int>( PyBytes_GET_SIZE( bytes ) ) ) );
      Py_DECREF( bytes );
      return true;
    }
    if ( PyByteArray_Check( obj ) )
    {
      out = QVariant( QByteArray( PyByteArray_AS_STRING( obj ), static_cast<int>( PyByteArray_GET_SIZE( obj ) ) ) );
      return true;
    }
    if ( dateTimeApi() )
    {
      if ( PyDateTime_Check( obj ) )
      {
        const QDate date( PyDateTime_GET_YEAR( obj ), PyDateTime_GET_MONTH( obj ), PyDateTime_GET_DAY( obj ) );
        const QTime time( PyDateTime_DATE_GET_HOUR( obj ), PyDateTime_DATE_GET_MINUTE( obj ), PyDateTime_DATE_GET_SECOND( obj ),
                          PyDateTime_DATE_GET_MICROSECOND( obj ) / 1000 );
        int offset = 0;
        out = offsetOf( obj, offset ) ? QVariant( QDateTime( date, time, Qt::OffsetFromUTC, offset ) ) : QVariant( QDateTime( date, time ) );
        return true;
      }
      if ( PyDate_Check( obj ) )
      {
        out = QVariant( QDate( PyDateTime_GET_YEAR( obj ), PyDateTime_GET_MONTH( obj ), PyDateTime_GET_DAY( obj ) ) );
        return true;
      }
      if ( PyTime_Check( obj ) )
      {
        out = QVariant( QTime( PyDateTime_TIME_GET_HOUR( obj ), PyDateTime_TIME_GET_MINUTE( obj ), PyDateTime_TIME_GET_SECOND( obj ),
                               PyDateTime_TIME_GET_MICROSECOND( obj ) / 1000 ) );
        return true;
      }
    }
    if ( PyFloat_Check( obj ) )
    {
      out = QVariant( PyFloat_AS_DOUBLE( obj ) );
      return true;
    }
    // numpy's values say by their dtype what they hold: a boolean is one
    // (not the integer its __index__ gives), a real number is taken by
    // __float__ (a float array's __index__ refuses), and complex numbers,
    // dates, durations, objects and arrays of many values stand for none.
    const char kind = PyLong_Check( obj ) ? 'i' : arrayKind( obj );
    if ( kind == 'b' )
    {
      const int truth = PyObject_IsTrue( obj );
      if ( truth < 0 )
      {
        PyErr_Clear();
        return false;
      }
      out = QVariant( truth == 1 );
      return true;
    }
    if ( kind && kind != 'i' && kind != 'u' && kind != 'f' )
      return false;
    if ( kind != 'f' && PyIndex_Check( obj ) )
    {
      PyObject *number = PyNumber_Index( obj );
      if ( !number )
      {
        PyErr_Clear();
        return false;
      }
      // An integer past 64 bits stays the Python object it is.
      const bool done = integerOf( number, out );
      Py_DECREF( number );
      return done;
    }
    PyNumberMethods *number = Py_TYPE( obj )->tp_as_number;
    if ( number && number->nb_float && !PyComplex_Check( obj ) )
    {
      const double v = PyFloat_AsDouble( obj );
      if ( v == -1.0 && PyErr_Occurred() )
      {
        PyErr_Clear();
        return false;
      }
      if ( !isDecimal( obj ) || !wholeOfDecimal( obj, v, out ) )
        out = QVariant( v );
      return true;
    }
    return false;
  }
}

namespace
{
  // repr() of the Python object a variant holds, for messages of the core; empty for other variants.
  QString heldObjectRepr( const QVariant &value )
  {
    if ( !orvoHoldsPythonObject( value ) || !Py_IsInitialized() || _Py_IsFinalizing() )
      return QString();
    PyGILState_STATE gil = PyGILState_Ensure();
    QString text;
    // PyQt's PyQt_PyObject: one member, the object it holds a reference to.
    PyObject *object = *static_cast<PyObject *const *>( value.constData() );
    if ( PyObject *repr = object ? PyObject_Repr( object ) : nullptr )
    {
      if ( const char *utf8 = PyUnicode_AsUTF8( repr ) )
        text = QString::fromUtf8( utf8 );
      Py_DECREF( repr );
    }
    PyErr_Clear();
    PyGILState_Release( gil );
    return text;
  }
}

void orvoHookValueRepr()
{
  orvSetForeignValueRepr( heldObjectRepr );
}

void orvoNormalizeVariant( QVariant &value )
{
  switch ( value.userType() )
  {
    case QMetaType::QVariantList:
    {
      QVariantList list = value.toList();
      bool changed = false;
      for ( QVariant &item : list )
      {
        const int type = item.userType();
        orvoNormalizeVariant( item );
        changed = changed || item.userType() != type;
      }
      if ( changed )
        value = list;
      return;
    }
    case QMetaType::QVariantMap:
    {
      QVariantMap map = value.toMap();
      bool changed = false;
      for ( auto it = map.begin(); it != map.end(); ++it )
      {
        const int type = it.value().userType();
        orvoNormalizeVariant( it.value() );
        changed = changed || it.value().userType() != type;
      }
      if ( changed )
        value = map;
      return;
    }
    default:
      break;
  }
  if ( !orvoHoldsPythonObject( value ) )
    return;
  // PyQt's PyQt_PyObject: one member, the object it holds a reference to.
  PyObject *object = *static_cast<PyObject *const *>( value.constData() );
  QVariant plain;
  if ( object && valueOf( object, plain ) )
    value = plain;
}

void orvoNormalizeArgument( const QVariant *value, int state )
{
  if ( value && ( state & SIP_TEMPORARY ) )
    orvoNormalizeVariant( *const_cast<QVariant *>( value ) );
}

bool orvoToVariant( PyObject *obj, QVariant &out, PyObject *transferObj, int flags )
{
  int state = 0, err = 0;
  QVariant *v = reinterpret_cast<QVariant *>( sipForceConvertToType( obj, sipType_QVariant, transferObj, flags, &state, &err ) );
  if ( err || !v )
  {
    if ( v )
      sipReleaseType( v, sipType_QVariant, state );
    return false;
  }
  out = *v;
  sipReleaseType( v, sipType_QVariant, state );
  orvoNormalizeVariant( out );
  return true;
}
