#ifndef ORVLINESYMBOLLAYERV2_H
#define ORVLINESYMBOLLAYERV2_H

#include <QList>
#include <QPolygonF>

#include "symbology/symbollayers/orvsymbollayerv2.h"

/**
 * Base of the layers of line symbols: a width and an offset to the side of
 * the line, each with its unit and map unit scale. Polygon rings are drawn
 * as closed lines.
 */
class ORVO_CORE_EXPORT OrvLineSymbolLayerV2 : public OrvSymbolLayerV2
{
  public:
    virtual void renderPolyline( const QPolygonF &points, OrvSymbolV2RenderContext &context ) = 0;
    //! Draws the outer ring, then every inner ring (rings may be null).
    virtual void renderPolygonOutline( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context );
    virtual void setWidth( double width ) { mWidth = width; }
    virtual double width() const { return mWidth; }
    void drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size ) override;
    //! The line's width in drawing units.
    double dxfWidth( const OrvDxfExport &e, OrvSymbolV2RenderContext &context ) const override;

    //! Sets the width and offset units together.
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    //! The width unit when the offset has the same one, else Mixed.
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;

    double offset() const { return mOffset; }
    void setOffset( double offset ) { mOffset = offset; }
    OrvSymbolV2::OutputUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetUnit( OrvSymbolV2::OutputUnit unit ) { mOffsetUnit = unit; }
    const OrvMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setOffsetMapUnitScale( const OrvMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    OrvSymbolV2::OutputUnit widthUnit() const { return mWidthUnit; }
    void setWidthUnit( OrvSymbolV2::OutputUnit unit ) { mWidthUnit = unit; }
    const OrvMapUnitScale &widthMapUnitScale() const { return mWidthMapUnitScale; }
    void setWidthMapUnitScale( const OrvMapUnitScale &scale ) { mWidthMapUnitScale = scale; }

  protected:
    OrvLineSymbolLayerV2( bool locked = false );

    //! Writes the line's width, its unit and map unit scale as "line_width", "line_width_unit" and "width_map_unit_scale".
    void saveLineWidth( OrvStringMap &map ) const;
    //! Reads what saveLineWidth writes; a value missing from \a props leaves the layer's own.
    void restoreLineWidth( const OrvStringMap &props );

    double mWidth = 0;
    OrvSymbolV2::OutputUnit mWidthUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mWidthMapUnitScale;
    double mOffset = 0;
    OrvSymbolV2::OutputUnit mOffsetUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mOffsetMapUnitScale;
};

#endif
