#ifndef ORVHEATMAPRENDERER_H
#define ORVHEATMAPRENDERER_H

#include <memory>

#include <QVector>

#include "symbology/renderers/orvfeaturerendererv2.h"
#include "types/orvmapunitscale.h"

class OrvExpression;
class OrvVectorColorRampV2;

/**
 * Draws a layer's points as a heat map: each point adds a quartic kernel of
 * the radius (weighted by the weight expression, 1 without one) to a grid
 * of cells over the map image, and each cell with a density above zero is
 * painted with the colour of the ramp at its density over the maximum (the
 * densest cell of the render when the maximum value is 0). The render
 * quality is the side of a cell in pixels (1 for the finest). Lines and
 * polygons add their vertices. A renderer without a colour ramp draws
 * nothing.
 */
class ORVO_CORE_EXPORT OrvHeatmapRenderer : public OrvFeatureRendererV2
{
  public:
    OrvHeatmapRenderer();
    ~OrvHeatmapRenderer() override;

    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    bool renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;
    QStringList usedAttributes() override;
    QString dump() const override;
    OrvHeatmapRenderer *clone() const override;
    //! Widens the extent by the radius, so that points just outside still warm the edge.
    void modifyRequestExtent( OrvRectangle &extent, OrvRenderContext &context ) override;

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;
    //! A copy of a heat map renderer, else a new heat map renderer with the other's common settings.
    static OrvHeatmapRenderer *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

    OrvVectorColorRampV2 *colorRamp() const { return mGradientRamp.get(); }
    //! Takes \a ramp over (null for none).
    void setColorRamp( OrvVectorColorRampV2 *ramp );
    bool invertRamp() const { return mInvertRamp; }
    void setInvertRamp( bool invert ) { mInvertRamp = invert; }
    //! The density painted with the end of the ramp; 0 for the densest cell of each render.
    double maximumValue() const { return mExplicitMax; }
    void setMaximumValue( double value ) { mExplicitMax = value; }
    double radius() const { return mRadius; }
    void setRadius( double radius ) { mRadius = radius; }
    OrvSymbolV2::OutputUnit radiusUnit() const { return mRadiusUnit; }
    void setRadiusUnit( OrvSymbolV2::OutputUnit unit ) { mRadiusUnit = unit; }
    OrvMapUnitScale radiusMapUnitScale() const { return mRadiusMapUnitScale; }
    void setRadiusMapUnitScale( const OrvMapUnitScale &scale ) { mRadiusMapUnitScale = scale; }
    double renderQuality() const { return mRenderQuality; }
    void setRenderQuality( int quality ) { mRenderQuality = quality; }
    QString weightExpression() const { return mWeightExpressionString; }
    void setWeightExpression( const QString &expression ) { mWeightExpressionString = expression; }

  private:
    int cellSize() const;
    void addPoint( QPointF pixel, double weight );

    std::unique_ptr<OrvVectorColorRampV2> mGradientRamp;
    bool mInvertRamp = false;
    double mExplicitMax = 0.0;
    double mRadius = 10.0;
    OrvSymbolV2::OutputUnit mRadiusUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mRadiusMapUnitScale;
    int mRenderQuality = 3;
    QString mWeightExpressionString;

    // State of the render under way.
    std::unique_ptr<OrvExpression> mWeightExpression;
    OrvFields mFields;
    QVector<double> mValues;
    int mGridWidth = 0;
    int mGridHeight = 0;
    double mRadiusCells = 0.0;
    double mCalculatedMax = 0.0;
    bool mDrewSomething = false;
};

#endif
