#ifndef ORVSYMBOLLAYERV2_H
#define ORVSYMBOLLAYERV2_H

#include <QColor>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QVariant>
#include <QVector>

#include "feature/orvfields.h"
#include "symbology/symbols/orvsymbolv2.h"

class QDomDocument;
class QDomElement;
class QPainter;
class OrvDxfExport;
class OrvExpression;
class OrvPaintEffect;

/**
 * One drawing step of a symbol (a marker shape, a line style, a fill) with
 * its colour, units and data-defined properties. A layer owns its
 * data-defined properties, its sub-symbol and its paint effect; copies of a
 * layer have copies of them.
 */
class ORVO_CORE_EXPORT OrvSymbolLayerV2
{
  public:
    virtual ~OrvSymbolLayerV2();

    virtual QColor color() const { return mColor; }
    virtual void setColor( const QColor &color ) { mColor = color; }
    virtual void setOutlineColor( const QColor &color ) { Q_UNUSED( color ); }
    virtual QColor outlineColor() const { return QColor(); }
    virtual void setFillColor( const QColor &color ) { Q_UNUSED( color ); }
    virtual QColor fillColor() const { return QColor(); }

    virtual QString layerType() const = 0;
    virtual void startRender( OrvSymbolV2RenderContext &context ) = 0;
    virtual void stopRender( OrvSymbolV2RenderContext &context ) = 0;
    virtual OrvSymbolLayerV2 *clone() const = 0;
    //! Writes the layer as SLD into element (by default a comment saying it cannot).
    virtual void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const;
    virtual QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const;
    virtual OrvStringMap properties() const = 0;
    virtual void drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size ) = 0;

    virtual OrvSymbolV2 *subSymbol() { return nullptr; }
    //! Takes symbol over; false (and symbol deleted) when the layer has no sub-symbol.
    virtual bool setSubSymbol( OrvSymbolV2 *symbol );
    OrvSymbolV2::SymbolType type() const { return mType; }
    virtual bool isCompatibleWithSymbol( OrvSymbolV2 *symbol ) const;
    void setLocked( bool locked ) { mLocked = locked; }
    bool isLocked() const { return mLocked; }
    virtual double estimateMaxBleed() const { return 0; }
    virtual void setOutputUnit( OrvSymbolV2::OutputUnit unit ) { Q_UNUSED( unit ); }
    virtual OrvSymbolV2::OutputUnit outputUnit() const { return OrvSymbolV2::Mixed; }
    virtual void setMapUnitScale( const OrvMapUnitScale &scale ) { Q_UNUSED( scale ); }
    virtual OrvMapUnitScale mapUnitScale() const { return OrvMapUnitScale(); }
    void setRenderingPass( int renderingPass ) { mRenderingPass = renderingPass; }
    int renderingPass() const { return mRenderingPass; }
    virtual QSet<QString> usedAttributes() const;

    // Data-defined properties, by property name ("size", "angle", "color"...).
    virtual const OrvExpression *dataDefinedProperty( const QString &property ) const;
    virtual QString dataDefinedPropertyString( const QString &property ) const;
    virtual void setDataDefinedProperty( const QString &property, const QString &expressionString );
    virtual OrvDataDefined *getDataDefinedProperty( const QString &property ) const;
    //! Takes dataDefined over (null removes the property).
    virtual void setDataDefinedProperty( const QString &property, OrvDataDefined *dataDefined );
    virtual void removeDataDefinedProperty( const QString &property );
    virtual void removeDataDefinedProperties();
    virtual bool hasDataDefinedProperties() const;
    virtual bool hasDataDefinedProperty( const QString &property ) const;
    //! The value of an active property for the context's feature; defaultVal (ok false) when it has none or it fails.
    virtual QVariant evaluateDataDefinedProperty( const QString &property, const OrvSymbolV2RenderContext &context,
                                                  const QVariant &defaultVal = QVariant(), bool *ok = nullptr ) const;
    virtual QVariant evaluateDataDefinedProperty( const QString &property, const OrvFeature *feature,
                                                  const QVariant &defaultVal = QVariant(), bool *ok = nullptr ) const;

    //! The effect the layer draws through (null: it draws straight to the painter); kept by the layer.
    OrvPaintEffect *paintEffect() const { return mPaintEffect; }
    //! Takes \a effect over (null for none); the effect held before is deleted.
    void setPaintEffect( OrvPaintEffect *effect );
    //! Gives up the layer's effect to the caller (the layer then has none).
    OrvPaintEffect *takePaintEffect();

    /**
     * Writes the layer's own entities for the context's feature into the
     * drawing (mmMapUnitScaleFactor: drawing units a millimetre; shift, in
     * drawing units, moves them); false when the layer leaves the feature to
     * the export, which then draws it with the colours and width below.
     */
    virtual bool writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName,
                           OrvSymbolV2RenderContext &context, QPointF shift = QPointF( 0.0, 0.0 ) ) const;
    //! The outline width in drawing units (0: the thinnest line).
    virtual double dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const;
    virtual double dxfOffset( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const;
    virtual QColor dxfColor( OrvSymbolV2RenderContext &context ) const;
    virtual double dxfAngle( OrvSymbolV2RenderContext &context ) const;
    virtual QVector<qreal> dxfCustomDashPattern( OrvSymbolV2::OutputUnit &unit ) const;
    virtual Qt::PenStyle dxfPenStyle() const;
    virtual QColor dxfBrushColor( OrvSymbolV2RenderContext &context ) const;
    virtual Qt::BrushStyle dxfBrushStyle() const;

  protected:
    OrvSymbolLayerV2( OrvSymbolV2::SymbolType type, bool locked = false );
    //! Copies the layer with its own copies of the data-defined properties.
    OrvSymbolLayerV2( const OrvSymbolLayerV2 &other );
    OrvSymbolLayerV2 &operator=( const OrvSymbolLayerV2 &other );

    virtual void prepareExpressions( const OrvFields *fields, double scale = -1.0 );
    virtual void prepareExpressions( const OrvSymbolV2RenderContext &context );
    virtual const OrvExpression *expression( const QString &property ) const;
    //! Writes the data-defined properties into stringMap (as "<name>_dd_..." keys).
    void saveDataDefinedProperties( OrvStringMap &stringMap ) const;
    //! Reads back what saveDataDefinedProperties() wrote.
    void restoreDataDefinedProperties( const OrvStringMap &stringMap );
    //! Replaces this layer's data-defined properties by copies of destLayer's... of the given layer's.
    void copyDataDefinedProperties( OrvSymbolLayerV2 *destLayer ) const;
    //! Gives destLayer a copy of this layer's paint effect (none when this layer has none).
    void copyPaintEffect( OrvSymbolLayerV2 *destLayer ) const;

    OrvSymbolV2::SymbolType mType;
    bool mLocked;
    QColor mColor;
    int mRenderingPass = 0;
    QMap<QString, OrvDataDefined *> mDataDefinedProperties;
    OrvPaintEffect *mPaintEffect = nullptr;
    OrvFields mFields;
};

