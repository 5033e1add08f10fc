#ifndef ORVSIMPLELINESYMBOLLAYERV2_H
#define ORVSIMPLELINESYMBOLLAYERV2_H

#include <QPen>
#include <QVector>

#include "symbology/symbollayers/orvlinesymbollayerv2.h"

#define DEFAULT_SIMPLELINE_COLOR QColor( 0, 0, 0 )
#define DEFAULT_SIMPLELINE_WIDTH 0.26
#define DEFAULT_SIMPLELINE_PENSTYLE Qt::SolidLine
#define DEFAULT_SIMPLELINE_JOINSTYLE Qt::BevelJoin
#define DEFAULT_SIMPLELINE_CAPSTYLE Qt::SquareCap

/**
 * A line drawn with a pen: colour, width, pen style, join and cap, or a
 * dash pattern of its own whose lengths have their own unit. Polygon
 * outlines may be drawn inside the polygon only.
 */
class ORVO_CORE_EXPORT OrvSimpleLineSymbolLayerV2 : public OrvLineSymbolLayerV2
{
  public:
    OrvSimpleLineSymbolLayerV2( const QColor &color = DEFAULT_SIMPLELINE_COLOR, double width = DEFAULT_SIMPLELINE_WIDTH,
                                Qt::PenStyle penStyle = DEFAULT_SIMPLELINE_PENSTYLE );
    OrvSimpleLineSymbolLayerV2( const OrvSimpleLineSymbolLayerV2 &other ) = default;
    OrvSimpleLineSymbolLayerV2 &operator=( const OrvSimpleLineSymbolLayerV2 &other ) = default;

    //! A layer from properties(); malformed values take the defaults.
    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );
    //! A layer from an SLD LineSymbolizer (null when it has no stroke).
    static OrvSymbolLayerV2 *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SimpleLine" ); }
    void startRender( OrvSymbolV2RenderContext &context ) override;
    void stopRender( OrvSymbolV2RenderContext &context ) override;
    void renderPolyline( const QPolygonF &points, OrvSymbolV2RenderContext &context ) override;
    void renderPolygonOutline( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvSimpleLineSymbolLayerV2 *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, OrvStringMap props ) const override;
    QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    double estimateMaxBleed() const override;
    double dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const override;
    double dxfOffset( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const override;
    QColor dxfColor( OrvSymbolV2RenderContext &context ) const override;
    QVector<qreal> dxfCustomDashPattern( OrvSymbolV2::OutputUnit &unit ) const override;
    Qt::PenStyle dxfPenStyle() const override;

    Qt::PenStyle penStyle() const { return mPenStyle; }
    void setPenStyle( Qt::PenStyle style ) { mPenStyle = style; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }
    Qt::PenCapStyle penCapStyle() const { return mPenCapStyle; }
    void setPenCapStyle( Qt::PenCapStyle style ) { mPenCapStyle = style; }
    bool useCustomDashPattern() const { return mUseCustomDashPattern; }
    void setUseCustomDashPattern( bool b ) { mUseCustomDashPattern = b; }
    OrvSymbolV2::OutputUnit customDashPatternUnit() const { return mCustomDashPatternUnit; }
    void setCustomDashPatternUnit( OrvSymbolV2::OutputUnit unit ) { mCustomDashPatternUnit = unit; }
    const OrvMapUnitScale &customDashPatternMapUnitScale() const { return mCustomDashPatternMapUnitScale; }
    void setCustomDashPatternMapUnitScale( const OrvMapUnitScale &scale ) { mCustomDashPatternMapUnitScale = scale; }
    QVector<qreal> customDashVector() const { return mCustomDashVector; }
    void setCustomDashVector( const QVector<qreal> &vector ) { mCustomDashVector = vector; }
    bool drawInsidePolygon() const { return mDrawInsidePolygon; }
    void setDrawInsidePolygon( bool drawInsidePolygon ) { mDrawInsidePolygon = drawInsidePolygon; }

  private:
    //! The pen for the context's feature (data-defined width, colour, dashes, join and cap applied).
    QPen penFor( OrvSymbolV2RenderContext &context ) const;
    //! Sets the dash pattern of pen from dashes in the dash unit (painter-unit lengths over the pen width).
    void applyDashes( QPen &pen, const QVector<qreal> &dashes, OrvSymbolV2RenderContext &context ) const;

    Qt::PenStyle mPenStyle;
    Qt::PenJoinStyle mPenJoinStyle = DEFAULT_SIMPLELINE_JOINSTYLE;
    Qt::PenCapStyle mPenCapStyle = DEFAULT_SIMPLELINE_CAPSTYLE;
    QPen mPen;
    QPen mSelPen;
    bool mUseCustomDashPattern = false;
    OrvSymbolV2::OutputUnit mCustomDashPatternUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mCustomDashPatternMapUnitScale;
    QVector<qreal> mCustomDashVector;
    bool mDrawInsidePolygon = false;
};

#endif
