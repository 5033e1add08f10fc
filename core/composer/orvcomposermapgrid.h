#ifndef ORVCOMPOSERMAPGRID_H
#define ORVCOMPOSERMAPGRID_H

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <memory>

#include "composer/orvcomposermapitem.h"
#include "crs/orvcoordinatereferencesystem.h"

class OrvExpression;
class OrvLineSymbolV2;
class OrvMarkerSymbolV2;
class OrvComposerMapGrid;

/**
 * The grids of a map, drawn bottom first.
 */
class ORVO_CORE_EXPORT OrvComposerMapGridStack : public OrvComposerMapItemStack
{
  public:
    explicit OrvComposerMapGridStack( OrvComposerMap *map );
    //! A stack of copies of \a other's grids.
    OrvComposerMapGridStack( const OrvComposerMapGridStack &other );

    //! Adds \a grid on top; the stack owns it.
    void addGrid( OrvComposerMapGrid *grid );
    void removeGrid( const QString &gridId );
    void moveGridUp( const QString &gridId );
    void moveGridDown( const QString &gridId );
    const OrvComposerMapGrid *constGrid( const QString &gridId ) const;
    OrvComposerMapGrid *grid( const QString &gridId ) const;
    //! The grid at \a index, null outside 0 .. size() - 1.
    OrvComposerMapGrid *grid( const int index ) const;
    OrvComposerMapGrid &operator[]( int idx );
    QList<OrvComposerMapGrid *> asList() const;

    bool readXML( const QDomElement &elem, const QDomDocument &doc ) override;
    //! How far the grids reach beyond the map on each side, in millimetres.
    void calculateMaxGridExtension( double &top, double &right, double &bottom, double &left ) const;
    double maxGridExtension() const;

    //! Adds \a item when it is a grid (the stack owns it); other items are refused.
    void addItem( OrvComposerMapItem *item );
};

/**
 * A coordinate grid over a map: lines, crosses or markers every interval
 * (map units, millimetres or centimetres of the page) from an offset, in
 * the map's CRS or another one (a graticule, its lines bent by
 * reprojection); a frame on the chosen sides (zebra, ticks, a line) and
 * the coordinates written where the lines meet the sides, in decimal
 * degrees, degrees and minutes or degrees, minutes and seconds.
 *
 * Intervals are positive and finite; a grid that would need more than
 * MAX_LINES lines across the map draws none.
 */
class ORVO_CORE_EXPORT OrvComposerMapGrid : public OrvComposerMapItem
{
    Q_OBJECT

  public:
    enum GridUnit
    {
      MapUnit = 0,
      MM,
      CM,
    };

    enum GridStyle
    {
      Solid = 0,
      Cross,
      Markers,
      FrameAnnotationsOnly,
    };

    enum DisplayMode
    {
      ShowAll = 0,
      LatitudeOnly,
      LongitudeOnly,
      HideAll,
    };

    enum AnnotationPosition
    {
      InsideMapFrame = 0,
      OutsideMapFrame,
      Disabled,
    };

    enum AnnotationDirection
    {
      Horizontal = 0,
      Vertical,
      VerticalDescending,
      BoundaryDirection,
    };

    enum AnnotationFormat
    {
      Decimal = 0,
      DegreeMinute,
      DegreeMinuteSecond,
      DecimalWithSuffix,
      DegreeMinuteNoSuffix,
      DegreeMinutePadded,
      DegreeMinuteSecondNoSuffix,
      DegreeMinuteSecondPadded,
      CustomFormat,
    };

    enum BorderSide
    {
      Left = 0,
      Right,
      Bottom,
      Top,
    };

    enum FrameStyle
    {
      NoFrame = 0,
      Zebra,
      InteriorTicks,
      ExteriorTicks,
      InteriorExteriorTicks,
      LineBorder,
    };

    enum FrameSideFlag
    {
      FrameLeft = 0x01,
      FrameRight = 0x02,
      FrameTop = 0x04,
      FrameBottom = 0x08,
    };
    Q_DECLARE_FLAGS( FrameSideFlags, FrameSideFlag )

    enum AnnotationCoordinate
    {
      Longitude = 0,
      Latitude,
    };

    //! The most lines a grid draws across a map, per direction.
    static const int MAX_LINES = 1000;

