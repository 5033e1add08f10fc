#ifndef ORVO_BINDING_LAYERS_ORVMAPLAYER_H
#define ORVO_BINDING_LAYERS_ORVMAPLAYER_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

// For the sub-class convertor of the layer classes.
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerstylemanager.h"
#include "layers/orvpluginlayer.h"
#include "layers/orvproject.h"
#include "layers/orvrelationmanager.h"
#include "layers/orvvisibilitypresetcollection.h"

// A Python list of layers; with owned, each is Python's (deleted with its
// wrapper unless it is handed to an owner), else the native side's.
PyObject *orvoLayerList( const QList<OrvMapLayer *> &layers, bool owned );

#endif
