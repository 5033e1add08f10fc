#ifndef ORVCOMPOSERITEM_H
#define ORVCOMPOSERITEM_H

#include <QColor>
#include <QFont>
#include <QGraphicsRectItem>
#include <QPainter>

#include "composer/orvcomposerobject.h"
#include "composer/orvcomposeritemcommand.h"

class QGraphicsLineItem;
class OrvComposerEffect;
class OrvComposerItemGroup;

/**
 * An item placed on the pages of a composition: a rectangle in millimetres
 * with a frame, a background, a rotation, a blend mode and a transparency.
 * Subclasses draw their content in paint() and write their own element in
 * writeXML(), which holds the common "ComposerItem" element of _writeXML().
 */
class ORVO_CORE_EXPORT OrvComposerItem : public OrvComposerObject, public QGraphicsRectItem
{
    Q_OBJECT

  public:
    enum ItemType
    {
      ComposerItem = UserType + 100,
      ComposerArrow,
      ComposerItemGroup,
      ComposerLabel,
      ComposerLegend,
      ComposerMap,
      ComposerPaper,
      ComposerPicture,
      ComposerScaleBar,
      ComposerShape,
      ComposerPolygon,
      ComposerPolyline,
      ComposerTable,
      ComposerAttributeTable,
      ComposerTextTable,
      ComposerFrame,
    };

    enum MouseMoveAction
    {
      MoveItem,
      ResizeUp,
      ResizeDown,
      ResizeLeft,
      ResizeRight,
      ResizeLeftUp,
      ResizeRightUp,
      ResizeLeftDown,
      ResizeRightDown,
      NoAction,
    };

    enum ItemPositionMode
    {
      UpperLeft,
      UpperMiddle,
      UpperRight,
      MiddleLeft,
      Middle,
      MiddleRight,
      LowerLeft,
      LowerMiddle,
      LowerRight,
    };

    enum ZoomMode
    {
      Zoom = 0,
      ZoomRecenter,
      ZoomToPoint,
      NoZoom,
    };

    /**
     * Marks a page that the composition keeps in its list of pages and
     * deletes itself: such a page is not a child of the composition as a
     * QObject, so that taking it away does not search the composition's
     * children for it.
     */
    struct PageOfComposition {};

