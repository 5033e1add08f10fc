#ifndef ORVCOMPOSERMAP_H
#define ORVCOMPOSERMAP_H

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "composer/orvcomposeritem.h"
#include "composer/orvcomposermapgrid.h"
#include "composer/orvcomposermapoverview.h"
#include "composer/orvcomposerreferencemap.h"
#include "crs/orvcoordinatereferencesystem.h"
#include "rendering/orvmapsettings.h"
#include "types/orvrectangle.h"

class QGraphicsView;
class OrvFillSymbolV2;
class OrvLineSymbolV2;
class OrvMapRenderer;

/**
 * A map on a layout page: the item's rectangle shows an extent of map
 * layers (the composition's, or a layer set of its own, with style
 * overrides) at a scale and a rotation of the map inside the item. On
 * export it draws through a custom-painter render job straight into the
 * painter at the painter's resolution, so PDF and SVG stay vector; on
 * screen it shows a cached image of itself (preview modes).
 *
 * The extent is the unrotated view of the item: its aspect follows the
 * item's, and the map rotation turns the content about its centre.
 */
class ORVO_CORE_EXPORT OrvComposerMap : public OrvComposerItem, public OrvComposerReferenceMap
{
    Q_OBJECT

  public:
    enum PreviewMode
    {
      Cache = 0,
      Render,
      Rectangle,
    };

    enum AtlasScalingMode
    {
      Fixed = 0,
      Predefined,
      Auto,
    };

    // Enumerations of the grid and overview settings held on the map.
    enum Border
    {
      Left = 0,
      Right,
      Bottom,
      Top,
    };

    enum GridAnnotationDirection
    {
      Horizontal = 0,
      Vertical,
      HorizontalAndVertical,
      BoundaryDirection,
    };

    enum GridAnnotationFormat
    {
      Decimal = 0,
      DegreeMinute,
      DegreeMinuteSecond,
      DecimalWithSuffix,
      DegreeMinuteNoSuffix,
      DegreeMinutePadded,
      DegreeMinuteSecondNoSuffix,
      DegreeMinuteSecondPadded,
    };

    enum GridAnnotationPosition
    {
      InsideMapFrame = 0,
      OutsideMapFrame,
      Disabled,
    };

    enum GridFrameStyle
    {
      NoGridFrame = 0,
      Zebra,
      InteriorTicks,
      ExteriorTicks,
      InteriorExteriorTicks,
      LineBorder,
    };

    enum GridStyle
    {
      Solid = 0,
      Cross,
      Markers,
      FrameAnnotationsOnly,
    };

    //! A map at (x, y) of \a width by \a height millimetres showing the composition's map extent.
    OrvComposerMap( OrvComposition *composition, int x, int y, int width, int height );
    explicit OrvComposerMap( OrvComposition *composition );
    ~OrvComposerMap() override;

