#ifndef ORVPALLABELING_H
#define ORVPALLABELING_H

#include <QHash>
#include <QList>
#include <QPair>
#include <QSizeF>
#include <QStringList>
#include <memory>

#include "labeling/orvdiagramlayersettings.h"
#include "feature/orvfeature.h"
#include "labeling/orvlabelcandidate.h"
#include "rendering/orvlabelingengineinterface.h"
#include "labeling/orvlabelplacer.h"
#include "rendering/orvmaptopixel.h"
#include "runtime/orvo_core_export.h"
#include "labeling/orvpallayersettings.h"

class OrvGeometry;
class QFontMetricsF;
class OrvLabelComponent;
class OrvLabelingResults;
class OrvCoordinateTransform;
class OrvVectorLayer;

/**
 * The label engine: collects the features of the labelled layers of one map
 * (their text, style and geometry in output pixels), places their labels
 * with OrvLabelPlacer (no two labels overlap unless a layer shows all),
 * draws them (shadow, background shape, buffer, text) and keeps what it
 * placed as labeling results. Diagrams of layers with a diagram renderer
 * are placed with the labels and drawn by their renderer.
 */
class ORVO_CORE_EXPORT OrvPalLabeling : public OrvLabelingEngineInterface
{
  public:
    enum Search
    {
      Chain,
      Popmusic_Tabu,
      Popmusic_Chain,
      Popmusic_Tabu_Chain,
      Falp,
    };

    enum DrawLabelType
    {
      LabelText,
      LabelBuffer,
      LabelShape,
      LabelSVG,
      LabelShadow,
    };

    OrvPalLabeling();
    //! A copy of the engine's settings and candidates; the layers it prepared are not shared.
    OrvPalLabeling( const OrvPalLabeling &other );
    OrvPalLabeling &operator=( const OrvPalLabeling &other );
    ~OrvPalLabeling() override;

    void loadEngineSettings();
    void saveEngineSettings();
    void clearEngineSettings();
    bool isStoredWithProject() const { return true; }
    void setStoredWithProject( bool store ) { Q_UNUSED( store ); }

    OrvPalLayerSettings &layer( const QString &layerName ) override;
    void numCandidatePositions( int &candPoint, int &candLine, int &candPolygon );
    void setNumCandidatePositions( int candPoint, int candLine, int candPolygon );
    void setSearchMethod( Search s ) { mSearch = s; }
    Search searchMethod() const { return mSearch; }
    bool isShowingCandidates() const { return mShowingCandidates; }
    void setShowingCandidates( bool showing ) { mShowingCandidates = showing; }
    const QList<OrvLabelCandidate> &candidates() const { return mCandidates; }
    bool isShowingShadowRectangles() const { return mShowingShadowRects; }
    void setShowingShadowRectangles( bool showing ) { mShowingShadowRects = showing; }
    bool isShowingAllLabels() const { return mShowingAllLabels; }
    void setShowingAllLabels( bool showing ) { mShowingAllLabels = showing; }
    bool isShowingPartialsLabels() const { return mShowingPartialsLabels; }
    void setShowingPartialsLabels( bool showing ) { mShowingPartialsLabels = showing; }
    bool isDrawingOutlineLabels() const { return mDrawOutlineLabels; }
    void setDrawingOutlineLabels( bool outline ) { mDrawOutlineLabels = outline; }
    bool drawLabelRectOnly() const { return mDrawLabelRectOnly; }
    void setDrawLabelRectOnly( bool drawRect ) { mDrawLabelRectOnly = drawRect; }

    void init( OrvMapRenderer *mr ) override;
    void init( const OrvMapSettings &mapSettings ) override;
    bool willUseLayer( OrvVectorLayer *layer ) override;
    static bool staticWillUseLayer( OrvVectorLayer *layer );
    static bool staticWillUseLayer( const QString &layerID );
    void clearActiveLayers() override;
    void clearActiveLayer( const QString &layerID ) override;
    int prepareLayer( OrvVectorLayer *layer, QStringList &attrNames, OrvRenderContext &ctx ) override;
    int prepareDiagramLayer( OrvVectorLayer *layer, QStringList &attrNames, OrvRenderContext &ctx ) override;
    int addDiagramLayer( OrvVectorLayer *layer, const OrvDiagramLayerSettings *s ) override;
    void registerFeature( const QString &layerID, OrvFeature &feat, OrvRenderContext &context ) override;
    void registerDiagramFeature( const QString &layerID, OrvFeature &feat, OrvRenderContext &context ) override;
    void drawLabeling( OrvRenderContext &context ) override;
    void exit() override;
    QList<OrvLabelPosition> labelsAtPosition( const OrvPoint &p ) override;
    QList<OrvLabelPosition> labelsWithinRect( const OrvRectangle &r ) override;
    OrvPalLabeling *clone() override;
    OrvLabelingResults *takeLabelingResults() override { return takeResults(); }
    QMap<QString, QString> takeLayerProblems() override;

    //! The results of the last drawLabeling(), once; the caller owns them.
    OrvLabelingResults *takeResults();

    static void drawLabelBackground( OrvRenderContext &context, OrvLabelComponent component, const OrvPalLayerSettings &tmpLyr );
    static void drawLabelBuffer( OrvRenderContext &context, const OrvLabelComponent &component, const OrvPalLayerSettings &tmpLyr );
    static void drawLabelShadow( OrvRenderContext &context, const OrvLabelComponent &component, const OrvPalLayerSettings &tmpLyr );

