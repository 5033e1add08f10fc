/*
 * Declares the gradient fill layer, whose settings are plain values read when a polygon is drawn.
 * No setter builds a brush or checks its argument, so a change shows at the next polygon drawn.
 * The constructor covers colours and modes, while the reference points start from the defaults
 * given with the fields and are changed through their setters.
 */
#ifndef ORVGRADIENTFILLSYMBOLLAYERV2_H
#define ORVGRADIENTFILLSYMBOLLAYERV2_H

#include <QBrush>

#include "symbology/symbollayers/orvshadedfillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"

/**
 * A polygon filled with a linear, radial or conical gradient between two
 * colours or along a colour ramp. The two reference points are fractions
 * of the polygon's bounding box (feature mode) or of the painted area
 * (viewport mode); either may be the polygon's centroid instead. The layer
 * owns its ramp; copies have copies of it.
 */
class ORVO_CORE_EXPORT OrvGradientFillSymbolLayerV2 : public OrvShadedFillSymbolLayerV2
{
  public:
    // The numeric values of these four enums are saved in styles, and for the other three they
    // also index the name lists in gradientBrush(). New enumerators belong at the end, with the
    // limits in create() and those lists extended to match. The colour type has no data-defined
    // override.
    enum GradientColorType { SimpleTwoColor, ColorRamp };
    enum GradientType { Linear, Radial, Conical };
    // Viewport makes neighbouring polygons share one continuous gradient, as their points are
    // placed in the same box; Feature starts it afresh in each polygon.
    enum GradientCoordinateMode { Feature, Viewport };
    enum GradientSpread { Pad, Reflect, Repeat };

    OrvGradientFillSymbolLayerV2( const QColor &color = DEFAULT_SIMPLEFILL_COLOR, const QColor &color2 = Qt::white,
                                  GradientColorType gradientColorType = SimpleTwoColor, GradientType gradientType = Linear,
                                  GradientCoordinateMode coordinateMode = Feature, GradientSpread gradientSpread = Pad );
    OrvGradientFillSymbolLayerV2( const OrvGradientFillSymbolLayerV2 &other );
    OrvGradientFillSymbolLayerV2 &operator=( const OrvGradientFillSymbolLayerV2 &other );
    ~OrvGradientFillSymbolLayerV2() override;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );

    QString layerType() const override { return QStringLiteral( "GradientFill" ); }
    void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvGradientFillSymbolLayerV2 *clone() const override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;

    GradientType gradientType() const { return mGradientType; }
    void setGradientType( GradientType type ) { mGradientType = type; }
    GradientColorType gradientColorType() const { return mGradientColorType; }
    void setGradientColorType( GradientColorType type ) { mGradientColorType = type; }
    GradientCoordinateMode coordinateMode() const { return mCoordinateMode; }
    void setCoordinateMode( GradientCoordinateMode mode ) { mCoordinateMode = mode; }
    GradientSpread gradientSpread() const { return mGradientSpread; }
    void setGradientSpread( GradientSpread spread ) { mGradientSpread = spread; }
    // The point is a fraction of the box, not a map or painter position, with y growing downwards.
    void setReferencePoint1( QPointF referencePoint ) { mReferencePoint1 = referencePoint; }
    QPointF referencePoint1() const { return mReferencePoint1; }
    // The flag wins over the stored point but does not erase it, so clearing the flag brings the
    // point back.
    void setReferencePoint1IsCentroid( bool isCentroid ) { mReferencePoint1IsCentroid = isCentroid; }
    bool referencePoint1IsCentroid() const { return mReferencePoint1IsCentroid; }
    void setReferencePoint2( QPointF referencePoint ) { mReferencePoint2 = referencePoint; }
    QPointF referencePoint2() const { return mReferencePoint2; }
    void setReferencePoint2IsCentroid( bool isCentroid ) { mReferencePoint2IsCentroid = isCentroid; }
    bool referencePoint2IsCentroid() const { return mReferencePoint2IsCentroid; }

  private:
    //! The gradient brush for a polygon of the current feature.
    QBrush gradientBrush( const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) const;

    QBrush mBrush;
    GradientColorType mGradientColorType;
    GradientType mGradientType;
    GradientCoordinateMode mCoordinateMode;
    GradientSpread mGradientSpread;
    // Together with the second point's default this runs the gradient from the middle of the top
    // edge to the middle of the bottom edge: in a 200 by 100 box at the origin, from (100, 0) to
    // (100, 100).
    QPointF mReferencePoint1 = QPointF( 0.5, 0 );
    bool mReferencePoint1IsCentroid = false;
    QPointF mReferencePoint2 = QPointF( 0.5, 1 );
    bool mReferencePoint2IsCentroid = false;
};

#endif
