#ifndef ORVTEXTDIAGRAM_H
#define ORVTEXTDIAGRAM_H

#include <QBrush>
#include <QPen>

#include "labeling/orvdiagram.h"

/**
 * The category values written in a shape (circle, rectangle or triangle)
 * filled with the background colour: one value per cell, the cells stacked
 * (Vertical) or side by side (Horizontal), each value in its category's
 * colour.
 */
class ORVO_CORE_EXPORT OrvTextDiagram : public OrvDiagram
{
  public:
    enum Shape
    {
      Circle = 0,
      Rectangle,
      Triangle
    };

    enum Orientation
    {
      Horizontal = 0,
      Vertical
    };

    OrvTextDiagram();
    OrvTextDiagram( const OrvTextDiagram &other ) = default;
    OrvTextDiagram &operator=( const OrvTextDiagram &other ) = default;
    ~OrvTextDiagram() override;

    OrvTextDiagram *clone() const override;

    void renderDiagram( const OrvFeature &feature, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position ) override;
    using OrvDiagram::renderDiagram;
    QSizeF diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s ) override;
    QSizeF diagramSize( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s,
                        const OrvDiagramInterpolationSettings &is ) override;
    using OrvDiagram::diagramSize;
    double legendSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const override;
    QString diagramName() const override { return QStringLiteral( "Text" ); }

  private:
    Orientation mOrientation = Vertical;
    Shape mShape = Circle;
    QBrush mBrush;
    QPen mPen;
};

#endif
