#ifndef ORVMAPHITTEST_H
#define ORVMAPHITTEST_H

#include <QMap>
#include <QSet>
#include <QString>

#include "geometry/orvgeometry.h"
#include "rendering/orvmapsettings.h"
#include "runtime/orvo_core_export.h"

class OrvFeatureRendererV2;
class OrvRenderContext;
class OrvSymbolV2;
class OrvVectorLayer;

/**
 * Which symbols and legend keys of the map's vector layers would be drawn:
 * run() makes a render pass over the features of each layer, through a
 * copy of the layer's renderer, without painting, and records for each
 * layer the symbols and legend keys its features are drawn with.
 *
 * The first form tests the map's visible extent (or, with a polygon in map
 * coordinates, the features meeting that polygon) at the map's scale: layers
 * out of their scale range have nothing visible. Filter expressions, by
 * layer id, further restrict the features of their layers. The second form
 * tests the filter expressions alone, over the whole of each layer.
 */
class ORVO_CORE_EXPORT OrvMapHitTest
{
  public:
    typedef QMap<QString, QString> LayerFilterExpression;

    explicit OrvMapHitTest( const OrvMapSettings &settings, const OrvGeometry &polygon = OrvGeometry(),
                            const LayerFilterExpression &layerFilterExpression = LayerFilterExpression() );
    OrvMapHitTest( const OrvMapSettings &settings, const LayerFilterExpression &layerFilterExpression );

    //! Runs the test over the map's layers (replacing any earlier results).
    void run();

    //! Whether a symbol equal to \a symbol draws a feature of \a layer (false for null arguments).
    bool symbolVisible( OrvSymbolV2 *symbol, OrvVectorLayer *layer ) const;
    //! Whether the legend item of key \a ruleKey draws a feature of \a layer.
    bool legendKeyVisible( const QString &ruleKey, OrvVectorLayer *layer ) const;

  protected:
    typedef QSet<QString> SymbolV2Set;
    typedef QMap<OrvVectorLayer *, SymbolV2Set> HitTest;

    //! Runs one layer with \a renderer (a copy of its own), filling the two sets.
    void runHitTestLayer( OrvVectorLayer *vl, OrvFeatureRendererV2 *renderer, SymbolV2Set &usedSymbols, SymbolV2Set &usedSymbolsRuleKey,
                          OrvRenderContext &context );

    OrvMapSettings mSettings;
    //! Per layer, the symbols hit (as their stored properties).
    HitTest mHitTest;
    //! Per layer, the legend keys hit.
    HitTest mHitTestRuleKey;
    LayerFilterExpression mLayerFilterExpression;
    //! The area tested, in map coordinates; empty for the visible extent.
    OrvGeometry mPolygon;
    //! Whether only the filter expressions restrict the features (no extent, no scale range).
    bool mOnlyExpressions = false;
};

#endif
