#ifndef ORVCOMPOSERSCALEBAR_H
#define ORVCOMPOSERSCALEBAR_H

#include <QBrush>
#include <QFont>
#include <QPair>
#include <QPen>
#include <QPointer>
#include <memory>

#include "runtime/orvo_core_export.h"
#include "composer/orvcomposeritem.h"

class OrvComposerMap;
class OrvScaleBarStyle;

/**
 * A layout item that draws the scale bar of a map item: segments on the
 * right of the zero mark (and one segment divided into left segments on
 * its left), each standing for a number of units, labelled, in a drawing
 * style chosen by name.
 *
 * Lengths are ground lengths: metres, feet and nautical miles are measured
 * across the middle of the map's extent, on the ellipsoid for a geographic
 * map and in the projection's own units otherwise; map units are the
 * extent's own. numMapUnitsPerScaleBarUnit() makes larger units of these
 * (1000 metres per kilometre, 5280 feet per mile). The link to the map goes
 * when the map item is deleted.
 */
class ORVO_CORE_EXPORT OrvComposerScaleBar : public OrvComposerItem
{
    Q_OBJECT

  public:
    enum Alignment
    {
      Left = 0,
      Middle,
      Right,
    };

    enum ScaleBarUnits
    {
      MapUnits = 0,
      Meters,
      Feet,
      NauticalMiles,
    };

    enum SegmentSizeMode
    {
      SegmentSizeFixed = 0,
      SegmentSizeFitWidth = 1,
    };

    explicit OrvComposerScaleBar( OrvComposition *composition );
    ~OrvComposerScaleBar() override;

    int type() const override { return ComposerScaleBar; }
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    int numSegments() const { return mNumSegments; }
    void setNumSegments( int nSegments );
    int numSegmentsLeft() const { return mNumSegmentsLeft; }
    void setNumSegmentsLeft( int nSegmentsLeft );
    double numUnitsPerSegment() const { return mNumUnitsPerSegment; }
    void setNumUnitsPerSegment( double units );
    SegmentSizeMode segmentSizeMode() const { return mSegmentSizeMode; }
    void setSegmentSizeMode( SegmentSizeMode mode );
    double minBarWidth() const { return mMinBarWidth; }
    void setMinBarWidth( double minWidth );
    double maxBarWidth() const { return mMaxBarWidth; }
    void setMaxBarWidth( double maxWidth );
    double numMapUnitsPerScaleBarUnit() const { return mNumMapUnitsPerScaleBarUnit; }
    //! Sets how many map units one unit of the bar is, and sizes the bar again at once.
    void setNumMapUnitsPerScaleBarUnit( double d );
    QString unitLabeling() const { return mUnitLabeling; }
    void setUnitLabeling( const QString &label ) { mUnitLabeling = label; }

    QFont font() const;
    void setFont( const QFont &font );
    QColor fontColor() const { return mFontColor; }
    void setFontColor( const QColor &c ) { mFontColor = c; }
    QPen pen() const { return mPen; }
    void setPen( const QPen &pen ) { mPen = pen; }
    QBrush brush() const { return mBrush; }
    void setBrush( const QBrush &brush ) { mBrush = brush; }
    QBrush brush2() const { return mBrush2; }
    void setBrush2( const QBrush &brush ) { mBrush2 = brush; }
    double height() const { return mHeight; }
    void setHeight( double h ) { mHeight = h; }
    double labelBarSpace() const { return mLabelBarSpace; }
    void setLabelBarSpace( double space ) { mLabelBarSpace = space; }
    double boxContentSpace() const { return mBoxContentSpace; }
    void setBoxContentSpace( double space );
    Qt::PenJoinStyle lineJoinStyle() const { return mLineJoinStyle; }
    void setLineJoinStyle( Qt::PenJoinStyle style );
    Qt::PenCapStyle lineCapStyle() const { return mLineCapStyle; }
    void setLineCapStyle( Qt::PenCapStyle style );

    //! The map the scale bar measures (none when it was deleted).
    const OrvComposerMap *composerMap() const { return mComposerMap; }
    void setComposerMap( const OrvComposerMap *map );

    //! The page length of one segment, millimetres.
    double segmentMillimeters() const { return mSegmentMillimeters; }
    Alignment alignment() const { return mAlignment; }
    void setAlignment( Alignment a );
    ScaleBarUnits units() const { return mUnits; }
    void setUnits( ScaleBarUnits u );

    //! Sets segments, units per segment and unit label to fit the map (units \a u).
    void applyDefaultSize( ScaleBarUnits u = Meters );
    //! Sets every setting to its default, then the default size.
    void applyDefaultSettings();
    //! Sets the box to the size the drawing style needs.
    void adjustBoxSize();
    //! Moves the item so the side (or middle) of its alignment stays where it was when its width changes.
    void correctXPositionAlignment( double widthBefore, double widthAfter );
    //! Fills \a posWidthList with the start and width of every segment, left segments first (millimetres).
    void segmentPositions( QList<QPair<double, double>> &posWidthList ) const;
    //! The text of the first label (the left end of the bar).
    QString firstLabelString() const;
    //! Half the first label's width: where the bar starts after the box space.
    double firstLabelXOffset() const;

    //! Chooses a drawing style by name ("Single Box", "Double Box", "Line Ticks Middle", "Line Ticks Down", "Line Ticks Up", "Numeric"); another name leaves none.
    void setStyle( const QString &styleName );
    QString style() const;

    //! The map's width in the scale bar's units before numMapUnitsPerScaleBarUnit() applies (0 without a map).
    double mapWidth() const;

    void update();
    void updateSegmentSize();

    bool writeXML( QDomElement &elem, QDomDocument &doc ) const override;
    bool readXML( const QDomElement &itemElem, const QDomDocument &doc ) override;
    void setSceneRect( const QRectF &rectangle ) override;
    QString displayName() const override;

  public slots:
    //! Drops the link to the map.
    void invalidateCurrentMap();

  protected:
    //! Recomputes the page length of a segment from the map.
    void refreshSegmentMillimeters();

  private slots:
    void mapChanged();

  private:
    //! Units per segment that make the bar between the minimum and maximum widths.
    void fitSegmentsToWidth();

    QPointer<OrvComposerMap> mComposerMap;
    //! Waits for the map an XML element named before it was there.
    QMetaObject::Connection mPendingMapLink;
    int mNumSegments = 2;
    int mNumSegmentsLeft = 0;
    double mNumUnitsPerSegment = 0;
    double mNumMapUnitsPerScaleBarUnit = 1;
    SegmentSizeMode mSegmentSizeMode = SegmentSizeFixed;
    double mMinBarWidth = 50;
    double mMaxBarWidth = 150;
    QString mUnitLabeling;
    QFont mFont;
    QColor mFontColor = Qt::black;
    QPen mPen;
    QBrush mBrush;
    QBrush mBrush2;
    double mHeight = 3;
    double mLabelBarSpace = 3;
    double mBoxContentSpace = 1;
    double mSegmentMillimeters = 0;
    Alignment mAlignment = Left;
    ScaleBarUnits mUnits = MapUnits;
    Qt::PenJoinStyle mLineJoinStyle = Qt::MiterJoin;
    Qt::PenCapStyle mLineCapStyle = Qt::SquareCap;
    std::unique_ptr<OrvScaleBarStyle> mStyle;
};

#endif
