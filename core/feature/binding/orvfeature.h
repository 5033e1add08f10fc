#ifndef ORVO_BINDING_FEATURE_ORVFEATURE_H
#define ORVO_BINDING_FEATURE_ORVFEATURE_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// Converts a Python value for an attribute: None is a null integer value.
// Returns false with a Python error set when the value does not convert.
bool orvoAttributeValue( PyObject *obj, QVariant &out );
// The index of a feature's attribute of the given name, or -1 with
// KeyError (the name) set.
int orvoAttributeIndex( const OrvFeature &feature, const QString &name );
// Whether a feature has an attribute at the index; false with KeyError (the
// index) set.
bool orvoHasAttribute( const OrvFeature &feature, int index );

class OrvoRecycledWrappers;

// The wrappers of features that loops read into again (a feature
// iteration's), with the wrappers of their geometries.
OrvoRecycledWrappers &orvoRecycledFeatures();
// The feature's own geometry (None when it has none); its Python object
// keeps the feature alive.
PyObject *orvoOwnGeometry( OrvFeature *feature, PyObject *self );

#endif
