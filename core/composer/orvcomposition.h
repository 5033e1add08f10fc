#ifndef ORVCOMPOSITION_H
#define ORVCOMPOSITION_H

#include <QDomDocument>
#include <QDomElement>
#include <QGraphicsScene>
#include <QImage>
#include <QMap>
#include <QPen>
#include <QPointer>
#include <QSet>
#include <QUndoStack>

#include <functional>
#include <memory>

#include "runtime/orvo_core_export.h"
#include "composer/orvaddremoveitemcommand.h"
#include "composer/orvatlascomposition.h"
#include "composer/orvcomposeritemcommand.h"
#include "composer/orvcomposerobject.h"
#include "layers/orvobjectcustomproperties.h"
#include "rendering/orvmapsettings.h"

class QGraphicsLineItem;
class OrvFeature;
class OrvFeatureFilterProvider;
class OrvFeatureRequest;
class OrvVectorLayer;
class QIODevice;
class QPagedPaintDevice;
class QPrinter;
class OrvComposerArrow;
class OrvExportIndex;
class OrvComposerItem;
class OrvComposerItemGroup;
class OrvComposerLegend;
class OrvComposerScaleBar;
class OrvComposerAttributeTable;
class OrvComposerMap;
class OrvComposerAttributeTableV2;
class OrvComposerFrame;
class OrvComposerHtml;
class OrvComposerLabel;
class OrvComposerModel;
class OrvComposerMultiFrame;
class OrvComposerPicture;
class OrvComposerPolygon;
class OrvComposerPolyline;
class OrvComposerShape;
class OrvDataDefined;
class OrvExpressionContext;
class OrvFillSymbolV2;
class OrvMapRenderer;
class OrvPaperItem;
class OrvPageItems;

/**
 * A print layout: a graphics scene in millimetres holding pages of paper
 * (stacked top to bottom, spaceBetweenPages() apart), the items placed on
 * them in a stacking order, multi-frames, guides and a snapping grid, the
 * undo stack of its edits and its atlas. It renders pages to painters,
 * images, PDF and SVG, and reads and writes itself as XML.
 */
class ORVO_CORE_EXPORT OrvComposition : public QGraphicsScene
{
    Q_OBJECT

  public:
    enum PlotStyle
    {
      Preview = 0,
      Print,
      Postscript,
    };

    enum GridStyle
    {
      Solid,
      Dots,
      Crosses,
    };

    enum ZValueDirection
    {
      ZValueBelow,
      ZValueAbove,
    };

    enum PaperOrientation
    {
      Portrait,
      Landscape,
    };

    enum AtlasMode
    {
      AtlasOff,
      PreviewAtlas,
      ExportAtlas,
    };

    //! Makes an item of a kind from its XML element; registered by tag name.
    typedef std::function<OrvComposerItem *( OrvComposition * )> ItemFactory;
    typedef std::function<OrvComposerMultiFrame *( OrvComposition * )> MultiFrameFactory;
    //! Registers how items (or multi-frames) written as \a tagName are made again.
    static void registerItemType( const QString &tagName, const ItemFactory &factory );
    static void registerMultiFrameType( const QString &tagName, const MultiFrameFactory &factory );

    //! \a mapSettings must outlive the composition: it is referred to, not copied.
    explicit OrvComposition( const OrvMapSettings &mapSettings );
    //! Deprecated: the map settings of \a mapRenderer (which must outlive the composition).
    explicit OrvComposition( OrvMapRenderer *mapRenderer );
    ~OrvComposition() override;

