#include "sipAPI_core.h"

#include <QMutex>
#include <QSet>
#include "runtime/orvobjectwatch.h"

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
  sipRegisterEventHandler( sipEventWrappedInstance, type, reinterpret_cast<void *>( guardWrapped ) );
}

void orvoWatchWrappedInstances( const sipTypeDef *type )
{
  if ( sWatchedTypes.contains( type ) )
    return;
  sWatchedTypes << type;
  OrvObjectWatch::setHandler( detachWatched );
  sipRegisterEventHandler( sipEventWrappedInstance, type, reinterpret_cast<void *>( watchWrapped ) );
  sipRegisterEventHandler( sipEventCollectingWrapper, type, reinterpret_cast<void *>( forgetCollected ) );
}