/**
 * Base of the layers of marker symbols: a shape of a size, turned by an
 * angle, moved by an offset, anchored at the point by its centre or a side.
 */
class ORVO_CORE_EXPORT OrvMarkerSymbolLayerV2 : public OrvSymbolLayerV2
{
  public:
    enum HorizontalAnchorPoint
    {
      Left,
      HCenter,
      Right
    };
    enum VerticalAnchorPoint
    {
      Top,
      VCenter,
      Bottom
    };

    void startRender( OrvSymbolV2RenderContext &context ) override;
    virtual void renderPoint( QPointF point, OrvSymbolV2RenderContext &context ) = 0;
    void drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size ) override;

    void setAngle( double angle ) { mAngle = angle; }
    double angle() const { return mAngle; }
    void setLineAngle( double lineAngle ) { mLineAngle = lineAngle; }
    //! Virtual: a layer drawn from sizes of its own scales them with it.
    virtual void setSize( double size ) { mSize = size; }
    double size() const { return mSize; }
    void setSizeUnit( OrvSymbolV2::OutputUnit unit ) { mSizeUnit = unit; }
    OrvSymbolV2::OutputUnit sizeUnit() const { return mSizeUnit; }
    void setSizeMapUnitScale( const OrvMapUnitScale &scale ) { mSizeMapUnitScale = scale; }
    const OrvMapUnitScale &sizeMapUnitScale() const { return mSizeMapUnitScale; }
    void setScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod ) { mScaleMethod = scaleMethod; }
    OrvSymbolV2::ScaleMethod scaleMethod() const { return mScaleMethod; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    QPointF offset() const { return mOffset; }
    void setOffsetUnit( OrvSymbolV2::OutputUnit unit ) { mOffsetUnit = unit; }
    OrvSymbolV2::OutputUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const OrvMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setHorizontalAnchorPoint( HorizontalAnchorPoint h ) { mHorizontalAnchorPoint = h; }
    HorizontalAnchorPoint horizontalAnchorPoint() const { return mHorizontalAnchorPoint; }
    void setVerticalAnchorPoint( VerticalAnchorPoint v ) { mVerticalAnchorPoint = v; }
    VerticalAnchorPoint verticalAnchorPoint() const { return mVerticalAnchorPoint; }

    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    //! Writes the marker as an SLD Graphic into element (by default a comment saying it cannot).
    virtual void writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    //! The painter-unit box the marker covers when drawn at point (empty by default).
    virtual QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context );

  protected:
    OrvMarkerSymbolLayerV2( bool locked = false );

    //! The offset in painter units (data-defined offset and anchor applied).
    void markerOffset( OrvSymbolV2RenderContext &context, double &offsetX, double &offsetY ) const;
    void markerOffset( OrvSymbolV2RenderContext &context, double width, double height, double &offsetX, double &offsetY ) const;
    void markerOffset( OrvSymbolV2RenderContext &context, double width, double height,
                       OrvSymbolV2::OutputUnit widthUnit, OrvSymbolV2::OutputUnit heightUnit,
                       double &offsetX, double &offsetY, const OrvMapUnitScale &widthMapUnitScale, const OrvMapUnitScale &heightMapUnitScale ) const;
    //! offset turned by angle degrees clockwise.
    static QPointF _rotatedOffset( QPointF offset, double angle );

    /**
     * Reads the keys that every marker's properties map shares: offset,
     * offset and size units and map unit scales, anchor points. Keys that
     * are missing or malformed leave the current settings.
     */
    void restoreMarkerPlacement( const OrvStringMap &props );
    /**
     * Writes the keys that every marker's properties map shares: size,
     * angle, offset, their units and map unit scales, the scale method and
     * the anchor points.
     */
    void saveMarkerPlacement( OrvStringMap &map ) const;
    /**
     * The angle (where the SLD graphic's rotation is a finite number) and
     * the offset (where it has a displacement) of an SLD graphic element;
     * both are left as they are otherwise.
     */
    static void placementFromSld( QDomElement &graphic, double &angle, QPointF &offset );

    double mAngle = 0;
    double mLineAngle = 0;
    double mSize = 2.0;
    OrvSymbolV2::OutputUnit mSizeUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mSizeMapUnitScale;
    QPointF mOffset;
    OrvSymbolV2::OutputUnit mOffsetUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOffsetMapUnitScale;
    OrvSymbolV2::ScaleMethod mScaleMethod = OrvSymbolV2::ScaleDiameter;
    HorizontalAnchorPoint mHorizontalAnchorPoint = HCenter;
    VerticalAnchorPoint mVerticalAnchorPoint = VCenter;
};

#endif
