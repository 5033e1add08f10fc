#ifndef ORVO_BINDING_COMPOSER_ORVCOMPOSERUTILS_H
#define ORVO_BINDING_COMPOSER_ORVCOMPOSERUTILS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "composer/orvcomposerobject.h"

#include <QMap>
#include <QString>

class OrvDataDefined;

// Dicts keyed by data-defined property members, read into the maps the
// core takes. A key that is not a member, or a value of the wrong type,
// raises TypeError; false then.
bool orvoDataDefinedNamesFromDict( PyObject *dict, QMap<OrvComposerObject::DataDefinedProperty, QString> &names );

// The caller's own definitions go in the map, without copies or a change of owner.
bool orvoDataDefinedFromDict( PyObject *dict, QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> &properties );

// Definitions the core added (those of properties not in given) go into the
// dict, owned by Python.
bool orvoDataDefinedMadeToDict( PyObject *dict, const QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> &given,
                                const QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> &properties );

// Runs call (a reader or writer of data-defined properties) on the maps read
// from the dicts of names (null: none) and of definitions, with the
// interpreter lock released; definitions it makes come back in the dict of
// definitions, those already there are filled in place. False with the
// Python error set.
template<typename F>
bool orvoWithDataDefined( PyObject *namesDict, PyObject *propertiesDict, F call )
{
    QMap<OrvComposerObject::DataDefinedProperty, QString> names;
    QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> properties;
    if ( ( namesDict && !orvoDataDefinedNamesFromDict( namesDict, names ) ) || !orvoDataDefinedFromDict( propertiesDict, properties ) )
        return false;
    const QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> given = properties;
    Py_BEGIN_ALLOW_THREADS
    call( names, properties );
    Py_END_ALLOW_THREADS
    return orvoDataDefinedMadeToDict( propertiesDict, given, properties );
}

#endif
