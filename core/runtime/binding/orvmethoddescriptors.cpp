#include "sipAPI_core.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <cstring>

namespace
{
  // The layout of the runtime's method descriptors (sip.methoddescriptor):
  // the object header, the generated definition of the method and the
  // name of the mixin it is reached through, if any.
  struct SipMethodDescr
  {
    PyObject_HEAD
    PyMethodDef *pmd;
    PyObject *mixin_name;
  };

  struct OrvMethodDescr
  {
    PyObject_HEAD
    PyMethodDef *pmd;
    vectorcallfunc vectorcall;
    // The runtime's descriptor this one replaced.
    PyObject *original;
  };

  PyTypeObject sDescrType = { PyVarObject_HEAD_INIT( nullptr, 0 ) };

  // Changed and read with the interpreter lock held.
  QList<const sipExportedModuleDef *> sDescrModules;
  // The runtime looks a virtual method up in the classes of a Python-made
  // instance and calls what it finds there unless it is its own kind of
  // descriptor: the methods a class's derived class (or that of a class
  // derived from it) looks up keep the runtime's descriptors, by class.
  QHash<PyTypeObject *, QSet<QByteArray>> sDescrVirtuals;

  // A method called or read as the runtime's descriptor does it: bound to
  // obj, or unbound (the generated code then takes the instance from the
  // arguments, or is a static method).
  PyObject *descrBoundMethod( PyMethodDef *pmd, PyObject *obj )
  {
    return PyCFunction_New( pmd, obj == Py_None ? nullptr : obj );
  }

  PyObject *descrGet( PyObject *self, PyObject *obj, PyObject * )
  {
    return descrBoundMethod( reinterpret_cast<OrvMethodDescr *>( self )->pmd, obj );
  }

  void descrDealloc( PyObject *self )
  {
    Py_XDECREF( reinterpret_cast<OrvMethodDescr *>( self )->original );
    Py_TYPE( self )->tp_free( self );
  }

  PyObject *descrRepr( PyObject *self )
  {
    return PyUnicode_FromFormat( "<built-in method %s>", reinterpret_cast<OrvMethodDescr *>( self )->pmd->ml_name );
  }

  PyObject *descrCallMethod( PyMethodDef *pmd, PyObject *self, PyObject *args, PyObject *kwargs )
  {
    if ( Py_EnterRecursiveCall( " while calling a Python object" ) )
      return nullptr;
    PyObject *result = ( pmd->ml_flags & METH_KEYWORDS )
                       ? reinterpret_cast<PyCFunctionWithKeywords>( reinterpret_cast<void ( * )()>( pmd->ml_meth ) )( self, args, kwargs )
                       : pmd->ml_meth( self, args );
    Py_LeaveRecursiveCall();
    return result;
  }

  // A profiler's event for a call of the method bound to self, as the
  // interpreter sends one for its own built-in methods: 0, or -1 when the
  // profiler raised.
  int descrProfileEvent( PyThreadState *state, int what, PyObject *method )
  {
    PyFrameObject *frame = PyEval_GetFrame();
    if ( state->tracing || !frame )
      return 0;
    PyThreadState_EnterTracing( state );
    const int rc = state->c_profilefunc( state->c_profileobj, frame, what, method );
    PyThreadState_LeaveTracing( state );
    return rc;
  }

  PyObject *descrCallProfiled( PyThreadState *state, PyMethodDef *pmd, PyObject *self, PyObject *args, PyObject *kwargs )
  {
    PyObject *method = descrBoundMethod( pmd, self );
    if ( !method )
      return nullptr;
    PyObject *result = nullptr;
    if ( descrProfileEvent( state, PyTrace_C_CALL, method ) == 0 )
    {
      result = descrCallMethod( pmd, self, args, kwargs );
      if ( state->c_profilefunc )
      {
        if ( result )
        {
          if ( descrProfileEvent( state, PyTrace_C_RETURN, method ) != 0 )
            Py_CLEAR( result );
        }
        else
        {
          // The call's error stands whatever the profiler does.
          PyObject *type, *value, *traceback;
          PyErr_Fetch( &type, &value, &traceback );
          if ( descrProfileEvent( state, PyTrace_C_EXCEPTION, method ) == 0 )
            PyErr_Restore( type, value, traceback );
          else
          {
            Py_XDECREF( type );
            Py_XDECREF( value );
            Py_XDECREF( traceback );
          }
        }
      }
    }
    Py_DECREF( method );
    return result;
  }

