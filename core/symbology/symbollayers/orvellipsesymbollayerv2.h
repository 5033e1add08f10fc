#ifndef ORVELLIPSESYMBOLLAYERV2_H
#define ORVELLIPSESYMBOLLAYERV2_H

#include <QPainterPath>
#include <QPen>
#include <QBrush>

#include "symbology/symbollayers/orvoutlinedmarker.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"

/**
 * A marker of a width and a height, each in its own unit: an ellipse, a
 * rectangle, a diamond, a cross, a triangle, a half triangle or a half
 * circle, named by its symbol name, filled with the layer's colour and
 * outlined with a pen of its own.
 */
class ORVO_CORE_EXPORT OrvEllipseSymbolLayerV2 : public OrvOutlinedMarker<OrvMarkerSymbolLayerV2>
{
  public:
    OrvEllipseSymbolLayerV2();

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );
    //! The symbol names the layer draws.
    static QStringList symbolNames();

    void renderPoint( QPointF point, OrvSymbolV2RenderContext &context ) override;
    QString layerType() const override;
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    OrvEllipseSymbolLayerV2 *clone() const override;
    OrvStringMap properties() const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    QRectF bounds( QPointF point, OrvSymbolV2RenderContext &context ) override;
    //! The symbol at each point of a point feature: a hatch of the fill colour and the outline as polylines.
    bool writeDxf( OrvDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName, OrvSymbolV2RenderContext &context,
                   QPointF shift = QPointF( 0.0, 0.0 ) ) const override;

    //! Width and height scale with the marker's size, keeping their proportion.
    void setSize( double size ) override;

    void setSymbolName( const QString &name ) { mSymbolName = name; }
    QString symbolName() const { return mSymbolName; }
    void setSymbolWidth( double w ) { mSymbolWidth = w; }
    double symbolWidth() const { return mSymbolWidth; }
    void setSymbolWidthUnit( OrvSymbolV2::OutputUnit unit ) { mSymbolWidthUnit = unit; }
    OrvSymbolV2::OutputUnit symbolWidthUnit() const { return mSymbolWidthUnit; }
    void setSymbolWidthMapUnitScale( const OrvMapUnitScale &scale ) { mSymbolWidthMapUnitScale = scale; }
    const OrvMapUnitScale &symbolWidthMapUnitScale() const { return mSymbolWidthMapUnitScale; }
    void setSymbolHeight( double h ) { mSymbolHeight = h; }
    double symbolHeight() const { return mSymbolHeight; }
    void setSymbolHeightUnit( OrvSymbolV2::OutputUnit unit ) { mSymbolHeightUnit = unit; }
    OrvSymbolV2::OutputUnit symbolHeightUnit() const { return mSymbolHeightUnit; }
    void setSymbolHeightMapUnitScale( const OrvMapUnitScale &scale ) { mSymbolHeightMapUnitScale = scale; }
    const OrvMapUnitScale &symbolHeightMapUnitScale() const { return mSymbolHeightMapUnitScale; }
    Qt::PenStyle outlineStyle() const { return mOutlineStyle; }
    void setOutlineStyle( Qt::PenStyle style ) { mOutlineStyle = style; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }

    void setFillColor( const QColor &c ) override { setColor( c ); }
    QColor fillColor() const override { return color(); }
    void setOutlineColor( const QColor &c ) override { mOutlineColor = c; }
    QColor outlineColor() const override { return mOutlineColor; }

    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;

  private:
    //! The outline of the named symbol, width by height painter units, centred on 0, 0.
    static QPainterPath symbolPath( const QString &name, double width, double height );
    //! Size, offset and angle for the context's feature, in painter units.
    QTransform drawTransform( QPointF point, OrvSymbolV2RenderContext &context, double &width, double &height, QString &name ) const;
    double outlineWidthPx( OrvSymbolV2RenderContext &context ) const;
    //! The outline's pen style and join style, data-defined where set.
    Qt::PenStyle outlineStyle( OrvSymbolV2RenderContext &context ) const;
    Qt::PenJoinStyle penJoinStyle( OrvSymbolV2RenderContext &context ) const;
    //! The drawn angle in degrees: the data-defined one or the layer's, plus the line's.
    double markerAngle( OrvSymbolV2RenderContext &context ) const;
    //! The size that width and height are relative to.
    double sizeReference() const;

    QString mSymbolName = QStringLiteral( "circle" );
    double mSymbolWidth = 4.0;
    OrvSymbolV2::OutputUnit mSymbolWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mSymbolWidthMapUnitScale;
    double mSymbolHeight = 3.0;
    OrvSymbolV2::OutputUnit mSymbolHeightUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mSymbolHeightMapUnitScale;
    QColor mOutlineColor = QColor( 35, 35, 35 );
    Qt::PenStyle mOutlineStyle = Qt::SolidLine;
    Qt::PenJoinStyle mPenJoinStyle = Qt::MiterJoin;

    QPainterPath mPainterPath;
    QPen mPen;
    QBrush mBrush;
};

#endif