    explicit OrvComposerItem( OrvComposition *composition, bool manageZValue = true );
    OrvComposerItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition, bool manageZValue = true );
    ~OrvComposerItem() override;

    int type() const override { return ComposerItem; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget = nullptr ) override;

    //! Whether the item was removed from its composition (kept for undo).
    virtual bool isRemoved() const { return mRemoved; }
    void setIsRemoved( bool removed );

    virtual void setSelected( bool s );
    virtual bool selected() const { return isSelected(); }

    virtual void moveContent( double dx, double dy ) { Q_UNUSED( dx ) Q_UNUSED( dy ) }
    virtual void zoomContent( int delta, double x, double y ) { Q_UNUSED( delta ) Q_UNUSED( x ) Q_UNUSED( y ) }
    virtual void zoomContent( const double factor, const QPointF point, const ZoomMode mode = Zoom ) { Q_UNUSED( factor ) Q_UNUSED( point ) Q_UNUSED( mode ) }

    int page() const;
    QPointF pagePos() const;
    void updatePagePos( double newPageWidth, double newPageHeight );

    void move( double dx, double dy );
    void setItemPosition( double x, double y, ItemPositionMode itemPoint = UpperLeft, int page = -1 );
    void setItemPosition( double x, double y, double width, double height, ItemPositionMode itemPoint = UpperLeft, bool posIncludesFrame = false, int page = -1 );
    ItemPositionMode lastUsedPositionMode() const { return mLastUsedPositionMode; }

    //! Places and sizes the item: position and size in millimetres of the scene.
    virtual void setSceneRect( const QRectF &rectangle );

    // The rectangle's and the pen's setters, which change the item's bounds,
    // tell the composition, which keeps its items by page.
    void setRect( const QRectF &rectangle );
    void setRect( qreal x, qreal y, qreal width, qreal height ) { setRect( QRectF( x, y, width, height ) ); }
    void setPen( const QPen &pen );

    //! Writes the item as a "ComposerBaseItem" element (subclasses write their own) under \a elem.
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    //! Reads the element writeXML() wrote.
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;

    //! Appends the common "ComposerItem" element (position, size, frame...) to \a itemElem.
    bool _writeXML( QDomElement &itemElem, QDomDocument &doc ) const;
    //! Reads the common "ComposerItem" element (\a itemElem is that element).
    bool _readXML( const QDomElement &itemElem, const QDomDocument &doc );

    bool hasFrame() const { return mFrame; }
    virtual void setFrameEnabled( const bool drawFrame );
    virtual void setFrameOutlineColor( const QColor &color );
    QColor frameOutlineColor() const { return pen().color(); }
    virtual void setFrameOutlineWidth( const double outlineWidth );
    double frameOutlineWidth() const { return pen().widthF(); }
    Qt::PenJoinStyle frameJoinStyle() const { return mFrameJoinStyle; }
    void setFrameJoinStyle( const Qt::PenJoinStyle style );
    virtual double estimatedFrameBleed() const;
    virtual QRectF rectWithFrame() const;

    bool hasBackground() const { return mBackground; }
    void setBackgroundEnabled( const bool drawBackground );
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor( const QColor &backgroundColor );

    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( const QPainter::CompositionMode blendMode );
    int transparency() const { return mTransparency; }
    void setTransparency( const int transparency );
    bool effectsEnabled() const { return mEffectsEnabled; }
    void setEffectsEnabled( const bool effectsEnabled );
    //! The effect that draws the item with its blend mode (owned by the item).
    OrvComposerEffect *effect() const { return mEffect; }

    //! Adds an item to this one: groups hold items, other items ignore it.
    virtual void addItem( OrvComposerItem *item ) { Q_UNUSED( item ) }
    virtual void removeItems() {}

    virtual void beginItemCommand( const QString &text ) { beginCommand( text ); }
    virtual void endItemCommand() { endCommand(); }
    void beginCommand( const QString &commandText, OrvComposerMergeCommand::Context c = OrvComposerMergeCommand::Unknown );
    void endCommand();
    void cancelCommand();

    bool positionLock() const { return mItemPositionLocked; }
    void setPositionLock( const bool lock );

    double itemRotation( const PropertyValueType valueType = EvaluatedValue ) const;
    //! The stored rotation (deprecated form of itemRotation()).
    double rotation() const { return mItemRotation; }
    virtual void setRotation( double r );
    virtual void setItemRotation( const double r, const bool adjustPosition = false );

    virtual void updateItem() { QGraphicsRectItem::update(); }

    QString id() const { return mId; }
    virtual void setId( const QString &id );
    QString uuid() const { return mUuid; }
    //! A new uuid: for an item pasted beside the one it copies.
    void renewUuid();
    virtual QString displayName() const;

    virtual void setVisibility( const bool visible );
    bool excludeFromExports( const PropertyValueType valueType = EvaluatedValue );
    virtual void setExcludeFromExports( const bool exclude );

    bool isGroupMember() const { return mIsGroupMember; }
    void setIsGroupMember( const bool isGroupMember );

    virtual int numberExportLayers() const { return 0; }
    virtual void setCurrentExportLayer( const int layerIdx = -1 ) { mCurrentExportLayer = layerIdx; }
    int currentExportLayer() const { return mCurrentExportLayer; }

    OrvExpressionContext *createExpressionContext() const override;

    // Text helpers in millimetres (deprecated forms of OrvComposerUtils').
    void drawText( QPainter *p, double x, double y, const QString &text, const QFont &font, const QColor &c = QColor() ) const;
    void drawText( QPainter *p, const QRectF &rect, const QString &text, const QFont &font, Qt::AlignmentFlag halignment = Qt::AlignLeft, Qt::AlignmentFlag valignment = Qt::AlignTop, int flags = Qt::TextWordWrap ) const;
    double textWidthMillimeters( const QFont &font, const QString &text ) const;
    double fontHeightCharacterMM( const QFont &font, QChar c ) const;
    double fontAscentMillimeters( const QFont &font ) const;
    double fontDescentMillimeters( const QFont &font ) const;
    double fontHeightMillimeters( const QFont &font ) const;
    double pixelFontSize( double pointSize ) const;
    QFont scaledFontPixelSize( const QFont &font ) const;

    // Rotation geometry of the item (deprecated forms of OrvComposerUtils').
    bool imageSizeConsideringRotation( double &width, double &height, double rotation ) const;
    bool imageSizeConsideringRotation( double &width, double &height ) const;
    QRectF largestRotatedRectWithinBounds( QRectF originalRect, QRectF boundsRect, double rotation ) const;
    bool cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height, double rotation ) const;
    bool cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height ) const;
    void sizeChangedByRotation( double &width, double &height, double rotation );
    void sizeChangedByRotation( double &width, double &height );
    void rotate( double angle, double &x, double &y ) const;

  public slots:
    void repaint() override;
    void refreshDataDefinedProperty( DataDefinedProperty property = AllProperties, const OrvExpressionContext *context = nullptr ) override;

  signals:
    void lockChanged();
    void frameChanged();
    void sizeChanged();
    void itemRotationChanged( double newRotation );

  protected:
    virtual void drawSelectionBoxes( QPainter *p );
    virtual void drawFrame( QPainter *p );
    virtual void drawBackground( QPainter *p );
    //! Draws an arrow head at (x, y) pointing along \a angle (degrees).
    void drawArrowHead( QPainter *p, double x, double y, double angle, double arrowHeadWidth ) const;
    double angle( QPointF p1, QPointF p2 ) const;
    double rectHandlerBorderTolerance() const;
    double lockSymbolSize() const;
    double horizontalViewScaleFactor() const;


    QGraphicsLineItem *hAlignSnapItem();
    void deleteHAlignSnapItem();
    QGraphicsLineItem *vAlignSnapItem();
    void deleteVAlignSnapItem();
    void deleteAlignItems();

    //! The rectangle after the data-defined position and size apply to \a newRect.
    QRectF evalItemRect( const QRectF &newRect, const bool resizeOnly = false, const OrvExpressionContext *context = nullptr );
    //! False while the composition exports and the item is excluded from exports.
    bool shouldDrawItem() const;

    QVariant itemChange( GraphicsItemChange change, const QVariant &value ) override;
    //! For a page the composition keeps (and deletes) itself: see PageOfComposition.
    OrvComposerItem( qreal x, qreal y, qreal width, qreal height, OrvComposition *composition, PageOfComposition );
    //! As QGraphicsItem's, and the composition finds the item's pages again after the change.
    void prepareGeometryChange();

    bool mRemoved = false;
    bool mFrame = false;
    bool mBackground = true;
    QColor mBackgroundColor = QColor( 255, 255, 255, 255 );
    Qt::PenJoinStyle mFrameJoinStyle = Qt::MiterJoin;
    bool mItemPositionLocked = false;
    double mItemRotation = 0;
    double mEvaluatedItemRotation = 0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    bool mEffectsEnabled = true;
    OrvComposerEffect *mEffect = nullptr;
    int mTransparency = 0;
    bool mExcludeFromExports = false;
    bool mEvaluatedExcludeFromExports = false;
    bool mIsGroupMember = false;
    int mCurrentExportLayer = -1;
    ItemPositionMode mLastUsedPositionMode = UpperLeft;
    QString mId;
    QString mUuid;
    QGraphicsLineItem *mHAlignSnapItem = nullptr;
    QGraphicsLineItem *mVAlignSnapItem = nullptr;
    bool mManageZValue = true;

  private:
    void init( bool manageZValue, bool childOfComposition = true );
    void applyPen();
    void applyItemRotation( double rotation, bool adjustPosition );
    void refreshBlendEffect();
};

#endif
