#ifndef ORVPOINTDISPLACEMENTRENDERER_H
#define ORVPOINTDISPLACEMENTRENDERER_H

#include <memory>

#include <QColor>
#include <QFont>
#include <QList>

#include "symbology/renderers/orvembeddingrenderer.h"
#include "feature/orvfeature.h"
#include "types/orvmapunitscale.h"

/**
 * Draws points through an embedded renderer, spreading points that lie
 * within the tolerance of one another around their centre: the centre
 * symbol at the group's centre, a circle (or, for concentric rings, one
 * circle per ring) and each member's symbol on the circle, with the value
 * of the label attribute beside it. Points are gathered during the render
 * and drawn at its end; other geometries are drawn by the embedded
 * renderer at once. Labels are drawn only in a GUI application (text needs
 * its fonts).
 */
class ORVO_CORE_EXPORT OrvPointDisplacementRenderer : public OrvEmbeddingRenderer
{
  public:
    enum Placement
    {
      Ring,
      ConcentricRings
    };

    //! A renderer that embeds a single symbol renderer with the default marker.
    explicit OrvPointDisplacementRenderer( const QString &labelAttributeName = QString( "" ) );
    ~OrvPointDisplacementRenderer() override;

    OrvPointDisplacementRenderer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element ) const override;
    void toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &props ) const override;
    bool renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    QStringList usedAttributes() override;
    void startRender( OrvRenderContext &context, const OrvFields &fields ) override;
    void stopRender( OrvRenderContext &context ) override;

    static OrvFeatureRendererV2 *create( QDomElement &element );
    QDomElement save( QDomDocument &doc ) override;

    void setLabelAttributeName( const QString &name ) { mLabelAttributeName = name; }
    QString labelAttributeName() const { return mLabelAttributeName; }
    void setLabelFont( const QFont &font ) { mLabelFont = font; }
    QFont labelFont() const { return mLabelFont; }
    void setCircleWidth( double width ) { mCircleWidth = width; }
    double circleWidth() const { return mCircleWidth; }
    void setCircleColor( const QColor &color ) { mCircleColor = color; }
    QColor circleColor() const { return mCircleColor; }
    void setLabelColor( const QColor &color ) { mLabelColor = color; }
    QColor labelColor() const { return mLabelColor; }
    void setCircleRadiusAddition( double distance ) { mCircleRadiusAddition = distance; }
    double circleRadiusAddition() const { return mCircleRadiusAddition; }
    Placement placement() const { return mPlacement; }
    void setPlacement( Placement placement ) { mPlacement = placement; }
    //! The largest scale denominator at which labels are drawn (below 0: at every scale).
    double maxLabelScaleDenominator() const { return mMaxLabelScaleDenominator; }
    void setMaxLabelScaleDenominator( double d ) { mMaxLabelScaleDenominator = d; }

    OrvMarkerSymbolV2 *centerSymbol() { return mCenterSymbol.get(); }
    //! Takes \a symbol over (null for none).
    void setCenterSymbol( OrvMarkerSymbolV2 *symbol );

    //! Points closer than this (in the tolerance unit) are displaced together.
    void setTolerance( double t ) { mTolerance = t; }
    double tolerance() const { return mTolerance; }
    void setToleranceUnit( OrvSymbolV2::OutputUnit unit ) { mToleranceUnit = unit; }
    OrvSymbolV2::OutputUnit toleranceUnit() const { return mToleranceUnit; }
    void setToleranceMapUnitScale( const OrvMapUnitScale &scale ) { mToleranceMapUnitScale = scale; }
    const OrvMapUnitScale &toleranceMapUnitScale() const { return mToleranceMapUnitScale; }

    //! A copy of a point displacement renderer, else a new one that embeds a copy of a single symbol, categorized, graduated or rule-based renderer; null otherwise.
    static OrvPointDisplacementRenderer *convertFromRenderer( const OrvFeatureRendererV2 *renderer );

  private:
    struct Member
    {
      OrvFeature feature;
      QPointF point;  //!< in pixels
      bool selected = false;
      bool drawVertexMarker = false;
    };
    typedef QList<Member> Group;

    void drawGroup( Group &group, OrvRenderContext &context );
    //! The positions of \a count symbols around \a centre; the radii of the circles to draw in \a circles.
    QList<QPointF> positions( int count, QPointF centre, double symbolDiagonal, double addition, QList<double> &circles ) const;

    QString mLabelAttributeName;
    QFont mLabelFont;
    QColor mLabelColor = QColor( 0, 0, 0 );
    double mMaxLabelScaleDenominator = -1;
    double mCircleWidth = 0.4;
    QColor mCircleColor = QColor( 125, 125, 125 );
    double mCircleRadiusAddition = 0.0;
    std::unique_ptr<OrvMarkerSymbolV2> mCenterSymbol;
    double mTolerance = 3.0;
    OrvSymbolV2::OutputUnit mToleranceUnit = OrvSymbolV2::MM;
    OrvMapUnitScale mToleranceMapUnitScale;
    Placement mPlacement = Ring;

    // State of the render under way.
    QList<Group> mGroups;
    QHash<QPair<int, int>, QList<int>> mCells;  //!< grid cells of the tolerance: groups whose first point lies in them
    double mTolerancePixels = 0.0;
    int mLabelIndex = -1;
    bool mDrawLabels = false;
    bool mRendering = false;
};

#endif
