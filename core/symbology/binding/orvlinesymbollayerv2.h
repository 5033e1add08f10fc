#ifndef ORVO_BINDING_SYMBOLOGY_ORVLINESYMBOLLAYERV2_H
#define ORVO_BINDING_SYMBOLOGY_ORVLINESYMBOLLAYERV2_H

// Included by the module's API header (sipAPI_core.h), after the names it
// uses.

class OrvSymbolLayerV2;
// The Python class of a line or fill layer, by its kind and type name.
const sipTypeDef *orvLineFillLayerSipType(OrvSymbolLayerV2 *layer);

#endif
