#ifndef ORVDXFMARKERWRITER_H
#define ORVDXFMARKERWRITER_H

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QVector>

#include "runtime/orvo_core_export.h"
#include "types/orvmapunitscale.h"
#include "symbology/symbols/orvsymbolunits.h"

class QByteArray;
class OrvDxfExport;
class OrvMarkerSymbolLayerV2;
class OrvSymbolV2RenderContext;

/**
 * Writes a marker layer's shapes for one feature into a DXF drawing.
 *
 * Shapes are given as they are painted (x to the right, y down, centred on
 * the point, one unit a drawing unit); placement() turns them by the
 * marker's angle, moves them by its offset and anchor and sets them on the
 * feature's point in drawing units (y up).
 */
class ORVO_CORE_EXPORT OrvDxfMarkerWriter
{
  public:
    OrvDxfMarkerWriter( OrvDxfExport &e, const OrvMarkerSymbolLayerV2 *layer, double mmMapUnitScaleFactor,
                        const QString &layerName, OrvSymbolV2RenderContext &context, QPointF shift );

    //! The points of the context's feature (a point or a multipoint) in drawing units; empty for any other geometry.
    QVector<QPointF> points() const;

    //! A length of the layer in drawing units.
    double toDrawing( double value, OrvSymbolV2Unit::OutputUnit unit, const OrvMapUnitScale &scale = OrvMapUnitScale() ) const;

    //! The marker's size in drawing units: data-defined when set, the square root of it for markers scaled by area.
    double size() const;

    //! From painted shape units to drawing units for a marker box of width by height drawing units turned by angle degrees clockwise.
    QTransform placement( QPointF point, double width, double height, double angle ) const;

    /**
     * Writes path through t: its closed parts as one hatch of fill (when fill
     * is a visible colour), then every part as a polyline of outline (unless
     * outlineStyle is Qt::NoPen) outlineWidth drawing units wide.
     */
    void writePath( const QPainterPath &path, const QTransform &t, const QColor &fill, const QColor &outline,
                    double outlineWidth, Qt::PenStyle outlineStyle );

    //! A circle of radius drawing units around centre: a hatch of fill and a CIRCLE of outline.
    void writeCircle( QPointF centre, double radius, const QColor &fill, const QColor &outline, double outlineWidth,
                      Qt::PenStyle outlineStyle );

    /**
     * Writes the shapes an SVG document paints into the box of width by
     * height drawing units centred on the origin, through t (images and
     * text bitmaps are left out); false when the document cannot be read.
     */
    bool writeSvg( const QByteArray &svg, double width, double height, const QTransform &t );

  private:
    OrvDxfExport &mExport;
    const OrvMarkerSymbolLayerV2 *mLayer;
    double mMMFactor;
    QString mLayerName;
    OrvSymbolV2RenderContext &mContext;
    QPointF mShift;
};

#endif
