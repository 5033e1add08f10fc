#ifndef ORVVECTORLAYERFACTORIES_H
#define ORVVECTORLAYERFACTORIES_H

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>

#include "feature/orvfields.h"
#include "types/orvo.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvtypes.h"

class OrvDiagramLayerSettings;
class OrvDiagramRendererV2;
class OrvFeatureRendererV2;
class OrvLabel;
class OrvMapLayerRenderer;
class OrvRenderContext;
class OrvVectorLayer;

/**
 * What a vector layer asks of the feature renderers, which sit above it:
 * deleting, choosing, saving and loading its renderer and drawing with it.
 * The renderers register their factory (OrvBuiltins::registerAll()); until
 * one is registered a layer has no renderer and draws nothing.
 */
class ORVO_CORE_EXPORT OrvVectorLayerRendererFactory
{
  public:
    virtual ~OrvVectorLayerRendererFactory() = default;

    //! Deletes a renderer the layer owned.
    virtual void deleteRenderer( OrvFeatureRendererV2 *renderer ) = 0;
    //! A new renderer for a new layer of the geometry type (null for none).
    virtual OrvFeatureRendererV2 *defaultRenderer( Orvo::GeometryType geometryType ) = 0;
    //! The renderer element written into a layer's symbology.
    virtual QDomElement saveRenderer( OrvFeatureRendererV2 *renderer, QDomDocument &doc ) = 0;
    //! A new renderer read from a layer's symbology element (null when it holds none or it cannot be read; errorMessage says why).
    virtual OrvFeatureRendererV2 *loadRenderer( const QDomElement &symbologyElement, QString &errorMessage ) = 0;
    //! A new map layer renderer that draws the layer once with context.
    virtual OrvMapLayerRenderer *createMapRenderer( OrvVectorLayer *layer, OrvRenderContext &context ) = 0;
    //! The SLD NamedLayer element of \a layer drawn with \a renderer: its name and the renderer's UserStyle, written with \a props.
    virtual QDomElement writeSld( const OrvFeatureRendererV2 *renderer, QDomDocument &doc, const OrvVectorLayer &layer, const OrvStringMap &props ) = 0;
    //! A new renderer read from an SLD NamedLayer element (null when it cannot be read; errorMessage says why).
    virtual OrvFeatureRendererV2 *loadSld( const QDomNode &namedLayer, Orvo::GeometryType geometryType, QString &errorMessage ) = 0;

    //! The registered factory (null until one is registered).
    static OrvVectorLayerRendererFactory *instance();
    //! Makes \a factory the one layers use; it must outlive them (it is not deleted).
    static void registerFactory( OrvVectorLayerRendererFactory *factory );
};

/**
 * What a vector layer asks of its diagram renderer and diagram layer
 * settings, which sit above it: deleting and copying them, whether they
 * draw anything, and their XML in the layer's symbology. The diagram
 * classes register their factory (OrvBuiltins::registerAll()); until one is
 * registered a layer keeps no diagrams.
 */
class ORVO_CORE_EXPORT OrvVectorLayerDiagramFactory
{
  public:
    virtual ~OrvVectorLayerDiagramFactory() = default;

    virtual void deleteRenderer( OrvDiagramRendererV2 *renderer ) = 0;
    //! A new copy of the settings (a new default record for null).
    virtual OrvDiagramLayerSettings *copySettings( const OrvDiagramLayerSettings *settings ) = 0;
    //! Assigns \a source to \a target.
    virtual void assignSettings( OrvDiagramLayerSettings *target, const OrvDiagramLayerSettings &source ) = 0;
    virtual void deleteSettings( OrvDiagramLayerSettings *settings ) = 0;
    //! Whether the renderer draws anything.
    virtual bool rendererEnabled( const OrvDiagramRendererV2 *renderer ) = 0;
    //! Reads the layer's diagram renderer and settings from its symbology element.
    virtual void readXml( OrvVectorLayer *layer, const QDomNode &node ) = 0;
    //! Writes the layer's diagram renderer and settings into its symbology element.
    virtual void writeXml( const OrvVectorLayer *layer, QDomNode &node, QDomDocument &doc ) = 0;

    //! The registered factory (null until one is registered).
    static OrvVectorLayerDiagramFactory *instance();
    //! Makes \a factory the one layers use; it must outlive them (it is not deleted).
    static void registerFactory( OrvVectorLayerDiagramFactory *factory );
};

/**
 * What a vector layer asks of its old-style label, which sits above it:
 * making and deleting the label, keeping its fields, reading and writing it
 * with the layer's symbology and drawing the layer's labels. The labeling
 * code registers its factory (OrvBuiltins::registerAll()); until one is
 * registered a layer has no label and draws none.
 */
class ORVO_CORE_EXPORT OrvVectorLayerLabelFactory
{
  public:
    virtual ~OrvVectorLayerLabelFactory() = default;

    //! A new label over \a fields, owned by the layer.
    virtual OrvLabel *createLabel( const OrvFields &fields ) = 0;
    virtual void deleteLabel( OrvLabel *label ) = 0;
    virtual void setFields( OrvLabel *label, const OrvFields &fields ) = 0;
    //! Reads the label from a layer's symbology node (left as it is when the node holds none).
    virtual void readXml( OrvLabel *label, const QDomNode &node ) = 0;
    virtual void writeXml( const OrvLabel *label, QDomNode &node, QDomDocument &doc ) = 0;
    //! Draws the label of each feature of \a layer in the context's extent.
    virtual void drawLabels( OrvVectorLayer *layer, OrvLabel *label, OrvRenderContext &context ) = 0;

    //! The registered factory (null until one is registered).
    static OrvVectorLayerLabelFactory *instance();
    //! Makes \a factory the one layers use; it must outlive them (it is not deleted).
    static void registerFactory( OrvVectorLayerLabelFactory *factory );
};

#endif
