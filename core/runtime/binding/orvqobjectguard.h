#ifndef ORVO_BINDING_RUNTIME_ORVQOBJECTGUARD_H
#define ORVO_BINDING_RUNTIME_ORVQOBJECTGUARD_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include <QObject>

// Detaches the wrapper of obj, whichever it is then, when obj is destroyed.
// Guarding an object twice is harmless.
void orvoGuardQObject( QObject *obj );
// Detaches the wrapper of the native object at cpp (wrapped as type or a
// subclass), if there is one, as the object is being destroyed: takes the
// interpreter lock itself and does nothing once the interpreter is gone.
void orvoDetachWrapper( void *cpp, const sipTypeDef *type );
// Guards every native instance of type (a QObject subclass with QObject as
// its first base) as soon as the runtime wraps it.
void orvoGuardWrappedInstances( const sipTypeDef *type );
// The same for a class whose destructor tells OrvObjectWatch (no QObject):
// each native instance of type (or a subclass) the runtime wraps, or Python
// makes, is watched while it has a wrapper, and its wrappers are detached
// when it is destroyed.
void orvoWatchWrappedInstances( const sipTypeDef *type );
// The same for the undo commands (type: QUndoCommand), which do not tell
// OrvObjectWatch themselves: the stacks OrvUndoCommandWatch watches report
// the commands handed out of them that they delete.
void orvoWatchUndoCommands( const sipTypeDef *type );

#endif