    // Paper and pages
    void setPaperSize( const double width, const double height, bool keepRelativeItemPosition = true );
    double paperHeight() const;
    double paperWidth() const;
    void resizePageToContents( double marginTop = 0.0, double marginRight = 0.0, double marginBottom = 0.0, double marginLeft = 0.0 );
    void setResizeToContentsMargins( double marginTop, double marginRight, double marginBottom, double marginLeft );
    void resizeToContentsMargins( double &marginTop, double &marginRight, double &marginBottom, double &marginLeft ) const;
    double spaceBetweenPages() const { return mSpaceBetweenPages; }
    void setNumPages( const int pages );
    int numPages() const;
    bool pageIsEmpty( const int page ) const;
    bool shouldExportPage( const int page ) const;

    /**
     * While it lives, pages added or taken away emit nPagesChanged() once,
     * when the last batch goes (pages taken away set the scene's bounds
     * then too): for work that adds or takes away many frames and pages,
     * so that each page costs what it holds rather than a look at every
     * frame of the layout.
     */
    class ORVO_CORE_EXPORT PageBatch
    {
      public:
        explicit PageBatch( OrvComposition *composition );
        ~PageBatch();
        PageBatch( const PageBatch & ) = delete;
        PageBatch &operator=( const PageBatch & ) = delete;

      private:
        QPointer<OrvComposition> mComposition;
    };
    /**
     * Readies the scene to take many items away: items still waiting for
     * the scene's first look at them (which it leaves to the event loop) get
     * it now, and the scene's list of its items is back in the order they
     * were added, so that each item taken away, newest first, costs the
     * same however many the scene holds (else Qt searches both lists for it).
     */
    void prepareRemovals();
    //! Leaves \a item, about to be deleted, out of the indexes of the pages in use.
    void forgetIndexedItem( const QGraphicsItem *item );
    QList<OrvPaperItem *> pages() const { return mPages; }
    void setPageStyleSymbol( OrvFillSymbolV2 *symbol );
    OrvFillSymbolV2 *pageStyleSymbol() const { return mPageStyleSymbol.get(); }
    QPointF positionOnPage( QPointF position ) const;
    int pageNumberForPoint( QPointF position ) const;
    int pageNumberAt( QPointF position ) const;
    int itemPageNumber( const OrvComposerItem *item ) const;
    QRectF pageItemBounds( int pageNumber, bool visibleOnly = false ) const;
    QRectF compositionBounds( bool ignorePages = false, double margin = 0.0 ) const;
    void setPagesVisible( bool visible );
    bool pagesVisible() const { return mPagesVisible; }
    void updateBounds();
    //! The largest page size and count accepted (millimetres, pages).
    static const double MAX_PAPER_SIZE;
    static const int MAX_PAGES;

    // Snapping, grid and guides
    void setSnapToGridEnabled( const bool b );
    bool snapToGridEnabled() const { return mSnapToGrid; }
    void setGridVisible( const bool b );
    bool gridVisible() const { return mGridVisible; }
    void setSnapLinesVisible( const bool visible );
    bool snapLinesVisible() const { return mGuidesVisible; }
    void setAlignmentSnap( const bool s ) { mAlignmentSnap = s; }
    bool alignmentSnap() const { return mAlignmentSnap; }
    void setSmartGuidesEnabled( const bool b ) { mSmartGuides = b; }
    bool smartGuidesEnabled() const { return mSmartGuides; }
    void setBoundingBoxesVisible( const bool boundsVisible );
    bool boundingBoxesVisible() const { return mBoundingBoxesVisible; }
    void setSnapGridResolution( const double r );
    double snapGridResolution() const { return mSnapGridResolution; }
    void setSnapGridOffsetX( const double offset );
    double snapGridOffsetX() const { return mSnapGridOffsetX; }
    void setSnapGridOffsetY( const double offset );
    double snapGridOffsetY() const { return mSnapGridOffsetY; }
    void setGridPen( const QPen &p );
    QPen gridPen() const { return mGridPen; }
    void setGridStyle( const GridStyle s );
    GridStyle gridStyle() const { return mGridStyle; }
    void setSnapTolerance( const int snapTolerance ) { mSnapTolerance = snapTolerance; }
    int snapTolerance() const { return mSnapTolerance; }
    QPointF snapPointToGrid( QPointF scenePoint ) const;
    QList<QGraphicsLineItem *> snapLines() const { return mSnapLines; }
    //! A new guide line, owned by the composition.
    QGraphicsLineItem *addSnapLine();
    //! Deletes \a line when it is one of the guides (no-op otherwise).
    void removeSnapLine( QGraphicsLineItem *line );
    void clearSnapLines();
    void setPreventCursorChange( const bool preventChange ) { mPreventCursorChange = preventChange; }
    bool preventCursorChange() const { return mPreventCursorChange; }

