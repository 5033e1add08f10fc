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

  // The layout of its variable descriptors (sip.variabledescriptor).
  struct SipVariableDescr
  {
    PyObject_HEAD
    sipVariableDef *vd;
  };

  struct OrvMethodDescr
  {
    PyObject_HEAD
    PyMethodDef *pmd;
    vectorcallfunc vectorcall;
    // The runtime's descriptor this one replaced.
    PyObject *original;
    // The class whose dictionary holds it (its reference is the class's own).
    PyTypeObject *owner;
  };

  PyTypeObject sDescrType = { PyVarObject_HEAD_INIT( nullptr, 0 ) };

  // A variable (a wrapped class's attribute) read and written through the
  // runtime's descriptor, once the object is known to be of the class: the
  // runtime's takes any object's memory for an instance.
  struct OrvCheckedVariableDescr
  {
    PyObject_HEAD
    PyObject *original;
    PyTypeObject *owner;
    PyObject *name;
  };

  PyTypeObject sVariableType = { PyVarObject_HEAD_INIT( nullptr, 0 ) };

  // Whether obj may be read through a descriptor of owner's: an instance of
  // it, or none (the class itself); else false with Python's TypeError.
  bool descrApplies( const char *name, PyTypeObject *owner, PyObject *obj )
  {
    if ( !obj || obj == Py_None || !owner || PyObject_TypeCheck( obj, owner ) )
      return true;
    const char *type = std::strrchr( owner->tp_name, '.' );
    PyErr_Format( PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a '%s' object", name,
                  type ? type + 1 : owner->tp_name, Py_TYPE( obj )->tp_name );
    return false;
  }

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
    OrvMethodDescr *descr = reinterpret_cast<OrvMethodDescr *>( self );
    if ( !descrApplies( descr->pmd->ml_name, descr->owner, obj ) )
      return nullptr;
    return descrBoundMethod( descr->pmd, obj );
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
    if ( !descrApplies( pmd->ml_name, reinterpret_cast<OrvMethodDescr *>( callable )->owner, args[0] ) || args[0] == Py_None )
    {
      if ( args[0] == Py_None )
        PyErr_Format( PyExc_TypeError, "descriptor '%s' for '%s' objects doesn't apply to a 'NoneType' object", pmd->ml_name,
                      reinterpret_cast<OrvMethodDescr *>( callable )->owner->tp_name );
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

  PyObject *descrDoc( PyObject *self, void * )
  {
    const char *doc = reinterpret_cast<OrvMethodDescr *>( self )->pmd->ml_doc;
    if ( !doc )
      Py_RETURN_NONE;
    return PyUnicode_FromString( doc );
  }

  PyGetSetDef sDescrGetSet[] = {
    { const_cast<char *>( "__doc__" ), descrDoc, nullptr, nullptr, nullptr },
    { nullptr, nullptr, nullptr, nullptr, nullptr },
  };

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
    sDescrType.tp_getset = sDescrGetSet;
    return PyType_Ready( &sDescrType ) == 0;
  }

  bool isSipMethodDescr( PyObject *value )
  {
    return strcmp( Py_TYPE( value )->tp_name, "sip.methoddescriptor" ) == 0;
  }

  bool isSipVariableDescr( PyObject *value )
  {
    return strcmp( Py_TYPE( value )->tp_name, "sip.variabledescriptor" ) == 0;
  }

  // Whether a generated method is an instance's (its signature names self),
  // not a static method, which takes no instance.
  bool takesSelf( const PyMethodDef *pmd )
  {
    if ( !pmd->ml_doc )
      return true;
    const size_t length = std::strlen( pmd->ml_name );
    return std::strncmp( pmd->ml_doc, pmd->ml_name, length ) == 0 && std::strncmp( pmd->ml_doc + length, "(self", 5 ) == 0;
  }

  PyObject *variableGet( PyObject *self, PyObject *obj, PyObject *type )
  {
    OrvCheckedVariableDescr *descr = reinterpret_cast<OrvCheckedVariableDescr *>( self );
    if ( !descrApplies( PyUnicode_AsUTF8( descr->name ), descr->owner, obj ) )
      return nullptr;
    PyObject *value = Py_TYPE( descr->original )->tp_descr_get( descr->original, obj, type );
    // Read through the class: this descriptor, not the one it stands for.
    if ( value == descr->original )
    {
      Py_DECREF( value );
      Py_INCREF( self );
      return self;
    }
    return value;
  }

  int variableSet( PyObject *self, PyObject *obj, PyObject *value )
  {
    OrvCheckedVariableDescr *descr = reinterpret_cast<OrvCheckedVariableDescr *>( self );
    if ( !obj || obj == Py_None )
    {
      PyErr_Format( PyExc_TypeError, "descriptor '%U' needs an instance of '%s'", descr->name, descr->owner->tp_name );
      return -1;
    }
    if ( !descrApplies( PyUnicode_AsUTF8( descr->name ), descr->owner, obj ) )
      return -1;
    return Py_TYPE( descr->original )->tp_descr_set( descr->original, obj, value );
  }

  void variableDealloc( PyObject *self )
  {
    OrvCheckedVariableDescr *descr = reinterpret_cast<OrvCheckedVariableDescr *>( self );
    Py_XDECREF( descr->original );
    Py_XDECREF( descr->name );
    Py_TYPE( self )->tp_free( self );
  }

  PyObject *variableDoc( PyObject *self, void * )
  {
    return PyObject_GetAttrString( reinterpret_cast<OrvCheckedVariableDescr *>( self )->original, "__doc__" );
  }

  PyObject *variableRepr( PyObject *self )
  {
    OrvCheckedVariableDescr *descr = reinterpret_cast<OrvCheckedVariableDescr *>( self );
    return PyUnicode_FromFormat( "<attribute '%U' of '%s' objects>", descr->name, descr->owner->tp_name );
  }

  PyGetSetDef sVariableGetSet[] = {
    { const_cast<char *>( "__doc__" ), variableDoc, nullptr, nullptr, nullptr },
    { nullptr, nullptr, nullptr, nullptr, nullptr },
  };

  bool variableReadyType()
  {
    if ( sVariableType.tp_flags & Py_TPFLAGS_READY )
      return true;
    sVariableType.tp_name = "orvo._core.variabledescriptor";
    sVariableType.tp_basicsize = sizeof( OrvCheckedVariableDescr );
    sVariableType.tp_flags = Py_TPFLAGS_DEFAULT;
    sVariableType.tp_descr_get = variableGet;
    sVariableType.tp_descr_set = variableSet;
    sVariableType.tp_dealloc = variableDealloc;
    sVariableType.tp_repr = variableRepr;
    sVariableType.tp_getset = sVariableGetSet;
    return PyType_Ready( &sVariableType ) == 0;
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
      if ( !PyUnicode_Check( key ) )
        continue;
      // An instance's variable; a class variable takes no instance.
      if ( isSipVariableDescr( value ) && reinterpret_cast<SipVariableDescr *>( value )->vd->vd_type == InstanceVariable
           && Py_TYPE( value )->tp_descr_get && Py_TYPE( value )->tp_descr_set )
      {
        OrvCheckedVariableDescr *variable = PyObject_New( OrvCheckedVariableDescr, &sVariableType );
        if ( !variable )
          return -1;
        Py_INCREF( value );
        variable->original = value;
        variable->owner = type;
        Py_INCREF( key );
        variable->name = key;
        const int rc = PyDict_SetItem( dict, key, reinterpret_cast<PyObject *>( variable ) );
        Py_DECREF( variable );
        if ( rc < 0 )
          return -1;
        continue;
      }
      if ( !isSipMethodDescr( value ) || virtuals.contains( PyUnicode_AsUTF8( key ) ) )
        continue;
      const SipMethodDescr *sip = reinterpret_cast<SipMethodDescr *>( value );
      const int flags = sip->pmd->ml_flags;
      // Static methods keep the runtime's descriptor: they take no instance first.
      if ( sip->mixin_name || !( flags & METH_VARARGS ) || ( flags & ~( METH_VARARGS | METH_KEYWORDS ) ) || !takesSelf( sip->pmd ) )
        continue;
      OrvMethodDescr *descr = PyObject_New( OrvMethodDescr, &sDescrType );
      if ( !descr )
        return -1;
      descr->pmd = sip->pmd;
      descr->vectorcall = descrVectorcall;
      descr->owner = type;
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
  if ( !descrReadyType() || !variableReadyType() )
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