    int type() const override { return ComposerMap; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    /**
     * Draws \a extent onto \a painter over \a size painter units, taken as
     * pixels at \a dpi (symbols and labels are sized by it). The painter is
     * drawn on directly: vector devices stay vector. \a forceWidthScale, when
     * given, receives the scale factor used (painter units per millimetre).
     */
    void draw( QPainter *painter, const OrvRectangle &extent, QSizeF size, double dpi, double *forceWidthScale = nullptr );

    //! The settings a render of \a extent over \a size pixels at \a dpi would use.
    OrvMapSettings mapSettings( const OrvRectangle &extent, QSizeF size, int dpi ) const;

    //! Renders the preview image now.
    void cache();
    //! Whether the map is being drawn (a render in progress).
    bool isDrawing() const { return mDrawing; }

    //! The map's number, unique among the maps of its composition.
    int id() const { return mId; }
    //! Gives the map a number no other map of the composition has, when its own is taken.
    void assignFreeId();

    //! Resizes the item by \a dx, \a dy millimetres, the extent growing with it at the same scale.
    void resize( double dx, double dy );
    void moveContent( double dx, double dy ) override;
    void zoomContent( int delta, double x, double y ) override;
    void zoomContent( const double factor, const QPointF point, const ZoomMode mode = Zoom ) override;
    void setSceneRect( const QRectF &rectangle ) override;

    //! The scale denominator (1:n gives n); 0 when there is none.
    double scale() const;
    //! The scale at which the item would show \a extent.
    double scaleOf( const OrvRectangle &extent ) const;
    //! Scales the extent about its centre to 1:\a scaleDenominator.
    void setNewScale( double scaleDenominator, bool forceUpdate = true );
    /**
     * Shows \a extent exactly: the item's height changes to the extent's
     * aspect. An extent without area or with coordinates that are not
     * finite is refused; corners given in the wrong order are put right.
     */
    void setNewExtent( const OrvRectangle &extent );
    //! Shows at least \a extent, grown to the item's aspect about its centre.
    void zoomToExtent( const OrvRectangle &extent );
    //! The extent an atlas feature asks for (the item keeps its size).
    void setNewAtlasFeatureExtent( const OrvRectangle &extent );
    //! The extent the atlas set last, shown while the atlas drives the map.
    OrvRectangle atlasFeatureExtent() const { return mAtlasFeatureExtent; }
    OrvRectangle extent() const { return mExtent; }
    //! The extent shown now: the atlas feature's while the atlas drives the map, else extent().
    const OrvRectangle *currentMapExtent() const;
    OrvRectangle *currentMapExtent();
    //! Writes the extent shown now (before rotation) into \a extent.
    void requestedExtent( OrvRectangle &extent ) const;
    //! The bounding box of the rotated extent: everything the item shows.
    OrvRectangle transformedExtent() const;
    //! The CRS of the map: the composition's destination CRS.
    OrvCoordinateReferenceSystem crs() const;

    void setOffset( double xOffset, double yOffset );

    //! Rotation of the map inside the item, degrees clockwise.
    void setMapRotation( double rotation );
    double mapRotation( PropertyValueType valueType = EvaluatedValue ) const;

    void setPreviewMode( PreviewMode m );
    PreviewMode previewMode() const { return mPreviewMode; }

    bool keepLayerSet() const { return mKeepLayerSet; }
    void setKeepLayerSet( bool enabled ) { mKeepLayerSet = enabled; }
    QStringList layerSet() const { return mLayerSet; }
    void setLayerSet( const QStringList &layerSet ) { mLayerSet = layerSet; }
    void storeCurrentLayerSet();
    bool keepLayerStyles() const { return mKeepLayerStyles; }
    void setKeepLayerStyles( bool enabled ) { mKeepLayerStyles = enabled; }
    QMap<QString, QString> layerStyleOverrides() const { return mLayerStyleOverrides; }
    void setLayerStyleOverrides( const QMap<QString, QString> &overrides );
    //! Keeps the style each layer of the layer set shows now.
    void storeCurrentLayerStyles();
    bool followVisibilityPreset() const { return mFollowVisibilityPreset; }
    void setFollowVisibilityPreset( bool follow ) { mFollowVisibilityPreset = follow; }
    QString followVisibilityPresetName() const { return mFollowVisibilityPresetName; }
    void setFollowVisibilityPresetName( const QString &name ) { mFollowVisibilityPresetName = name; }
    //! The ids of the layers drawn, top first (kept set, preset, or the composition's).
    QStringList layersToRender( const OrvExpressionContext *context = nullptr ) const;
    //! The style overrides applied while drawing (kept ones, or the preset's).
    QMap<QString, QString> layerStyleOverridesToRender( const OrvExpressionContext *context = nullptr ) const;

    bool drawCanvasItems() const { return mDrawCanvasItems; }
    void setDrawCanvasItems( bool b ) { mDrawCanvasItems = b; }
    void setMapCanvas( QGraphicsView *canvas );
    bool updatesEnabled() const { return mUpdatesEnabled; }
    void setUpdatesEnabled( bool enabled ) { mUpdatesEnabled = enabled; }

    //! Millimetres on the page per map unit.
    double mapUnitsToMM() const;
    //! A point of the item (millimetres) rotated about the item's centre against the map rotation.
    QPointF mapToItemCoords( QPointF mapCoords ) const;
    //! The item's corners in map coordinates (top left, top right, bottom right, bottom left).
    QPolygonF visibleExtentPolygon() const override;
    //! The corners of the map's extent turned by the map rotation about its centre.
    QPolygonF transformedMapPolygon() const;

    bool atlasDriven() const { return mAtlasDriven; }
    void setAtlasDriven( bool enabled );
    AtlasScalingMode atlasScalingMode() const { return mAtlasScalingMode; }
    void setAtlasScalingMode( AtlasScalingMode mode ) { mAtlasScalingMode = mode; }
    //! The margin around atlas features (a fraction of their size), data-defined when evaluated.
    double atlasMargin( PropertyValueType valueType = EvaluatedValue );
    void setAtlasMargin( double margin ) { mAtlasMargin = margin; }
    //! Deprecated form of atlasScalingMode() == Fixed.
    bool atlasFixedScale() const { return mAtlasScalingMode == Fixed; }
    void setAtlasFixedScale( bool fixed ) { mAtlasScalingMode = fixed ? Fixed : Auto; }

    void updateCachedImage();
    void renderModeUpdateCachedImage();
    void setCacheUpdated( bool u = false ) { mCacheUpdated = u; }
    void updateBoundingRect();
    QRectF boundingRect() const override;
    bool containsWMSLayer() const;
    bool containsAdvancedEffects() const;
    int numberExportLayers() const override;
    void overviewExtentChanged() {}
    //! Deprecated: the composition's older renderer, when it has one.
    OrvMapRenderer *mapRenderer();
    //! The map's own rotation member (deprecated accessors of mapRotation()).
    double rotation() const { return mMapRotation; }
    void setRotation( double r ) override;

    // The map's rotation geometry (deprecated).
    bool imageSizeConsideringRotation( double &width, double &height ) const;
    bool cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height ) const;
    void sizeChangedByRotation( double &width, double &height );

    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    void setFrameOutlineWidth( const double outlineWidth ) override;
    void updateItem() override;
    QString displayName() const override;
    OrvExpressionContext *createExpressionContext() const override;

