#ifndef ORVO_BINDING_RUNTIME_ORVWRAPPEREVENTS_H
#define ORVO_BINDING_RUNTIME_ORVWRAPPEREVENTS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Registers handler for event (sipEventWrappedInstance: an instance of type,
// or of a class derived from it, wrapped as it comes from native code;
// sipEventCollectingWrapper: such a wrapper being collected), as
// sipRegisterEventHandler does. The runtime offers every wrapping and every
// collection to each handler registered with it, whatever the class, and so
// makes them all slower; for a class of this module the handler is called
// from the class itself (its Python type's initialisation and its generated
// dealloc) and from those of its derived classes, which other classes never
// reach. A class of another module is registered with the runtime.
//
// What differs from the runtime's dispatch: a collecting handler is called
// as the wrapper is deallocated with its native instance still attached,
// after the wrapper has left the object map (the handlers here do not look
// it up); and a wrapper outside the object map (sip.cast()) has neither
// handler called, where the runtime calls both.
int orvoRegisterEventHandler( sipEventType event, const sipTypeDef *type, void *handler );

// Gives the classes of module (one that imports this module) the handlers
// registered here for the classes they derive from. Every such module calls
// it as it starts, through the symbol this module exports under this name.
#define ORVO_HOOK_MODULE_EVENTS "orvo._core.hookModuleEvents"
void orvoHookModuleEvents( const sipExportedModuleDef *module );

#endif
