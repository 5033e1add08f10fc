#ifndef ORVLABELINGENGINEINTERFACE_H
#define ORVLABELINGENGINEINTERFACE_H

#include <QList>
#include <QMap>
#include <QPainter>
#include <QString>
#include <QStringList>

#include "rendering/orvlabelposition.h"
#include "runtime/orvo_core_export.h"

class OrvDiagramLayerSettings;
class OrvFeature;
class OrvFeatureFilterProvider;
class OrvLabelingResults;
class OrvMapRenderer;
class OrvMapSettings;
class OrvPalLayerSettings;
class OrvRenderContext;
class OrvVectorLayer;

/**
 * What map rendering asks of a label engine. For one map the renderer
 * calls init(), then for each vector layer that willUseLayer() accepts
 * prepareLayer() (and prepareDiagramLayer()) and registerFeature() (and
 * registerDiagramFeature()) per feature in the map extent, then
 * drawLabeling() with a painter on the finished map, and exit().
 */
class ORVO_CORE_EXPORT OrvLabelingEngineInterface
{
  public:
    OrvLabelingEngineInterface() = default;
    virtual ~OrvLabelingEngineInterface() = default;

    virtual void init( OrvMapRenderer *mp ) = 0;
    virtual void init( const OrvMapSettings &mapSettings ) = 0;
    virtual bool willUseLayer( OrvVectorLayer *layer ) = 0;
    virtual void clearActiveLayers() = 0;
    virtual void clearActiveLayer( const QString &layerID ) = 0;
    virtual int prepareLayer( OrvVectorLayer *layer, QStringList &attrNames, OrvRenderContext &ctx ) = 0;
    /**
     * The label settings the engine uses for \a layerName. This base gives
     * defaultLayerSettings(): engines that keep settings return their own.
     */
    virtual OrvPalLayerSettings &layer( const QString &layerName );

    //! A default settings record of the calling thread, reset at each call.
    static OrvPalLayerSettings &defaultLayerSettings();
    virtual int prepareDiagramLayer( OrvVectorLayer *layer, QStringList &attrNames, OrvRenderContext &ctx )
    { Q_UNUSED( layer ); Q_UNUSED( attrNames ); Q_UNUSED( ctx ); return 0; }
    virtual int addDiagramLayer( OrvVectorLayer *layer, const OrvDiagramLayerSettings *s )
    { Q_UNUSED( layer ); Q_UNUSED( s ); return 0; }
    virtual void registerFeature( const QString &layerID, OrvFeature &feat, OrvRenderContext &context ) = 0;
    virtual void registerDiagramFeature( const QString &layerID, OrvFeature &feat, OrvRenderContext &context )
    { Q_UNUSED( layerID ); Q_UNUSED( feat ); Q_UNUSED( context ); }
    virtual void drawLabeling( OrvRenderContext &context ) = 0;
    virtual void exit() = 0;
    virtual QList<OrvLabelPosition> labelsAtPosition( const OrvPoint &p ) = 0;
    virtual QList<OrvLabelPosition> labelsWithinRect( const OrvRectangle &r ) = 0;
    virtual OrvLabelingEngineInterface *clone() = 0;

    /**
     * The results of the last drawLabeling(), handed over once (the caller
     * owns them); null for an engine that keeps none.
     */
    virtual OrvLabelingResults *takeLabelingResults() { return nullptr; }

    /**
     * Why labels of a layer could not be made since init() (a label
     * expression that does not parse or fails, a field the layer lacks):
     * one message per layer id, handed over once. None by default.
     */
    virtual QMap<QString, QString> takeLayerProblems() { return QMap<QString, QString>(); }

    /**
     * Runs a whole labeling pass for \a settings with \a engine: the vector
     * layers of the map are offered to it, their features in the map extent
     * registered, and the labels drawn with \a painter (which draws on the
     * finished map). \a stop, when given, ends the pass early once it is set.
     *  filter, when given, narrows the features of each layer as it does
     * for drawing them. The render contexts handed to the engine name it as
     * their labeling engine. A feature the engine fails to take (it throws)
     * is left out and the others labelled: returns how many were left out,
     * with the first reason in  firstFailure when given. The engine's
     * reasons why layers got no labels go to \a layerProblems when given.
     */
    static int labelMap( OrvLabelingEngineInterface *engine, const OrvMapSettings &settings, QPainter *painter,
                         const OrvRenderContext *stop = nullptr, const OrvFeatureFilterProvider *filter = nullptr,
                         QString *firstFailure = nullptr, QMap<QString, QString> *layerProblems = nullptr );

    //! Makes the engine that render jobs label with when the map asks for labels.
    typedef OrvLabelingEngineInterface *( *Factory )();
    //! Whether the default engine would label (or keep labels off) a layer.
    typedef bool ( *UsesLayer )( OrvVectorLayer *layer );
    //! \a usesLayer (null: any layer may be labelled) spares a render whose layers it would not label making an engine.
    static void setDefaultEngineFactory( Factory factory, UsesLayer usesLayer = nullptr );
    //! Whether a default engine would label a layer of \a settings (true when it cannot tell).
    static bool defaultEngineLabels( const OrvMapSettings &settings );
    //! A new default engine (owned by the caller); null when none is known.
    static OrvLabelingEngineInterface *createDefaultEngine();
};

#endif
