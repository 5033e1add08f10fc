#include "sipAPI_core.h"

#include <QMutex>
#include <QSet>
#include "runtime/orvobjectwatch.h"
#include "runtime/orvundocommandwatch.h"

namespace
{
  QMutex sGuardedMutex;
  QSet<QObject *> sGuarded;

  void forgetWrapper( QObject *obj )
  {
    {
      QMutexLocker locker( &sGuardedMutex );
      sGuarded.remove( obj );
    }
    orvoDetachWrapper( obj, sipType_QObject );
  }

  void guardWrapped( void *cpp )
  {
    orvoGuardQObject( reinterpret_cast<QObject *>( cpp ) );
  }

  // The watched types; changed and read with the interpreter lock held.
  QList<const sipTypeDef *> sWatchedTypes;

  void watchWrapped( void *cpp )
  {
    OrvObjectWatch::watch( cpp );
  }

  void forgetCollected( sipSimpleWrapper *sw )
  {
    if ( void *cpp = sipGetAddress( sw ) )
      OrvObjectWatch::forget( cpp );
  }

  // Finalisation of an instance made from Python. A class without virtuals
  // has no generated subclass to tell the wrapper of its deletion once a
  // native holder has taken it: the watch does.
  int watchCreated( PyObject *, void *cpp, PyObject *, PyObject ** )
  {
    OrvObjectWatch::watch( cpp );
    return 0;
  }

  // The undo commands' handlers: the class is another module's, whose
  // handlers are offered every wrapper the runtime makes or collects, so it
  // has one for each event.
  void undoCommandHandedOut( void *cpp )
  {
    OrvUndoCommandWatch::handedOut( reinterpret_cast<QUndoCommand *>( cpp ) );
    watchWrapped( cpp );
  }

  void undoCommandLetGo( sipSimpleWrapper *sw )
  {
    if ( void *cpp = sipGetAddress( sw ) )
    {
      OrvUndoCommandWatch::letGo( reinterpret_cast<QUndoCommand *>( cpp ) );
      OrvObjectWatch::forget( cpp );
    }
  }

  void detachWatched( const void *cpp )
  {
    if ( !Py_IsInitialized() || _Py_IsFinalizing() )
      return;
    PyGILState_STATE gil = PyGILState_Ensure();
    for ( const sipTypeDef *type : sWatchedTypes )
    {
      // One wrapper per type at most; detaching takes it out of the map.
      if ( PyObject *w = sipGetPyObject( const_cast<void *>( cpp ), type ) )
      {
        sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( w );
        sipInstanceDestroyedEx( &sw );
      }
    }
    PyGILState_Release( gil );
  }

  // Watches the instances of type (see orvoWatchWrappedInstances) through
  // the handlers given.
  void watchInstances( const sipTypeDef *type, sipWrappedInstanceEventHandler wrapped,
                       sipCollectingWrapperEventHandler collecting )
  {
    if ( sWatchedTypes.contains( type ) )
      return;
    sWatchedTypes << type;
    OrvObjectWatch::setHandler( detachWatched );
    orvoRegisterEventHandler( sipEventWrappedInstance, type, reinterpret_cast<void *>( wrapped ) );
    orvoRegisterEventHandler( sipEventCollectingWrapper, type, reinterpret_cast<void *>( collecting ) );
    // Instances made from Python are watched too, through the finalisation
    // of the module's own classes (and their subclasses), unless a class has
    // one of its own or is a QObject (whose finalisation takes keyword
    // arguments).
    sipClassTypeDef *ctd = reinterpret_cast<sipClassTypeDef *>( const_cast<sipTypeDef *>( type ) );
    if ( type->td_module == &sipModuleAPI__core && !ctd->ctd_final
         && !PyType_IsSubtype( sipTypeAsPyTypeObject( type ), sipTypeAsPyTypeObject( sipType_QObject ) ) )
      ctd->ctd_final = watchCreated;
  }
}

void orvoDetachWrapper( void *cpp, const sipTypeDef *type )
{
    if ( !cpp || !Py_IsInitialized() || _Py_IsFinalizing() )
        return;
    PyGILState_STATE gil = PyGILState_Ensure();
    // The object map is keyed by address; the object is half destroyed and
    // is not dereferenced here.
    if ( PyObject *w = sipGetPyObject( cpp, type ) )
    {
        sipSimpleWrapper *sw = reinterpret_cast<sipSimpleWrapper *>( w );
        sipInstanceDestroyedEx( &sw );
    }
    PyGILState_Release( gil );
}

void orvoGuardQObject( QObject *obj )
{
  if ( !obj )
    return;
  {
    QMutexLocker locker( &sGuardedMutex );
    if ( sGuarded.contains( obj ) )
      return;
    sGuarded.insert( obj );
  }
  QObject::connect( obj, &QObject::destroyed, [obj]() { forgetWrapper( obj ); } );
}

void orvoGuardWrappedInstances( const sipTypeDef *type )
{
  orvoRegisterEventHandler( sipEventWrappedInstance, type, reinterpret_cast<void *>( guardWrapped ) );
}

void orvoWatchWrappedInstances( const sipTypeDef *type )
{
  watchInstances( type, watchWrapped, forgetCollected );
}

void orvoWatchUndoCommands( const sipTypeDef *type )
{
  watchInstances( type, undoCommandHandedOut, undoCommandLetGo );
}