  // Called with the instance first, as the interpreter calls a method it
  // found in the instance's class.
  PyObject *descrVectorcall( PyObject *callable, PyObject *const *args, size_t nargsf, PyObject *kwnames )
  {
    PyMethodDef *pmd = reinterpret_cast<OrvMethodDescr *>( callable )->pmd;
    const Py_ssize_t count = PyVectorcall_NARGS( nargsf );
    if ( count < 1 )
    {
      PyErr_Format( PyExc_TypeError, "unbound method %s() needs an argument", pmd->ml_name );
      return nullptr;
    }
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE( kwnames ) : 0;
    if ( keywords && !( pmd->ml_flags & METH_KEYWORDS ) )
    {
      PyErr_Format( PyExc_TypeError, "%s() takes no keyword arguments", pmd->ml_name );
      return nullptr;
    }
    PyObject *tuple = PyTuple_New( count - 1 );
    if ( !tuple )
      return nullptr;
    for ( Py_ssize_t i = 1; i < count; ++i )
    {
      Py_INCREF( args[i] );
      PyTuple_SET_ITEM( tuple, i - 1, args[i] );
    }
    PyObject *kwargs = nullptr;
    if ( keywords )
    {
      kwargs = PyDict_New();
      for ( Py_ssize_t i = 0; kwargs && i < keywords; ++i )
      {
        if ( PyDict_SetItem( kwargs, PyTuple_GET_ITEM( kwnames, i ), args[count + i] ) < 0 )
          Py_CLEAR( kwargs );
      }
      if ( !kwargs )
      {
        Py_DECREF( tuple );
        return nullptr;
      }
    }
    PyThreadState *state = PyThreadState_Get();
    PyObject *result = state->c_profilefunc ? descrCallProfiled( state, pmd, args[0], tuple, kwargs )
                       : descrCallMethod( pmd, args[0], tuple, kwargs );
    Py_DECREF( tuple );
    Py_XDECREF( kwargs );
    return _Py_CheckFunctionResult( state, callable, result, nullptr );
  }

  bool descrReadyType()
  {
    if ( sDescrType.tp_flags & Py_TPFLAGS_READY )
      return true;
    sDescrType.tp_name = "orvo._core.methoddescriptor";
    sDescrType.tp_basicsize = sizeof( OrvMethodDescr );
    sDescrType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_HAVE_VECTORCALL;
    sDescrType.tp_vectorcall_offset = offsetof( OrvMethodDescr, vectorcall );
    sDescrType.tp_call = PyVectorcall_Call;
    sDescrType.tp_descr_get = descrGet;
    sDescrType.tp_repr = descrRepr;
    sDescrType.tp_dealloc = descrDealloc;
    return PyType_Ready( &sDescrType ) == 0;
  }

  bool isSipMethodDescr( PyObject *value )
  {
    return strcmp( Py_TYPE( value )->tp_name, "sip.methoddescriptor" ) == 0;
  }

  // The runtime's method descriptors in a class dictionary replaced by this
  // module's (those reached through a mixin stay); -1 with the Python error
  // set when one cannot be made.
  int descrReplace( PyTypeObject *type, PyObject *dict )
  {
    const QSet<QByteArray> virtuals = sDescrVirtuals.value( type );
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while ( PyDict_Next( dict, &pos, &key, &value ) )
    {
      if ( !isSipMethodDescr( value ) || !PyUnicode_Check( key ) || virtuals.contains( PyUnicode_AsUTF8( key ) ) )
        continue;
      const SipMethodDescr *sip = reinterpret_cast<SipMethodDescr *>( value );
      const int flags = sip->pmd->ml_flags;
      if ( sip->mixin_name || !( flags & METH_VARARGS ) || ( flags & ~( METH_VARARGS | METH_KEYWORDS ) ) )
        continue;
      OrvMethodDescr *descr = PyObject_New( OrvMethodDescr, &sDescrType );
      if ( !descr )
        return -1;
      descr->pmd = sip->pmd;
      descr->vectorcall = descrVectorcall;
      Py_INCREF( value );
      descr->original = value;
      // Replacing a value keeps the dictionary's keys, so the walk goes on.
      const int rc = PyDict_SetItem( dict, key, reinterpret_cast<PyObject *>( descr ) );
      Py_DECREF( descr );
      if ( rc < 0 )
        return -1;
    }
    return 0;
  }