    //! Registers the map with the composition's item factories.
    static void registerItemType();

    //! The map's grids (owned by the map), drawn over its content.
    OrvComposerMapGridStack *grids() { return mGridStack.get(); }
    //! The first grid, made when the map has none.
    OrvComposerMapGrid *grid();
    //! The map's overviews (owned by the map).
    OrvComposerMapOverviewStack *overviews() { return mOverviewStack.get(); }
    //! The first overview, made when the map has none.
    OrvComposerMapOverview *overview();

    // Settings of the first grid and overview held on the map (deprecated
    // forms of grid() and overview()).
    void setGridEnabled( const bool enabled ) { grid()->setEnabled( enabled ); }
    bool gridEnabled() const;
    void setGridStyle( const GridStyle style ) { grid()->setStyle( static_cast<OrvComposerMapGrid::GridStyle>( style ) ); }
    GridStyle gridStyle() const;
    void setGridIntervalX( const double interval ) { grid()->setIntervalX( interval ); }
    double gridIntervalX() const;
    void setGridIntervalY( const double interval ) { grid()->setIntervalY( interval ); }
    double gridIntervalY() const;
    void setGridOffsetX( const double offset ) { grid()->setOffsetX( offset ); }
    double gridOffsetX() const;
    void setGridOffsetY( const double offset ) { grid()->setOffsetY( offset ); }
    double gridOffsetY() const;
    void setGridPen( const QPen &pen );
    QPen gridPen() const;
    void setGridPenWidth( const double width ) { grid()->setGridLineWidth( width ); }
    void setGridPenColor( const QColor &color ) { grid()->setGridLineColor( color ); }
    //! The grid keeps a copy of \a symbol.
    void setGridLineSymbol( OrvLineSymbolV2 *symbol ) { grid()->setLineSymbol( symbol ); }
    OrvLineSymbolV2 *gridLineSymbol();
    void setGridAnnotationFont( const QFont &font ) { grid()->setAnnotationFont( font ); }
    QFont gridAnnotationFont() const;
    void setAnnotationFontColor( const QColor &color ) { grid()->setAnnotationFontColor( color ); }
    QColor annotationFontColor() const;
    void setGridAnnotationPrecision( const int precision ) { grid()->setAnnotationPrecision( precision ); }
    int gridAnnotationPrecision() const;
    void setShowGridAnnotation( const bool show ) { grid()->setAnnotationEnabled( show ); }
    bool showGridAnnotation() const;
    void setGridAnnotationPosition( const GridAnnotationPosition position, const Border border );
    GridAnnotationPosition gridAnnotationPosition( const Border border ) const;
    void setAnnotationFrameDistance( const double distance ) { grid()->setAnnotationFrameDistance( distance ); }
    double annotationFrameDistance() const;
    void setGridAnnotationDirection( const GridAnnotationDirection direction, const Border border );
    GridAnnotationDirection gridAnnotationDirection( const Border border ) const;
    void setGridAnnotationFormat( const GridAnnotationFormat format ) { grid()->setAnnotationFormat( static_cast<OrvComposerMapGrid::AnnotationFormat>( format ) ); }
    GridAnnotationFormat gridAnnotationFormat() const;
    void setGridFrameStyle( const GridFrameStyle style ) { grid()->setFrameStyle( static_cast<OrvComposerMapGrid::FrameStyle>( style ) ); }
    GridFrameStyle gridFrameStyle() const;
    void setGridFrameWidth( const double width ) { grid()->setFrameWidth( width ); }
    double gridFrameWidth() const;
    void setGridFramePenSize( const double width ) { grid()->setFramePenSize( width ); }
    double gridFramePenSize() const;
    void setGridFramePenColor( const QColor &color ) { grid()->setFramePenColor( color ); }
    QColor gridFramePenColor() const;
    void setGridFrameFillColor1( const QColor &color ) { grid()->setFrameFillColor1( color ); }
    QColor gridFrameFillColor1() const;
    void setGridFrameFillColor2( const QColor &color ) { grid()->setFrameFillColor2( color ); }
    QColor gridFrameFillColor2() const;
    void setCrossLength( const double length ) { grid()->setCrossLength( length ); }
    double crossLength();
    void setGridBlendMode( const QPainter::CompositionMode blendMode ) { grid()->setBlendMode( blendMode ); }
    QPainter::CompositionMode gridBlendMode() const;
    void setOverviewFrameMap( int mapId ) { overview()->setFrameMap( mapId ); }
    int overviewFrameMapId() const;
    //! The overview keeps a copy of \a symbol.
    void setOverviewFrameMapSymbol( OrvFillSymbolV2 *symbol ) { overview()->setFrameSymbol( symbol ); }
    OrvFillSymbolV2 *overviewFrameMapSymbol();
    void setOverviewBlendMode( const QPainter::CompositionMode blendMode ) { overview()->setBlendMode( blendMode ); }
    QPainter::CompositionMode overviewBlendMode() const;
    void setOverviewInverted( bool inverted ) { overview()->setInverted( inverted ); }
    bool overviewInverted() const;
    void setOverviewCentered( bool centered ) { overview()->setCentered( centered ); }
    bool overviewCentered() const;
    void connectMapOverviewSignals() { overview()->connectSignals(); }

