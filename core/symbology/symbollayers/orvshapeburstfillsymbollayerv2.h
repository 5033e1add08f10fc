#ifndef ORVSHAPEBURSTFILLSYMBOLLAYERV2_H
#define ORVSHAPEBURSTFILLSYMBOLLAYERV2_H

#include <QBrush>
#include <QImage>
#include <QVector>

#include "symbology/symbollayers/orvshadedfillsymbollayerv2.h"
#include "symbology/symbollayers/orvsimplefillsymbollayerv2.h"

/**
 * A polygon shaded by the distance of each pixel to its outline: the first
 * colour at the outline, the second at the largest distance in the shape
 * (or at the maximum distance), or a colour ramp between them. Distances
 * are Euclidean, from an exact distance transform of the painted shape.
 * The layer owns its ramp; copies have copies of it.
 */
class ORVO_CORE_EXPORT OrvShapeburstFillSymbolLayerV2 : public OrvShadedFillSymbolLayerV2
{
  public:
    enum ShapeburstColorType { SimpleTwoColor, ColorRamp };

    OrvShapeburstFillSymbolLayerV2( const QColor &color = DEFAULT_SIMPLEFILL_COLOR, const QColor &color2 = Qt::white,
                                    ShapeburstColorType colorType = SimpleTwoColor, int blurRadius = 0, bool useWholeShape = true,
                                    double maxDistance = 5 );
    OrvShapeburstFillSymbolLayerV2( const OrvShapeburstFillSymbolLayerV2 &other );
    OrvShapeburstFillSymbolLayerV2 &operator=( const OrvShapeburstFillSymbolLayerV2 &other );
    ~OrvShapeburstFillSymbolLayerV2() override;

    static OrvSymbolLayerV2 *create( const OrvStringMap &properties = OrvStringMap() );

    QString layerType() const override { return QStringLiteral( "ShapeburstFill" ); }
    void renderPolygon( const QPolygonF &points, QList<QPolygonF> *rings, OrvSymbolV2RenderContext &context ) override;
    OrvStringMap properties() const override;
    OrvShapeburstFillSymbolLayerV2 *clone() const override;
    void setOutputUnit( OrvSymbolV2::OutputUnit unit ) override;
    OrvSymbolV2::OutputUnit outputUnit() const override;
    void setMapUnitScale( const OrvMapUnitScale &scale ) override;
    OrvMapUnitScale mapUnitScale() const override;

    void setBlurRadius( int blurRadius ) { mBlurRadius = blurRadius; }
    int blurRadius() const { return mBlurRadius; }
    void setUseWholeShape( bool useWholeShape ) { mUseWholeShape = useWholeShape; }
    bool useWholeShape() const { return mUseWholeShape; }
    void setMaxDistance( double maxDistance ) { mMaxDistance = maxDistance; }
    double maxDistance() const { return mMaxDistance; }
    void setDistanceUnit( OrvSymbolV2::OutputUnit unit ) { mDistanceUnit = unit; }
    OrvSymbolV2::OutputUnit distanceUnit() const { return mDistanceUnit; }
    void setDistanceMapUnitScale( const OrvMapUnitScale &scale ) { mDistanceMapUnitScale = scale; }
    const OrvMapUnitScale &distanceMapUnitScale() const { return mDistanceMapUnitScale; }
    void setColorType( ShapeburstColorType colorType ) { mColorType = colorType; }
    ShapeburstColorType colorType() const { return mColorType; }
    void setIgnoreRings( bool ignoreRings ) { mIgnoreRings = ignoreRings; }
    bool ignoreRings() const { return mIgnoreRings; }

    /**
     * The Euclidean distance of each set cell of a width x height mask to the
     * nearest unset cell; zero for unset cells. Cells outside the mask count
     * as unset, or as set with \a outsideSet (then a mask with no unset cell
     * gives distances of 1e10 and more). Exact, in linear time (lower
     * envelope of parabolas).
     */
    static QVector<double> distanceTransform( const QVector<bool> &inside, int width, int height, bool outsideSet = false );

  private:
    QBrush mBrush;
    int mBlurRadius;
    bool mUseWholeShape;
    double mMaxDistance;
    OrvSymbolV2::OutputUnit mDistanceUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mDistanceMapUnitScale;
    ShapeburstColorType mColorType;
    bool mIgnoreRings = false;
};

#endif