    // Output settings
    int printResolution() const { return mPrintResolution; }
    void setPrintResolution( const int dpi );
    bool printAsRaster() const { return mPrintAsRaster; }
    void setPrintAsRaster( const bool enabled ) { mPrintAsRaster = enabled; }
    bool generateWorldFile() const { return mGenerateWorldFile; }
    void setGenerateWorldFile( const bool enabled ) { mGenerateWorldFile = enabled; }
    //! The map whose extent georeferences exported images.
    OrvComposerMap *worldFileMap() const;
    void setWorldFileMap( OrvComposerMap *map );
    bool useAdvancedEffects() const { return mUseAdvancedEffects; }
    void setUseAdvancedEffects( const bool effectsEnabled );
    PlotStyle plotStyle() const { return mPlotStyle; }
    void setPlotStyle( const PlotStyle style ) { mPlotStyle = style; }

    //! The map settings the composition refers to.
    const OrvMapSettings &mapSettings() const;

    /**
     * Narrows everything the composition reads of layers through
     * \a provider (not owned; null for none): its maps draw with it, and
     * attribute tables and the atlas read their features through it, with
     * the attributes it withholds read as NULL.
     */
    void setFeatureFilterProvider( const OrvFeatureFilterProvider *provider ) { mFeatureFilterProvider = provider; }
    const OrvFeatureFilterProvider *featureFilterProvider() const { return mFeatureFilterProvider; }
    //! Adds the feature filter provider's filter of \a layer to \a request (nothing without one).
    void filterFeatures( const OrvVectorLayer *layer, OrvFeatureRequest &request ) const;
    //! Sets the attributes of \a feature (of \a layer) that the feature filter provider withholds to NULL.
    void withholdAttributes( const OrvVectorLayer *layer, OrvFeature &feature ) const;
    OrvMapRenderer *mapRenderer() { return mMapRenderer; }

    // Items
    QList<OrvComposerItem *> selectedComposerItems( const bool includeLockedItems = true );
    OrvComposerItem *composerItemAt( QPointF position, const bool ignoreLocked = false ) const;
    OrvComposerItem *composerItemAt( QPointF position, const OrvComposerItem *belowItem, const bool ignoreLocked = false ) const;
    const OrvComposerItem *getComposerItemById( const QString &id ) const;
    const OrvComposerItem *getComposerItemByUuid( const QString &uuid ) const;
    OrvComposerItem *getComposerItemAbove( OrvComposerItem *item ) const;
    OrvComposerItem *getComposerItemBelow( OrvComposerItem *item ) const;
    //! Every item of the scene that is a composer item (not pages), removed ones included.
    QList<OrvComposerItem *> composerItems() const;

    //! Adds \a item to the scene and the stacking order; the composition owns it.
    void addComposerItem( OrvComposerItem *item, bool createCommand = false, bool select = false );
    void removeComposerItem( OrvComposerItem *item, const bool createCommand = true, const bool removeGroupItems = true );
    void pushAddRemoveCommand( OrvComposerItem *item, const QString &text, const OrvAddRemoveItemCommand::State state = OrvAddRemoveItemCommand::Added );
    void sendItemAddedSignal( OrvComposerItem *item );

