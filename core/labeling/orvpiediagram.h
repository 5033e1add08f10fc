#ifndef ORVPIEDIAGRAM_H
#define ORVPIEDIAGRAM_H

#include <QBrush>
#include <QPen>

#include "labeling/orvdiagram.h"

/**
 * A pie of the category values: one sector per category in its colour, the
 * first starting at the settings' angle offset and the sectors following
 * counter-clockwise, each as large as its share of the sum of the positive
 * values. The pie fills the diagram's box.
 */
class ORVO_CORE_EXPORT OrvPieDiagram : public OrvDiagram
{
  public:
    OrvPieDiagram();
    OrvPieDiagram( const OrvPieDiagram &other ) = default;
    OrvPieDiagram &operator=( const OrvPieDiagram &other ) = default;
    ~OrvPieDiagram() override;

    OrvPieDiagram *clone() const override;

    void renderDiagram( const OrvFeature &feature, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position ) override;
    using OrvDiagram::renderDiagram;
    QSizeF diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s ) override;
    QSizeF diagramSize( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s,
                        const OrvDiagramInterpolationSettings &is ) override;
    using OrvDiagram::diagramSize;
    double legendSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const override;
    QString diagramName() const override { return QStringLiteral( "Pie" ); }

  private:
    QBrush mCategoryBrush;
    QPen mPen;
};

#endif