    OrvComposerMapGrid( const QString &name, OrvComposerMap *map );
    ~OrvComposerMapGrid() override;

    void draw( QPainter *painter ) override;
    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    bool usesAdvancedEffects() const override;
    //! A new context (the caller owns it) with the grid's number and axis variables.
    OrvExpressionContext *createExpressionContext() const override;

    //! The CRS of the grid's coordinates; invalid for the map's own.
    void setCrs( const OrvCoordinateReferenceSystem &crs ) { mCRS = crs; }
    OrvCoordinateReferenceSystem crs() const { return mCRS; }
    void setBlendMode( const QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

    void setStyle( const GridStyle style ) { mGridStyle = style; }
    GridStyle style() const { return mGridStyle; }
    void setUnits( const GridUnit unit ) { mGridUnit = unit; }
    GridUnit units() const { return mGridUnit; }
    //! Intervals that are not positive and finite are refused.
    void setIntervalX( const double interval );
    double intervalX() const { return mGridIntervalX; }
    void setIntervalY( const double interval );
    double intervalY() const { return mGridIntervalY; }
    void setOffsetX( const double offset );
    double offsetX() const { return mGridOffsetX; }
    void setOffsetY( const double offset );
    double offsetY() const { return mGridOffsetY; }
    void setCrossLength( const double length ) { mCrossLength = length; }
    double crossLength() const { return mCrossLength; }

    //! The grid draws lines with a copy of \a symbol (null: the default line).
    void setLineSymbol( OrvLineSymbolV2 *symbol );
    OrvLineSymbolV2 *lineSymbol() const { return mGridLineSymbol.get(); }
    void setMarkerSymbol( OrvMarkerSymbolV2 *symbol );
    OrvMarkerSymbolV2 *markerSymbol() const { return mGridMarkerSymbol.get(); }
    void setGridLineWidth( const double width );
    void setGridLineColor( const QColor &color );

    void setAnnotationEnabled( const bool enabled ) { mShowGridAnnotation = enabled; }
    bool annotationEnabled() const { return mShowGridAnnotation; }
    void setAnnotationFont( const QFont &font ) { mGridAnnotationFont = font; }
    QFont annotationFont() const { return mGridAnnotationFont; }
    void setAnnotationFontColor( const QColor &color ) { mGridAnnotationFontColor = color; }
    QColor annotationFontColor() const { return mGridAnnotationFontColor; }
    void setAnnotationPrecision( const int precision ) { mGridAnnotationPrecision = precision; }
    int annotationPrecision() const { return mGridAnnotationPrecision; }
    void setAnnotationDisplay( const DisplayMode display, const BorderSide border );
    DisplayMode annotationDisplay( const BorderSide border ) const;
    void setAnnotationPosition( const AnnotationPosition position, const BorderSide border );
    AnnotationPosition annotationPosition( const BorderSide border ) const;
    void setAnnotationFrameDistance( const double distance ) { mAnnotationFrameDistance = distance; }
    double annotationFrameDistance() const { return mAnnotationFrameDistance; }
    void setAnnotationDirection( const AnnotationDirection direction, const BorderSide border );
    //! The direction of every side.
    void setAnnotationDirection( const AnnotationDirection direction );
    AnnotationDirection annotationDirection( const BorderSide border ) const;
    void setAnnotationFormat( const AnnotationFormat format ) { mGridAnnotationFormat = format; }
    AnnotationFormat annotationFormat() const { return mGridAnnotationFormat; }
    //! The expression of CustomFormat annotations (@grid_number, @grid_axis).
    void setAnnotationExpression( const QString &expression );
    QString annotationExpression() const { return mGridAnnotationExpressionString; }

    void setFrameStyle( const FrameStyle style ) { mGridFrameStyle = style; }
    FrameStyle frameStyle() const { return mGridFrameStyle; }
    void setFrameSideFlags( FrameSideFlags flags ) { mGridFrameSides = flags; }
    void setFrameSideFlag( const FrameSideFlag flag, bool on = true );
    FrameSideFlags frameSideFlags() const { return mGridFrameSides; }
    bool testFrameSideFlag( const FrameSideFlag flag ) const { return mGridFrameSides.testFlag( flag ); }
    void setFrameDivisions( const DisplayMode divisions, const BorderSide border );
    DisplayMode frameDivisions( const BorderSide border ) const;
    void setFrameWidth( const double width ) { mGridFrameWidth = width; }
    double frameWidth() const { return mGridFrameWidth; }
    void setFramePenSize( const double width ) { mGridFramePenThickness = width; }
    double framePenSize() const { return mGridFramePenThickness; }
    void setFramePenColor( const QColor &color ) { mGridFramePenColor = color; }
    QColor framePenColor() const { return mGridFramePenColor; }
    void setFrameFillColor1( const QColor &color ) { mGridFrameFillColor1 = color; }
    QColor frameFillColor1() const { return mGridFrameFillColor1; }
    void setFrameFillColor2( const QColor &color ) { mGridFrameFillColor2 = color; }
    QColor frameFillColor2() const { return mGridFrameFillColor2; }

    //! How far the grid reaches beyond the map (frame and annotations), in millimetres.
    double maxExtension();
    void calculateMaxExtension( double &top, double &right, double &bottom, double &left );

    /**
     * The text of a coordinate \a value of the \a coordinate axis in the
     * grid's format and precision (not CustomFormat).
     */
    QString gridAnnotationString( double value, AnnotationCoordinate coordinate ) const;

  private:
    //! Where a grid line meets a side of the map: in millimetres of the map item.
    struct SideCrossing
    {
      BorderSide side;
      QPointF point;
      double value;
      AnnotationCoordinate coordinate;
    };
    //! A grid line in millimetres of the map item, with its coordinate.
    struct GridLine
    {
      QPolygonF line;
      double value;
      AnnotationCoordinate coordinate;
    };

    bool mTransformDirty = true;
    OrvCoordinateReferenceSystem mCRS;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    GridStyle mGridStyle = Solid;
    GridUnit mGridUnit = MapUnit;
    double mGridIntervalX = 0;
    double mGridIntervalY = 0;
    double mGridOffsetX = 0;
    double mGridOffsetY = 0;
    double mCrossLength = 3;
    std::unique_ptr<OrvLineSymbolV2> mGridLineSymbol;
    std::unique_ptr<OrvMarkerSymbolV2> mGridMarkerSymbol;
    bool mShowGridAnnotation = false;
    QFont mGridAnnotationFont;
    QColor mGridAnnotationFontColor = Qt::black;
    int mGridAnnotationPrecision = 3;
    AnnotationPosition mAnnotationPositions[4] = { OutsideMapFrame, OutsideMapFrame, OutsideMapFrame, OutsideMapFrame };
    AnnotationDirection mAnnotationDirections[4] = { Horizontal, Horizontal, Horizontal, Horizontal };
    DisplayMode mAnnotationDisplays[4] = { ShowAll, ShowAll, ShowAll, ShowAll };
    DisplayMode mFrameDivisions[4] = { ShowAll, ShowAll, ShowAll, ShowAll };
    double mAnnotationFrameDistance = 1.0;
    AnnotationFormat mGridAnnotationFormat = Decimal;
    QString mGridAnnotationExpressionString;
    std::unique_ptr<OrvExpression> mGridAnnotationExpression;
    FrameStyle mGridFrameStyle = NoFrame;
    FrameSideFlags mGridFrameSides = FrameSideFlags( FrameLeft | FrameRight | FrameTop | FrameBottom );
    double mGridFrameWidth = 2.0;
    double mGridFramePenThickness = 0.3;
    QColor mGridFramePenColor = Qt::black;
    QColor mGridFrameFillColor1 = Qt::white;
    QColor mGridFrameFillColor2 = Qt::black;

    //! The grid lines over the map, in item millimetres; false when there are too many or none can be made.
    bool gridLines( QList<GridLine> &lines ) const;
    QList<SideCrossing> sideCrossings( const QList<GridLine> &lines ) const;
    void drawLines( QPainter *painter, const QList<GridLine> &lines );
    void drawFrame( QPainter *painter, const QList<SideCrossing> &crossings ) const;
    void drawAnnotations( QPainter *painter, const QList<SideCrossing> &crossings );
    QString annotationText( double value, AnnotationCoordinate coordinate );
    bool shownOn( BorderSide side, AnnotationCoordinate coordinate, const DisplayMode modes[4] ) const;
    double frameOutside() const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvComposerMapGrid::FrameSideFlags )

#endif
