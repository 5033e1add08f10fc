/*
 * Declares a polygon fill layer whose settings are kept apart from the painting objects built from
 * them. The inline setters change only the stored style, colour, width and offset values, and the
 * brushes and pens stay as they are until other code sets them. Fill colour lives in the base
 * class and is reached through color() and setColor(), while the border colour is a field here.
 * Border width and offset are plain numbers that mean something only together with their own unit
 * and map unit scale.
 */
#ifndef ORVSIMPLEFILLSYMBOLLAYERV2_H
#define ORVSIMPLEFILLSYMBOLLAYERV2_H

#include <QBrush>
#include <QPen>

#include "symbology/symbollayers/orvfillsymbollayerv2.h"

#define DEFAULT_SIMPLEFILL_COLOR QColor( 0, 0, 255 )
#define DEFAULT_SIMPLEFILL_STYLE Qt::SolidPattern
#define DEFAULT_SIMPLEFILL_BORDERCOLOR QColor( 0, 0, 0 )
#define DEFAULT_SIMPLEFILL_BORDERSTYLE Qt::SolidLine
// The number is read in the border width unit, which starts as millimetres, so a default border is
// 0.26 mm wide.
#define DEFAULT_SIMPLEFILL_BORDERWIDTH 0.26
#define DEFAULT_SIMPLEFILL_JOINSTYLE Qt::BevelJoin

/**
 * A polygon filled with a brush of the layer's colour and style and
 * outlined with a pen of its own, both optionally moved by an offset.
 */
class ORVO_CORE_EXPORT OrvSimpleFillSymbolLayerV2 : public OrvFillSymbolLayerV2
{
  public:
    // Every argument has a default, so this also serves as the default constructor. There is no
    // unit argument: a width passed here counts as millimetres until setBorderWidthUnit() or
    // setOutputUnit() says otherwise.
    OrvSimpleFillSymbolLayerV2( const QColor &color = DEFAULT_SIMPLEFILL_COLOR, Qt::BrushStyle style = DEFAULT_SIMPLEFILL_STYLE,
                                const QColor &borderColor = DEFAULT_SIMPLEFILL_BORDERCOLOR, Qt::PenStyle borderStyle = DEFAULT_SIMPLEFILL_BORDERSTYLE,
                                double borderWidth = DEFAULT_SIMPLEFILL_BORDERWIDTH, Qt::PenJoinStyle penJoinStyle = DEFAULT_SIMPLEFILL_JOINSTYLE );
    OrvSimpleFillSymbolLayerV2( const OrvSimpleFillSymbolLayerV2 &other ) = default;
    OrvSimpleFillSymbolLayerV2 &operator=( const OrvSimpleFillSymbolLayerV2 &other ) = default;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD PolygonSymbolizer (null when it has neither fill nor stroke).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SimpleFill" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvSimpleFillSymbolLayerV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const override;
    double estimateMaxBleed() const override;
    // Fill colour and layer colour are one value, so a change through setColor() shows up here
    // too.
    QColor fillColor() const override { return color(); }
    void setFillColor( const QColor &color ) override { setColor( color ); }
    // Reads the same field as borderColor(); the two pairs of accessors are interchangeable.
    QColor outlineColor() const override { return mBorderColor; }
    void setOutlineColor( const QColor &color ) override { mBorderColor = color; }
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    //! The border's width in drawing units (0 without a border).
    double dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const override;
    QColor dxfColor( OrvSymbolV2RenderContext &context ) const override;
    double dxfAngle( OrvSymbolV2RenderContext &context ) const override;
    Qt::PenStyle dxfPenStyle() const override;
    QColor dxfBrushColor( OrvSymbolV2RenderContext &context ) const override;
    Qt::BrushStyle dxfBrushStyle() const override;

    Qt::BrushStyle brushStyle() const { return mBrushStyle; }
    void setBrushStyle( Qt::BrushStyle style ) { mBrushStyle = style; }
    QColor borderColor() const { return mBorderColor; }
    void setBorderColor( const QColor &borderColor ) { mBorderColor = borderColor; }
    Qt::PenStyle borderStyle() const { return mBorderStyle; }
    void setBorderStyle( Qt::PenStyle borderStyle ) { mBorderStyle = borderStyle; }
    double borderWidth() const { return mBorderWidth; }
    // Stores the number without conversion or range check. Changing the unit later does not
    // rescale it: 0.5 set in millimetres becomes 0.5 map units after a switch to MapUnit.
    void setBorderWidth( double borderWidth ) { mBorderWidth = borderWidth; }
    OrvSymbolV2::OutputUnit borderWidthUnit() const { return mBorderWidthUnit; }
    void setBorderWidthUnit( OrvSymbolV2::OutputUnit unit ) { mBorderWidthUnit = unit; }
    const OrvMapUnitScale &borderWidthMapUnitScale() const { return mBorderWidthMapUnitScale; }
    void setBorderWidthMapUnitScale( const OrvMapUnitScale &scale ) { mBorderWidthMapUnitScale = scale; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }
    QPointF offset() const { return mOffset; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    OrvSymbolV2::OutputUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetUnit( OrvSymbolV2::OutputUnit unit ) { mOffsetUnit = unit; }
    const OrvMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setOffsetMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }

  private:
    // Brushes and pens come in a normal and a selected variant. The setters above do not refresh
    // them.
    QBrush mBrush;
    QBrush mSelBrush;
    // Has no initializer here, nor do the border style, border width and join style, so every
    // constructor that is added must set all four.
    Qt::BrushStyle mBrushStyle;
    QColor mBorderColor;
    Qt::PenStyle mBorderStyle;
    double mBorderWidth;
    OrvSymbolV2::OutputUnit mBorderWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mBorderWidthMapUnitScale;
    Qt::PenJoinStyle mPenJoinStyle;
    QPen mPen;
    QPen mSelPen;
    // A default QPointF is (0, 0), so a new layer is not moved.
    QPointF mOffset;
    OrvSymbolV2::OutputUnit mOffsetUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOffsetMapUnitScale;
};

#endif