  bool descrOwnClass( const sipTypeDef *td )
  {
    return td && ( sipTypeIsClass( td ) || sipTypeIsNamespace( td ) ) && sDescrModules.contains( td->td_module );
  }

  // Called by the runtime as it completes a class's dictionary, after the
  // wrapped attributes were added.
  int descrCompleteDictionary( const sipTypeDef *td, PyObject *dict )
  {
    return descrOwnClass( td ) ? descrReplace( td->td_py_type, dict ) : 0;
  }

  // Gives the runtime's descriptors back to name in type, if replaced.
  int descrRestore( PyTypeObject *type, const QByteArray &name )
  {
    PyObject *value = PyDict_GetItemString( type->tp_dict, name.constData() );
    if ( !value || Py_TYPE( value ) != &sDescrType )
      return 0;
    PyObject *original = reinterpret_cast<OrvMethodDescr *>( value )->original;
    Py_INCREF( original );
    const int rc = PyDict_SetItemString( type->tp_dict, name.constData(), original );
    Py_DECREF( original );
    PyType_Modified( type );
    return rc;
  }

  // Notes the virtual methods of module's classes (table: one string a
  // class, its C++ name and then its methods' names, separated by spaces)
  // in them and in the classes they derive from; -1 with the Python error
  // set when a replaced descriptor cannot be given back.
  int descrNoteVirtuals( const sipExportedModuleDef *module, const char *const *table )
  {
    QHash<QByteArray, QList<QByteArray>> byClass;
    for ( ; *table; ++table )
    {
      QList<QByteArray> words = QByteArray( *table ).split( ' ' );
      const QByteArray name = words.takeFirst();
      byClass.insert( name, words );
    }
    for ( int i = 0; i < module->em_nrtypes; ++i )
    {
      const sipTypeDef *td = module->em_types[i];
      if ( !descrOwnClass( td ) || !td->td_py_type )
        continue;
      const auto names = byClass.constFind( sipTypeName( td ) );
      if ( names == byClass.constEnd() )
        continue;
      PyObject *mro = td->td_py_type->tp_mro;
      for ( Py_ssize_t j = 0; mro && j < PyTuple_GET_SIZE( mro ); ++j )
      {
        PyTypeObject *base = reinterpret_cast<PyTypeObject *>( PyTuple_GET_ITEM( mro, j ) );
        if ( !PyObject_TypeCheck( reinterpret_cast<PyObject *>( base ), sipWrapperType_Type )
             || !descrOwnClass( reinterpret_cast<sipWrapperType *>( base )->wt_td ) )
          continue;
        QSet<QByteArray> &kept = sDescrVirtuals[base];
        for ( const QByteArray &name : *names )
        {
          if ( kept.contains( name ) )
            continue;
          kept.insert( name );
          if ( descrRestore( base, name ) < 0 )
            return -1;
        }
      }
    }
    return 0;
  }
}

bool orvoUseMethodDescriptors( const sipExportedModuleDef *module, const char *const *virtuals )
{
  if ( !descrReadyType() )
    return false;
  if ( sDescrModules.isEmpty() )
  {
    // Every class of every module: the getter picks those of the modules
    // listed.
    static sipTypeDef anyWrapper;
    anyWrapper.td_py_type = sipSimpleWrapper_Type;
    if ( sipRegisterAttributeGetter( &anyWrapper, descrCompleteDictionary ) < 0 )
    {
      PyErr_NoMemory();
      return false;
    }
  }
  if ( sDescrModules.contains( module ) )
    return true;
  sDescrModules << module;
  if ( descrNoteVirtuals( module, virtuals ) < 0 )
    return false;
  // Classes whose dictionaries are complete already.
  for ( int i = 0; i < module->em_nrtypes; ++i )
  {
    const sipTypeDef *td = module->em_types[i];
    if ( !descrOwnClass( td ) || !td->td_py_type )
      continue;
    PyTypeObject *type = td->td_py_type;
    if ( !reinterpret_cast<sipWrapperType *>( type )->wt_dict_complete )
      continue;
    if ( descrReplace( type, type->tp_dict ) < 0 )
      return false;
    PyType_Modified( type );
  }
  return true;
}
