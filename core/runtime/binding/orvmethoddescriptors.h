#ifndef ORVO_BINDING_RUNTIME_ORVMETHODDESCRIPTORS_H
#define ORVO_BINDING_RUNTIME_ORVMETHODDESCRIPTORS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// The methods of module's classes (this module, or one that imports it)
// called on an instance the way Python calls its own built-in methods: the
// interpreter finds the method in the class and calls it with the instance
// first, where the runtime's descriptor makes a bound method object for each
// call and frees it after. Read through the class or the instance
// (OrvPoint.x, p.x), a method is the same object as before, and a profiler
// still sees each call. The virtual methods a Python class may reimplement
// keep the runtime's descriptors, which it looks for when it decides
// whether a method was reimplemented: virtuals is the module's table of them
// (one string a class, its C++ name and then its methods' names, separated
// by spaces; null last), which the build generates with the bindings as
// orvoVirtuals_<module name>. Every module calls this as it starts (one that
// imports this module through the symbol exported under this name); false
// with the Python error set when it fails.
#define ORVO_USE_METHOD_DESCRIPTORS "orvo._core.useMethodDescriptors"
bool orvoUseMethodDescriptors( const sipExportedModuleDef *module, const char *const *virtuals );

#endif
