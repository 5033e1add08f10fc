#ifndef ORVHISTOGRAMDIAGRAM_H
#define ORVHISTOGRAMDIAGRAM_H

#include <QBrush>
#include <QPen>

#include "labeling/orvdiagram.h"

/**
 * Bars of the category values side by side, each the settings' bar width
 * wide and in its category's colour. The bars grow from the base of the
 * diagram's box in the orientation of the settings (Up: from the bottom
 * edge upwards); the largest value's bar is as long as the box, the others
 * in proportion to their values. Values of zero or less draw no bar.
 */
class ORVO_CORE_EXPORT OrvHistogramDiagram : public OrvDiagram
{
  public:
    OrvHistogramDiagram();
    OrvHistogramDiagram( const OrvHistogramDiagram &other ) = default;
    OrvHistogramDiagram &operator=( const OrvHistogramDiagram &other ) = default;
    ~OrvHistogramDiagram() override;

    OrvHistogramDiagram *clone() const override;

    void renderDiagram( const OrvFeature &feature, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position ) override;
    using OrvDiagram::renderDiagram;
    //! The bars side by side and the fixed size's height (width for Left and Right) as their length.
    QSizeF diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s ) override;
    //! The bars side by side; the length the largest category value has between the lower and upper size's heights.
    QSizeF diagramSize( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s,
                        const OrvDiagramInterpolationSettings &is ) override;
    using OrvDiagram::diagramSize;
    double legendSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const override;
    QString diagramName() const override { return QStringLiteral( "Histogram" ); }

  private:
    QBrush mCategoryBrush;
    QPen mPen;
    double mScaleFactor = 0;
};

#endif