  public slots:
    void refreshDataDefinedProperty( DataDefinedProperty property = AllProperties, const OrvExpressionContext *context = nullptr ) override;

  signals:
    void extentChanged();
    void mapRotationChanged( double newRotation );
    void preparedForAtlas();
    void layerStyleOverridesChanged();

  protected slots:
    //! The layers of the composition changed: the preview is drawn again.
    void layersChanged();

  private:
    int mId = 0;
    OrvRectangle mExtent;
    OrvRectangle mAtlasFeatureExtent;
    double mMapRotation = 0;
    double mEvaluatedMapRotation = 0;
    double mXOffset = 0;
    double mYOffset = 0;
    PreviewMode mPreviewMode = Rectangle;
    bool mKeepLayerSet = false;
    QStringList mLayerSet;
    bool mKeepLayerStyles = false;
    QMap<QString, QString> mLayerStyleOverrides;
    bool mFollowVisibilityPreset = false;
    QString mFollowVisibilityPresetName;
    bool mDrawCanvasItems = true;
    QPointer<QGraphicsView> mMapCanvas;
    bool mUpdatesEnabled = true;
    bool mAtlasDriven = false;
    AtlasScalingMode mAtlasScalingMode = Auto;
    double mAtlasMargin = 0.10;
    bool mDrawing = false;
    bool mCacheUpdated = false;
    QImage mCacheImage;
    QRectF mCurrentRectangle;
    std::unique_ptr<OrvComposerMapGridStack> mGridStack;
    std::unique_ptr<OrvComposerMapOverviewStack> mOverviewStack;
    //! How far the grids reach beyond the item (top, right, bottom, left), in millimetres.
    double mGridExtension[4] = { 0, 0, 0, 0 };

    void init();
    //! The extent with area and finite corners, normalized; false when there is none.
    static bool usableExtent( const OrvRectangle &extent );
    //! Grows \a extent about its centre to the item's aspect.
    OrvRectangle extentWithItemAspect( const OrvRectangle &extent ) const;
    void setCurrentExtent( const OrvRectangle &extent );
    //! Corners of the item in map units for \a extent shown over the item, rotated by the map rotation.
    QPolygonF polygonOf( const OrvRectangle &extent ) const;
    void drawPreviewRectangle( QPainter *painter ) const;
    void invalidateCache();
    Orvo::UnitType mapUnits() const;
};

#endif