    // Items of each kind
    //! Adds \a map (the composition owns it); with \a setDefaultPreviewStyle it previews from its image cache.
    void addComposerMap( OrvComposerMap *map, const bool setDefaultPreviewStyle = true );
    //! The map numbered \a id (OrvComposerMap::id()), null when there is none.
    const OrvComposerMap *getComposerMapById( const int id ) const;
    //! The maps of the composition, removed ones left out.
    QList<const OrvComposerMap *> composerMapItems() const;
    //! The composition owns the shapes, arrows, polygons, polylines and pictures it is given.
    void addComposerShape( OrvComposerShape *shape );
    void addComposerArrow( OrvComposerArrow *arrow );
    void addComposerPolygon( OrvComposerPolygon *polygon );
    void addComposerPolyline( OrvComposerPolyline *polyline );
    void addComposerPicture( OrvComposerPicture *picture );
    // Items of each kind: added to the scene, the stacking order and the composition's signal of the kind.
    void addComposerLabel( OrvComposerLabel *label );
    //! Adds \a table (when it is not yet there) and \a frame, one of its frames; the composition owns both.
    void addComposerTableFrame( OrvComposerAttributeTableV2 *table, OrvComposerFrame *frame );
    //! Adds \a html (when it is not yet there) and \a frame, one of its frames; the composition owns both.
    void addComposerHtmlFrame( OrvComposerHtml *html, OrvComposerFrame *frame );
    //! The HTML multi-frame \a item is a frame of; null for any other item.
    OrvComposerHtml *getComposerHtmlByItem( OrvComposerItem *item ) const;
    void addComposerLegend( OrvComposerLegend *legend );
    void addComposerScaleBar( OrvComposerScaleBar *scaleBar );
    void addComposerTable( OrvComposerAttributeTable *table );

    void addMultiFrame( OrvComposerMultiFrame *multiFrame );
    void removeMultiFrame( OrvComposerMultiFrame *multiFrame );
    QSet<OrvComposerMultiFrame *> multiFrames() const { return mMultiFrames; }

    // Stacking order
    void addItemToZList( OrvComposerItem *item );
    void removeItemFromZList( OrvComposerItem *item );
    void refreshZList();
    bool raiseItem( OrvComposerItem *item );
    bool lowerItem( OrvComposerItem *item );
    bool moveItemToTop( OrvComposerItem *item );
    bool moveItemToBottom( OrvComposerItem *item );
    void raiseSelectedItems();
    void lowerSelectedItems();
    void moveSelectedItemsToTop();
    void moveSelectedItemsToBottom();
    void selectNextByZOrder( const ZValueDirection direction );
    OrvComposerModel *itemsModel() { return mItemsModel; }

    // Selection, locking, grouping, alignment
    void setSelectedItem( OrvComposerItem *item );
    void setAllUnselected();
    void lockSelectedItems();
    void unlockAllItems();
    //! A new group of \a items (at least two items, none a group member), owned by the composition; null otherwise.
    OrvComposerItemGroup *groupItems( QList<OrvComposerItem *> items );
    //! Dissolves \a group (deleted) and returns its items.
    QList<OrvComposerItem *> ungroupItems( OrvComposerItemGroup *group );
    void alignSelectedItemsLeft();
    void alignSelectedItemsHCenter();
    void alignSelectedItemsRight();
    void alignSelectedItemsTop();
    void alignSelectedItemsVCenter();
    void alignSelectedItemsBottom();

    // Undo
    QUndoStack *undoStack() { return mUndoStack; }
    void beginCommand( OrvComposerItem *item, const QString &commandText, const OrvComposerMergeCommand::Context c = OrvComposerMergeCommand::Unknown );
    void endCommand();
    void cancelCommand();
    void beginMultiFrameCommand( OrvComposerMultiFrame *multiFrame, const QString &text, const OrvComposerMultiFrameMergeCommand::Context c = OrvComposerMultiFrameMergeCommand::Unknown );
    void endMultiFrameCommand();
    void cancelMultiFrameCommand();

