#ifndef ORV25DRENDERER_H
#define ORV25DRENDERER_H

#include <memory>

#include <QColor>

#include "symbology/renderers/orvfeaturerendererv2.h"

class OrvExpression;

/**
 * Draws polygons as blocks seen from aside: a shadow around the
 * footprint, the walls from the footprint up to the roof (the farthest
 * first, shaded by their direction when wall shading is on) and the roof,
 * the footprint moved by the height in the direction of the angle, drawn
 * with the renderer's fill symbol. The height (map units, a field or an
 * expression) and the angle (degrees counterclockwise from east) are the
 * renderer's, unless the render's expression context has the variables
 * "orvo_25d_height" and "orvo_25d_angle".
 */
class ORVO_CORE_EXPORT Orv25DRenderer : public OrvFeatureRendererV2
{
  public:
    Orv25DRenderer();
    ~Orv25DRenderer() override;

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;
    bool renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    QStringList usedAttributes() override;
    OrvFeatureRendererV2 *clone() const override;
    OrvSymbolV2 *symbolForFeature( OrvFeature &feature, OrvRenderContext &context ) override;
    OrvSymbolV2List symbols( OrvRenderContext &context ) override;
    OrvLegendSymbolListV2 legendSymbolItemsV2() const override;

    //! A copy of a 2.5D renderer, else a new 2.5D renderer with the other's common settings.
    static Orv25DRenderer *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

    QColor roofColor() const { return mRoofColor; }
    void setRoofColor( const QColor &roofColor );
    QColor wallColor() const { return mWallColor; }
    void setWallColor( const QColor &wallColor ) { mWallColor = wallColor; }
    bool wallShadingEnabled() const { return mWallShading; }
    void setWallShadingEnabled( bool enabled ) { mWallShading = enabled; }
    QColor shadowColor() const { return mShadowColor; }
    void setShadowColor( const QColor &shadowColor ) { mShadowColor = shadowColor; }
    bool shadowEnabled() const { return mShadowEnabled; }
    void setShadowEnabled( bool value ) { mShadowEnabled = value; }
    //! The width of the shadow around the footprint, in millimetres.
    double shadowSpread() const { return mShadowSpread; }
    void setShadowSpread( double shadowSpread ) { mShadowSpread = shadowSpread; }

    QString height() const { return mHeight; }
    void setHeight( const QString &fieldOrExpression ) { mHeight = fieldOrExpression; }
    double angle() const { return mAngle; }
    void setAngle( double degrees ) { mAngle = degrees; }

  private:
    std::unique_ptr<OrvSymbolV2> mSymbol;
    QColor mRoofColor = QColor( 0xb1, 0xa9, 0x7c );
    QColor mWallColor = QColor( 0x77, 0x77, 0x77 );
    bool mWallShading = true;
    QColor mShadowColor = QColor( 0x11, 0x11, 0x11 );
    bool mShadowEnabled = true;
    double mShadowSpread = 4.0;
    QString mHeight = QStringLiteral( "10" );
    double mAngle = 70.0;

    // State of the render under way.
    std::unique_ptr<OrvExpression> mHeightExpression;
    OrvFields mFields;
};

#endif