    static QStringList splitToLines( const QString &text, const QString &wrapCharacter );

    /**
     * How far the ink of \a text rises above its baseline and falls below it,
     * in the metrics' pixels: the vertical extent a label of this text claims.
     * Text without ink (blanks) claims the font's ascent and descent.
     * \note not available in Python bindings
     */
    static QPair<double, double> inkExtent( const QFontMetricsF &metrics, const QString &text );
    static QStringList splitToGraphemes( const QString &text );

    static bool geometryRequiresPreparation( const OrvGeometry *geometry, const OrvRenderContext &context, const OrvCoordinateTransform *ct,
                                             OrvGeometry *clipGeometry = nullptr );
    //! A new geometry ready for labeling (transformed, clipped, made valid); null when nothing is left.
    static OrvGeometry *prepareGeometry( const OrvGeometry *geometry, OrvRenderContext &context, const OrvCoordinateTransform *ct,
                                         OrvGeometry *clipGeometry = nullptr );

    static bool checkMinimumSizeMM( const OrvRenderContext &context, const OrvGeometry *geom, double minSize );

  protected:
    void dataDefinedTextStyle( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues );
    void dataDefinedTextFormatting( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues );
    void dataDefinedTextBuffer( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues );
    void dataDefinedShapeBackground( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues );
    void dataDefinedDropShadow( OrvPalLayerSettings &tmpLyr, const QMap<OrvPalLayerSettings::DataDefinedProperties, QVariant> &ddValues );
    void deleteTemporaryData();

  public:
    //! What the engine keeps of one prepared layer (internal).
    struct LayerData;
    //! What the engine keeps of one diagram layer (internal): its placement with its own renderer, and the features registered.
    struct DiagramData
    {
      int index = 0;
      OrvDiagramLayerSettings settings;
      OrvFields fields;
      const OrvCoordinateTransform *ct = nullptr;
      QList<OrvFeature> features;
    };

  private:
    //! What prepareDiagramLayer() hands on to the addDiagramLayer() it calls.
    struct PrepareScope
    {
      OrvVectorLayer *layer;
      QStringList *attrNames;
      OrvRenderContext *ctx;
    };
    PrepareScope *mPrepare = nullptr;
    //! Why labels of a layer could not be made since init(): the first reason per layer id.
    QMap<QString, QString> mProblems;
    //! Keeps \a message as the reason of \a layerId (unless it has one) and logs it.
    void noteProblem( const QString &layerId, const QString &message );

    void ensurePlacer( const OrvRenderContext &context );
    void drawPlaced( QPainter *painter, const OrvPlacedLabel &placed );
    void drawDiagram( OrvRenderContext &context, const OrvPlacedLabel &placed );
    int addDiagramData( OrvVectorLayer *layer, OrvDiagramLayerSettings &settings, QStringList &attrNames, const OrvRenderContext &ctx );
    int layerIndex( const QString &layerId );
    static bool featureToPixels( const OrvFeature &feat, const OrvCoordinateTransform *ct, const OrvMapToPixel &m2p,
                                 OrvLabelPlacerFeature::Kind &kind, QVector<QVector<QPolygonF>> &parts );
    OrvLabelStylePtr styleFor( const OrvPalLayerSettings &s, const OrvRenderContext &ctx ) const;
    //! Where and how a label of \a s may go, in \a f (output pixels).
    static void placementOf( const OrvPalLayerSettings &s, const OrvRenderContext &context, OrvLabelPlacerFeature &f );
    //! Keeps labels off the \a parts (output pixels) of feature \a fid of layer \a d.
    void addObstacles( const LayerData &d, qint64 fid, int kind, const QVector<QVector<QPolygonF>> &parts, int obstacleType, double factor,
                       const OrvRenderContext &context );
    //! Labels the lines held for merging: those of one text that touch as one line each.
    void addMergedLines();
    //! Half the larger side of the bounds of \a feat's markers (output pixels), by the layer's symbol renderer.
    static double symbolRadius( LayerData &d, OrvFeature &feat );
    //! Registers \a feat of a layer that draws no labels as an obstacle to the others.
    void registerObstacle( LayerData &d, const OrvFeature &feat, const OrvRenderContext &context );

    QHash<QString, LayerData *> mActiveLayers;
    QHash<QString, DiagramData *> mActiveDiagramLayers;
    OrvPalLayerSettings mInvalidLayerSettings;
    std::unique_ptr<OrvLabelPlacer> mPlacer;
    QList<OrvLabelCandidate> mCandidates;
    OrvLabelingResults *mResults = nullptr;

    Search mSearch = Chain;
    int mCandPoint = 16, mCandLine = 50, mCandPolygon = 30;
    bool mShowingCandidates = false;
    bool mShowingShadowRects = false;
    bool mShowingAllLabels = false;
    bool mShowingPartialsLabels = false;
    bool mDrawOutlineLabels = true;
    bool mDrawLabelRectOnly = false;

    QSizeF mMapSize;
    OrvMapToPixel mMapToPixel;
    bool mHaveMap = false;
    double mScale = 0;
    QVector<QString> mLayerIds; // index of a placer feature's layer
};

#endif