    // Atlas
    OrvAtlasComposition &atlasComposition() { return mAtlasComposition; }
    AtlasMode atlasMode() const { return mAtlasMode; }
    bool setAtlasMode( const AtlasMode mode );

    // Properties
    OrvExpressionContext *createExpressionContext() const;
    OrvDataDefined *dataDefinedProperty( const OrvComposerObject::DataDefinedProperty property );
    void setDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property, bool active, bool useExpression, const QString &expression, const QString &field );
    void refreshDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property = OrvComposerObject::AllProperties, const OrvExpressionContext *context = nullptr );
    void setCustomProperty( const QString &key, const QVariant &value );
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const;
    void removeCustomProperty( const QString &key );
    QStringList customProperties() const;
    void setStatusMessage( const QString &message );
    void refreshItems();
    void updateSettings();

    int pixelFontSize( double pointSize ) const;
    double pointFontSize( int pixelSize ) const;
    static double relativePosition( double position, double beforeMin, double beforeMax, double afterMin, double afterMax );
    static void relativeResizeRect( QRectF &rectToResize, const QRectF &boundsBefore, const QRectF &boundsAfter );

    // Output
    //! True while the composition draws for an export (items excluded from exports are left out).
    bool isExporting() const { return mExporting; }
    //! Writes every page (or the atlas, in export atlas mode) to a PDF file at the paper size; false on failure, the old file untouched.
    bool exportAsPDF( const QString &file );
    //! Writes the PDF document to \a device (open for writing); false on failure.
    bool exportAsPDF( QIODevice &device );
    /**
     * Paints the pages (or the atlas, in export atlas mode) onto \a device,
     * one page of the device per page, at the paper size; false when the
     * painter cannot start or a page cannot be drawn.
     */
    bool exportToPagedDevice( QPagedPaintDevice &device, int resolution );
    /**
     * Prints every page (or the atlas, in export atlas mode) on \a printer,
     * set up by beginPrint() first; false when nothing could be printed.
     */
    bool print( QPrinter &printer, bool evaluateDDPageSize = false );
    /**
     * Sets \a printer up for the composition: the paper size with no
     * margins, the print resolution, colour. With \a evaluateDDPageSize the
     * data-defined paper size is evaluated first.
     */
    void beginPrint( QPrinter &printer, bool evaluateDDPageSize = false );
    //! Sets \a printer up to write the PDF file \a file (as beginPrint() does the paper).
    void beginPrintAsPDF( QPrinter &printer, const QString &file );
    /**
     * Paints the pages to export onto \a painter, active on \a printer,
     * each on a new page of the printer; with \a startNewPage the first one
     * too (an atlas prints its features one after the other so).
     */
    void doPrint( QPrinter &printer, QPainter &painter, bool startNewPage = false );
    //! Draws page \a page (0-based) over the whole device of \a painter.
    void renderPage( QPainter *painter, int page );
    //! Draws the region \a rect of the scene onto painter units 0..width, 0..height of the region.
    void renderRect( QPainter *painter, const QRectF &rect );
    //! Page \a page as an image at \a dpi (the print resolution when 0), or at \a imageSize; a null image when it would be too large.
    QImage printPageAsRaster( int page, QSize imageSize = QSize(), int dpi = 0 );
    QImage renderRectAsRaster( const QRectF &rect, QSize imageSize = QSize(), int dpi = 0 );
    //! The six world file parameters (A, B, C, D, E, F) of page 0, or of \a exportRegion.
    void computeWorldFileParameters( double &a, double &b, double &c, double &d, double &e, double &f ) const;
    void computeWorldFileParameters( const QRectF &exportRegion, double &a, double &b, double &c, double &d, double &e, double &f ) const;
    //! Writes the world file beside an exported image (its suffix's world file form); nothing without a reference map.
    void georeferenceOutput( const QString &file, OrvComposerMap *referenceMap = nullptr, const QRectF &exportRegion = QRectF(), double dpi = -1 ) const;
    //! The world file path for an image path (.png gives .pgw, .tif .tfw, other suffixes "w" appended).
    static QString worldFileName( const QString &imageFile );

    // XML
    bool writeXML( QDomElement &composerElem, QDomDocument &doc );
    bool readXML( const QDomElement &compositionElem, const QDomDocument &doc );
    /**
     * Replaces (or, without \a clearComposition, adds to) the composition
     * with a template. Each "[key]" of the template's text is replaced by
     * its value in \a substitutionMap first. The template is checked before
     * anything is cleared: a template that is not a composition leaves the
     * composition as it was and returns false.
     */
    bool loadFromTemplate( const QDomDocument &doc, QMap<QString, QString> *substitutionMap = nullptr, bool addUndoCommands = false, const bool clearComposition = true );
    //! Adds the items under \a elem (pasted or from a template); the new items are returned.
    QList<OrvComposerItem *> addItemsFromXML( const QDomElement &elem, const QDomDocument &doc, QMap<OrvComposerItem *, QString> *mapsToRestore = nullptr,
        bool addUndoCommands = false, QPointF *pos = nullptr, bool pasteInPlace = false );

  public slots:
    void loadDefaults();

  signals:
    void paperSizeChanged();
    void nPagesChanged();
    void printResolutionChanged();
    void selectedItemChanged( OrvComposerItem *selected );
    void composerItemGroupAdded( OrvComposerItemGroup *group );
    void composerLegendAdded( OrvComposerLegend *legend );
    void composerScaleBarAdded( OrvComposerScaleBar *scaleBar );
    void composerTableAdded( OrvComposerAttributeTable *table );
    void composerItemAdded( OrvComposerItem *item );
    void composerMapAdded( OrvComposerMap *map );
    void composerShapeAdded( OrvComposerShape *shape );
    void composerArrowAdded( OrvComposerArrow *arrow );
    void composerPolygonAdded( OrvComposerPolygon *polygon );
    void composerPolylineAdded( OrvComposerPolyline *polyline );
    void composerPictureAdded( OrvComposerPicture *picture );
    void composerLabelAdded( OrvComposerLabel *label );
    void composerHtmlFrameAdded( OrvComposerHtml *html, OrvComposerFrame *frame );
    void composerTableFrameAdded( OrvComposerAttributeTableV2 *table, OrvComposerFrame *frame );
    void itemRemoved( OrvComposerItem * );
    void refreshItemsTriggered();
    void statusMsgChanged( const QString &message );
    void variablesChanged();

  protected:
    void init();
    void drawBackground( QPainter *painter, const QRectF &rect ) override;
    void drawForeground( QPainter *painter, const QRectF &rect ) override;

  private:
    const OrvMapSettings *mMapSettings = nullptr;
    const OrvFeatureFilterProvider *mFeatureFilterProvider = nullptr;
    OrvMapRenderer *mMapRenderer = nullptr;
    PlotStyle mPlotStyle = Preview;
    double mPageWidth = 297;
    double mPageHeight = 210;
    double mSpaceBetweenPages = 10;
    QList<OrvPaperItem *> mPages;
    std::unique_ptr<OrvFillSymbolV2> mPageStyleSymbol;
    bool mPagesVisible = true;
    double mResizeMarginTop = 0, mResizeMarginRight = 0, mResizeMarginBottom = 0, mResizeMarginLeft = 0;

    QSet<OrvComposerMultiFrame *> mMultiFrames;
    int mPrintResolution = 300;
    bool mPrintAsRaster = false;
    bool mGenerateWorldFile = false;
    QPointer<QObject> mWorldFileMap;
    bool mUseAdvancedEffects = true;

    bool mSnapToGrid = false;
    bool mGridVisible = false;
    double mSnapGridResolution = 10;
    double mSnapGridOffsetX = 0;
    double mSnapGridOffsetY = 0;
    QPen mGridPen;
    GridStyle mGridStyle = Solid;
    bool mAlignmentSnap = true;
    bool mGuidesVisible = true;
    bool mSmartGuides = true;
    int mSnapTolerance = 5;
    QList<QGraphicsLineItem *> mSnapLines;
    bool mBoundingBoxesVisible = true;
    bool mPreventCursorChange = false;

    OrvComposerModel *mItemsModel = nullptr;
    QUndoStack *mUndoStack = nullptr;
    std::unique_ptr<OrvComposerItemCommand> mActiveItemCommand;
    std::unique_ptr<OrvComposerMultiFrameCommand> mActiveMultiFrameCommand;

    OrvAtlasComposition mAtlasComposition;
    AtlasMode mAtlasMode = AtlasOff;

    QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> mDataDefinedProperties;
    OrvObjectCustomProperties mCustomProperties;
    bool mExporting = false;
    //! The pages' items while an export draws page after page, else null.
    OrvExportIndex *mExportIndex = nullptr;
    //! The page batches living, while which pages added or taken away tell of it (and the latter set the bounds) when the last goes.
    int mPageBatches = 0;
    bool mPagesPending = false;
    bool mPagesRemovedPending = false;
    //! The layout items by page, for pageIsEmpty().
    std::unique_ptr<OrvPageItems> mPageItems;
    bool mDestroying = false;

    friend class OrvComposerItem;
    friend class OrvExportGuard;
    friend class OrvExportIndex;

    static QMap<QString, ItemFactory> &itemFactories();
    static QMap<QString, MultiFrameFactory> &multiFrameFactories();
    void addPaperItem();
    void removePaperItems();
    void deleteAndRemoveMultiFrames();
    //! \a item may have moved, changed its bounds or its scene: it finds its pages again before the next question.
    void itemPlaceChanged( OrvComposerItem *item );
    //! \a item is being deleted: it leaves the index of the items by page.
    void itemDeleted( const OrvComposerItem *item );
    void updatePaperItems();
    //! The page rectangle of page \a page (0-based) in scene coordinates.
    QRectF pageRect( int page ) const;
    void alignSelected( const std::function<double( const QRectF & )> &edge, const std::function<QPointF( OrvComposerItem *, double )> &move, bool extremeIsMin, bool horizontal );
    void deleteSnapLine( QGraphicsLineItem *line );
    //! Whether \a doc holds a composition element (the template check).
    static QDomElement compositionElement( const QDomDocument &doc );
    OrvComposerItem *readItemElement( const QDomElement &elem, const QDomDocument &doc );
    void readCompositionSettings( const QDomElement &compositionElem );
    //! Paints page \a page for an export; false when it cannot be drawn whole.
    bool paintPageTo( QPainter &painter, int page, int resolution );
    /**
     * Paints the pages to export onto \a device, each on a new page of the
     * device once \a painted (or with \a startNewPage the first one too);
     * sets \a painted when it begins a page, false when a page cannot be drawn whole.
     */
    bool paintPages( QPagedPaintDevice &device, QPainter &painter, int resolution, bool startNewPage, bool &painted );
    //! Draws the region for an export onto painter units 0..width, 0..height of the region (see below).
    bool drawRegion( QPainter *painter, const QRectF &rect );
    //! The items on \a page (from 0) from the index of an export in progress; false without one.
    bool exportIndexItems( int page, QList<QGraphicsItem *> &items ) const;
    //! Draws the region for an export into \a target; false (nothing drawn) when the scene's item lookup misses a visible item of it.
    bool drawRegion( QPainter *painter, const QRectF &target, const QRectF &rect, Qt::AspectRatioMode mode );
    //! The paper size with no margins, for paged output.
    void setUpPagedDevice( QPagedPaintDevice &device ) const;
};

#endif
