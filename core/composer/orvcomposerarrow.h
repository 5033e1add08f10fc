#ifndef ORVCOMPOSERARROW_H
#define ORVCOMPOSERARROW_H

#include <QColor>
#include <QPointF>

#include <memory>

#include "composer/orvcomposeritem.h"

class OrvLineSymbolV2;

/**
 * A layout item drawing a line from a start point to a stop point with a
 * line symbol, ending in the built-in arrow head, in no marker, or in SVG
 * markers at either end. The points are kept in scene coordinates; the
 * item's rectangle is their bounding box grown by the markers.
 */
class ORVO_CORE_EXPORT OrvComposerArrow : public OrvComposerItem
{
    Q_OBJECT

  public:
    enum MarkerMode
    {
      DefaultMarker,
      NoMarker,
      SVGMarker,
    };

    explicit OrvComposerArrow( OrvComposition *c );
    OrvComposerArrow( QPointF startPoint, QPointF stopPoint, OrvComposition *c );
    ~OrvComposerArrow() override;

    int type() const override { return ComposerArrow; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget = nullptr ) override;
    //! Moves both points with the rectangle, keeping where they lie in it.
    void setSceneRect( const QRectF &rectangle ) override;

    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;

    QPointF startPoint() const { return mStartPoint; }
    QPointF stopPoint() const { return mStopPoint; }

    //! The symbol of the line (owned by the arrow).
    OrvLineSymbolV2 *lineSymbol() const { return mLineSymbol.get(); }
    //! The arrow takes \a symbol over; null keeps the current one.
    void setLineSymbol( OrvLineSymbolV2 *symbol );

    MarkerMode markerMode() const { return mMarkerMode; }
    void setMarkerMode( MarkerMode mode );
    //! The SVG file drawn at the start point in SVGMarker mode.
    QString startMarker() const { return mStartMarkerFile; }
    void setStartMarker( const QString &svgPath );
    QString endMarker() const { return mEndMarkerFile; }
    void setEndMarker( const QString &svgPath );

    //! Width of the arrow head or the SVG markers, in millimetres.
    double arrowHeadWidth() const { return mArrowHeadWidth; }
    void setArrowHeadWidth( double width );
    double arrowHeadOutlineWidth() const { return mArrowHeadOutlineWidth; }
    void setArrowHeadOutlineWidth( double width );
    QColor arrowHeadFillColor() const { return mArrowHeadFillColor; }
    void setArrowHeadFillColor( const QColor &color );
    QColor arrowHeadOutlineColor() const { return mArrowHeadOutlineColor; }
    void setArrowHeadOutlineColor( const QColor &color );

    //! The line's colour (deprecated: see lineSymbol()).
    QColor arrowColor() const;
    //! Colours the line and the head alike (deprecated).
    void setArrowColor( const QColor &c );
    //! The line's width (deprecated: see lineSymbol()).
    double outlineWidth() const;
    //! Sets the widths of the line and of the head's outline (deprecated).
    void setOutlineWidth( double width );

  private:
    void init();
    //! Room needed around the points for the markers and the line.
    double computeMarkerMargin() const;
    void adaptItemSceneRect();
    void drawLine( QPainter *p );
    void drawHardcodedMarker( QPainter *p, bool atStop );
    void drawSvgMarker( QPainter *p, bool atStop, const QString &markerPath );
    //! Width and height of the SVG at \a path drawn arrowHeadWidth() wide; empty when it cannot be read.
    QSizeF svgMarkerSize( const QString &path ) const;
    QPointF itemPoint( const QPointF &scenePoint ) const;

    QPointF mStartPoint;
    QPointF mStopPoint;
    MarkerMode mMarkerMode = DefaultMarker;
    QString mStartMarkerFile;
    QString mEndMarkerFile;
    double mArrowHeadWidth = 4.0;
    double mArrowHeadOutlineWidth = 1.0;
    QColor mArrowHeadFillColor = Qt::black;
    QColor mArrowHeadOutlineColor = Qt::black;
    std::unique_ptr<OrvLineSymbolV2> mLineSymbol;
};

#endif
