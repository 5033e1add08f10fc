#include "sipAPI_core.h"

#include <QHash>
#include <QList>
#include <QVector>

namespace
{
  struct Registration
  {
    sipEventType event;
    const sipTypeDef *type;
    void *handler;
  };

  // The handlers of one class, in the order they were registered, and the
  // class's own initialisation and dealloc, which call them.
  struct ClassHandlers
  {
    QVector<sipWrappedInstanceEventHandler> wrapped;
    QVector<sipCollectingWrapperEventHandler> collecting;
    initproc init = nullptr;
    sipDeallocFunc dealloc = nullptr;
  };

  // Changed and read with the interpreter lock held.
  QList<Registration> sRegistrations;
  QList<const sipExportedModuleDef *> sModules { &sipModuleAPI__core };
  QHash<const sipTypeDef *, ClassHandlers> sClasses;

  // The class's handlers; its generated type's for a Python subclass.
  ClassHandlers handlersOf( PyObject *wrapper )
  {
    return sClasses.value( reinterpret_cast<sipWrapperType *>( Py_TYPE( wrapper ) )->wt_td );
  }

  int initWrapper( PyObject *self, PyObject *args, PyObject *kwds )
  {
    const ClassHandlers handlers = handlersOf( self );
    const int rc = ( handlers.init ? handlers.init : sipSimpleWrapper_Type->tp_init )( self, args, kwds );
    sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( self );
    // An instance made in Python carries the flag the runtime calls
    // "derived"; the runtime tells only wrappers that reach their instance
    // directly.
    if ( rc == 0 && !sipIsDerived( sw ) && !sipNotInMap( sw ) && !sw->access_func )
    {
      // Latest first, as the runtime calls them.
      for ( int i = handlers.wrapped.size() - 1; i >= 0; --i )
        handlers.wrapped[i]( sw->data );
    }
    return rc;
  }

  void deallocWrapper( sipSimpleWrapper *sw )
  {
    const ClassHandlers handlers = handlersOf( reinterpret_cast<PyObject *>( sw ) );
    for ( int i = handlers.collecting.size() - 1; i >= 0; --i )
      handlers.collecting[i]( sw );
    if ( handlers.dealloc )
      handlers.dealloc( sw );
  }

  void addHandler( const sipTypeDef *td, const Registration &r )
  {
    ClassHandlers &handlers = sClasses[td];
    if ( r.event == sipEventWrappedInstance )
    {
      PyTypeObject *type = sipTypeAsPyTypeObject( td );
      // A class made after a base was given its handlers inherits its
      // initialisation.
      if ( !handlers.init )
        handlers.init = type->tp_init == initWrapper ? sipSimpleWrapper_Type->tp_init : type->tp_init;
      type->tp_init = initWrapper;
      handlers.wrapped << reinterpret_cast<sipWrappedInstanceEventHandler>( r.handler );
    }
    else
    {
      sipClassTypeDef *ctd = reinterpret_cast<sipClassTypeDef *>( const_cast<sipTypeDef *>( td ) );
      if ( ctd->ctd_dealloc != deallocWrapper )
      {
        handlers.dealloc = ctd->ctd_dealloc;
        ctd->ctd_dealloc = deallocWrapper;
      }
      handlers.collecting << reinterpret_cast<sipCollectingWrapperEventHandler>( r.handler );
    }
  }

  void addToDerived( const sipExportedModuleDef *module, const Registration &r )
  {
    PyTypeObject *base = sipTypeAsPyTypeObject( r.type );
    for ( int i = 0; i < module->em_nrtypes; ++i )
    {
      const sipTypeDef *td = module->em_types[i];
      if ( !td || td->td_module != module || !sipTypeIsClass( td ) )
        continue;
      PyTypeObject *type = sipTypeAsPyTypeObject( td );
      if ( type && PyType_IsSubtype( type, base ) )
        addHandler( td, r );
    }
  }
}

int orvoRegisterEventHandler( sipEventType event, const sipTypeDef *type, void *handler )
{
  if ( !sModules.contains( type->td_module ) )
    return sipRegisterEventHandler( event, type, handler );
  const Registration r { event, type, handler };
  sRegistrations << r;
  for ( const sipExportedModuleDef *module : std::as_const( sModules ) )
    addToDerived( module, r );
  return 0;
}

void orvoHookModuleEvents( const sipExportedModuleDef *module )
{
  if ( sModules.contains( module ) )
    return;
  sModules << module;
  for ( const Registration &r : std::as_const( sRegistrations ) )
    addToDerived( module, r );
}
