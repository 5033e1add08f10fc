/*
 * Picks the Python class under which a line or fill layer is wrapped. The kind of the layer
 * chooses one of two lists of type names, and a name missing from that list falls back to the base
 * class of the kind.
 */
#include "sipAPI_core.h"

#include "symbology/symbollayers/orvarrowsymbollayer.h"
#include "symbology/symbollayers/orvcentroidfillsymbollayerv2.h"
#include "symbology/symbollayers/orvgradientfillsymbollayerv2.h"
#include "symbology/symbollayers/orvlinepatternfillsymbollayer.h"
#include "symbology/symbollayers/orvpointpatternfillsymbollayer.h"
#include "symbology/symbollayers/orvrasterfillsymbollayer.h"
#include "symbology/symbollayers/orvsvgfillsymbollayer.h"
#include "symbology/symbollayers/orvmarkerlinesymbollayerv2.h"
#include "symbology/symbollayers/orvshapeburstfillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplelinesymbollayerv2.h"

const sipTypeDef *orvLineFillLayerSipType(OrvSymbolLayerV2 *layer)
{
    const QString t = layer->layerType();
    // A layer of any other kind is handled as a fill, so callers must pass line or fill layers,
    // and a valid pointer.
    if (layer->type() == OrvSymbolV2::Line)
    {
        if (t == QLatin1String("MarkerLine"))
            return sipType_OrvMarkerLineSymbolLayerV2;
        if (t == QLatin1String("SimpleLine"))
            return sipType_OrvSimpleLineSymbolLayerV2;
        if (t == QLatin1String("ArrowLine"))
            return sipType_OrvArrowSymbolLayer;
        // A line type without an entry here still gets a usable Python object, with the methods of
        // the base class; a new type needs its own test above to show more.
        return sipType_OrvLineSymbolLayerV2;
    }
    if (t == QLatin1String("SimpleFill"))
        return sipType_OrvSimpleFillSymbolLayerV2;
    if (t == QLatin1String("CentroidFill"))
        return sipType_OrvCentroidFillSymbolLayerV2;
    if (t == QLatin1String("GradientFill"))
        return sipType_OrvGradientFillSymbolLayerV2;
    if (t == QLatin1String("ShapeburstFill"))
        return sipType_OrvShapeburstFillSymbolLayerV2;
    if (t == QLatin1String("LinePatternFill"))
        return sipType_OrvLinePatternFillSymbolLayer;
    if (t == QLatin1String("PointPatternFill"))
        return sipType_OrvPointPatternFillSymbolLayer;
    if (t == QLatin1String("SVGFill"))
        return sipType_OrvSVGFillSymbolLayer;
    if (t == QLatin1String("RasterFill"))
        return sipType_OrvRasterFillSymbolLayer;
    return sipType_OrvFillSymbolLayerV2;
}
