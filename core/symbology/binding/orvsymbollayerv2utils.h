#ifndef ORVO_BINDING_SYMBOLOGY_ORVSYMBOLLAYERV2UTILS_H
#define ORVO_BINDING_SYMBOLOGY_ORVSYMBOLLAYERV2UTILS_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

#include "symbology/symbols/orvsymbollayerv2utils.h"
// The symbol layers of a Python sequence, lent to a native call (their
// ownership does not change); false with TypeError set for other items.
bool orvoLentLayers(PyObject *seq, OrvSymbolLayerV2List &layers);
// The symbols of a dict of str to OrvSymbolV2, lent likewise.
bool orvoLentSymbols(PyObject *dict, QMap<QString, OrvSymbolV2 *> &symbols);

#endif
