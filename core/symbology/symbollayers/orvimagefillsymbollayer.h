#ifndef ORVIMAGEFILLSYMBOLLAYER_H
#define ORVIMAGEFILLSYMBOLLAYER_H

#include <QBrush>
#include <QPainterPath>

#include "symbology/symbollayers/orvfillsymbollayerv2.h"

class OrvLineSymbolV2;

/**
 * Base of the fills that paint a pattern (an image, an SVG picture, lines
 * or markers) inside a polygon and draw its outline with an optional line
 * symbol. The pattern is anchored to the painter, so that it runs on
 * across neighbouring polygons. The layer owns its outline symbol; copies
 * have copies of it.
 */
class ORVO_CORE_EXPORT OrvImageFillSymbolLayer : public OrvFillSymbolLayerV2
{
  public:
    OrvImageFillSymbolLayer();
    OrvImageFillSymbolLayer( const OrvImageFillSymbolLayer &other );
    OrvImageFillSymbolLayer &operator=( const OrvImageFillSymbolLayer &other );
    ~OrvImageFillSymbolLayer() override;

    void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvSymbolV2 *subSymbol() override { return mOutline; }
    //! Takes symbol over as the outline; only line symbols (or null, no outline) are kept.
    bool setSubSymbol( OrvSymbolV2 *symbol ) override;
    double estimateMaxBleed() const override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes() const override;
    //! The outline's width in drawing units (0 without an outline).
    double dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const override;
    QColor dxfColor( OrvSymbolV2RenderContext &context ) const override;
    Qt::PenStyle dxfPenStyle() const override;

    void setOutlineWidthUnit( OrvSymbolV2::OutputUnit unit ) { mOutlineWidthUnit = unit; }
    OrvSymbolV2::OutputUnit outlineWidthUnit() const { return mOutlineWidthUnit; }
    void setOutlineWidthMapUnitScale( const OrvMapUnitScale &scale ) { mOutlineWidthMapUnitScale = scale; }
    const OrvMapUnitScale &outlineWidthMapUnitScale() const { return mOutlineWidthMapUnitScale; }

  protected:
    //! Updates the pattern for the context's feature (nothing by default).
    virtual void applyDataDefinedSettings( OrvSymbolV2RenderContext &context );
    //! Paints the pattern inside the polygon (by default the brush, turned by the angle).
    virtual void paintPattern( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context );
    //! Starts and stops the outline symbol (the subclasses' start and stop call them).
    void startOutline( OrvSymbolV2RenderContext &context );
    void stopOutline( OrvSymbolV2RenderContext &context );
    //! The polygon with its rings as one path that clips to the inside.
    static QPainterPath clipPath( const QPolygonF &points, const QList<QPolygonF> *rings );

    QBrush mBrush;
    double mNextAngle = 0.0;
    double mOutlineWidth = 0.0;
    OrvSymbolV2::OutputUnit mOutlineWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOutlineWidthMapUnitScale;
    OrvLineSymbolV2 *mOutline = nullptr;
};

#endif
