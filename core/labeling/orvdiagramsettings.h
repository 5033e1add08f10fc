#ifndef ORVDIAGRAMSETTINGS_H
#define ORVDIAGRAMSETTINGS_H

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

#include "types/orvmapunitscale.h"
#include "runtime/orvo_core_export.h"
#include "runtime/orvwatchedvalue.h"
#include "symbology/symbols/orvsymbolunits.h"

class OrvLayerTreeLayer;
class OrvLayerTreeModelLegendNode;
class OrvVectorLayer;

/**
 * How the diagrams of one class are drawn: the category expressions with
 * their colours and labels, the size and its unit, outline, background,
 * font, bar width, start angle of pie sectors (1/16 degree, counted as
 * QPainter counts: 1440 is twelve o'clock), orientation and the scale range
 * in which they show.
 *
 * In XML the record is a "DiagramCategory" element with one "attribute"
 * child per category.
 */
class ORVO_CORE_EXPORT OrvDiagramSettings : public OrvWatchedValue
{
  public:
    enum SizeType
    {
      MM,
      MapUnits
    };

    enum LabelPlacementMethod
    {
      Height,
      XHeight
    };

    enum DiagramOrientation
    {
      Up,
      Down,
      Left,
      Right
    };

    OrvDiagramSettings();

    bool enabled;
    QFont font;
    QList<QColor> categoryColors;
    QList<QString> categoryAttributes;
    QList<QString> categoryLabels;
    QSizeF size; // in sizeType units
    OrvSymbolV2Unit::OutputUnit sizeType;
    OrvMapUnitScale sizeScale;
    OrvSymbolV2Unit::OutputUnit lineSizeUnit;
    OrvMapUnitScale lineSizeScale;
    QColor backgroundColor;
    QColor penColor;
    double penWidth;
    LabelPlacementMethod labelPlacementMethod;
    DiagramOrientation diagramOrientation;
    double barWidth;
    int transparency; // 0 (opaque) to 255 (invisible)
    bool scaleByArea;
    int angleOffset;
    bool scaleBasedVisibility;
    double minScaleDenominator;
    double maxScaleDenominator;
    //! Diagrams smaller than this (in the unit of size) are drawn at it: the longer side, or a histogram's longest bar.
    double minimumSize;

    /**
     * Reads the record from \a elem: a "DiagramCategory" element or an
     * element holding one. Values that cannot be read keep their defaults.
     */
    void readXML( const QDomElement &elem, const OrvVectorLayer *layer = nullptr );
    //! Appends a "DiagramCategory" element to \a rendererElem.
    void writeXML( QDomElement &rendererElem, QDomDocument &doc, const OrvVectorLayer *layer = nullptr ) const;

    //! Legend entries of the categories for \a nodeLayer (the caller owns them).
    QList<OrvLayerTreeModelLegendNode *> legendItems( OrvLayerTreeLayer *nodeLayer ) const;

    //! Whether the diagrams show at the scale denominator \a scale.
    bool isVisibleAtScale( double scale ) const;
    //! The opacity (0 to 1) that transparency gives.
    double opacity() const;
    //! The orientation, Up for a value no orientation has.
    DiagramOrientation orientation() const;

    //! Makes the legend entries (set by the layer tree, which lives above the diagrams).
    typedef QList<OrvLayerTreeModelLegendNode *> ( *LegendFactory )( const OrvDiagramSettings &settings, OrvLayerTreeLayer *nodeLayer );
    static void setLegendFactory( LegendFactory factory );
};

/**
 * Between which values of a classification attribute (a field index, or an
 * expression) the size of a diagram grows from the lower to the upper size.
 */
class ORVO_CORE_EXPORT OrvDiagramInterpolationSettings
{
  public:
    OrvDiagramInterpolationSettings()
      : lowerSize( -1.0, -1.0 )
      , upperSize( -1.0, -1.0 )
    {}

    QSizeF lowerSize;
    QSizeF upperSize;
    double lowerValue = 0.0;
    double upperValue = 0.0;
    int classificationAttribute = 0;
    QString classificationAttributeExpression;
    bool classificationAttributeIsExpression = false;
};

#endif
