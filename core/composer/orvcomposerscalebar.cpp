/*
 * Draws a scale bar whose length follows a linked map. Changes to the map, the units or the size
 * mode run through updateSegmentSize(), which may pick new units per segment, converts them to
 * mSegmentMillimeters, resizes the box and shifts it to respect the alignment. A style object
 * measures and draws the bar; it is built with a pointer to this item, so settings have to be in
 * place before the box is measured. Without a usable map the segment length is zero. A bar read
 * from XML may get its map later, when that map is added.
 */
#include "composer/orvcomposerscalebar.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPainter>
#include <cmath>

#include "composer/orvcomposermap.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "composer/orvscalebarstyle.h"
#include "geometry/orvdistancearea.h"
#include "types/orvunittypes.h"

OrvComposerScaleBar::OrvComposerScaleBar( OrvComposition *composition )
  : OrvComposerItem( composition )
{
  applyDefaultSettings();
  setRect( 0, 0, 50, 15 );
}

OrvComposerScaleBar::~OrvComposerScaleBar() = default;

void OrvComposerScaleBar::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;
  drawBackground( painter );
  // An unknown style name leaves no style object; the item then shows just its background and
  // frame.
  if ( mStyle )
  {
    // Saved and restored so that pen, brush or font changes made by the style do not carry over
    // into the frame and selection boxes.
    painter->save();
    mStyle->draw( painter );
    painter->restore();
  }
  drawFrame( painter );
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

void OrvComposerScaleBar::setNumSegments( int nSegments )
{
  // The old width has to be read before adjustBoxSize() changes it, since
  // correctXPositionAlignment() works from the difference. The segment length is refreshed first
  // because the box is measured from the current settings.
  const double widthBefore = rect().width();
  mNumSegments = qBound( 0, nSegments, 1000 );
  refreshSegmentMillimeters();
  adjustBoxSize();
  correctXPositionAlignment( widthBefore, rect().width() );
  emit itemChanged();
}

void OrvComposerScaleBar::setNumSegmentsLeft( int nSegmentsLeft )
{
  const double widthBefore = rect().width();
  mNumSegmentsLeft = qBound( 0, nSegmentsLeft, 1000 );
  refreshSegmentMillimeters();
  adjustBoxSize();
  correctXPositionAlignment( widthBefore, rect().width() );
  emit itemChanged();
}

void OrvComposerScaleBar::setNumUnitsPerSegment( double units )
{
  const double widthBefore = rect().width();
  // Negative, infinite and NaN values all become 0, which gives segments of no length.
  mNumUnitsPerSegment = std::isfinite( units ) && units >= 0 ? units : 0;
  refreshSegmentMillimeters();
  adjustBoxSize();
  correctXPositionAlignment( widthBefore, rect().width() );
  emit itemChanged();
}

void OrvComposerScaleBar::setSegmentSizeMode( SegmentSizeMode mode )
{
  // Switching back to the fixed mode keeps the units per segment that the last fit produced, as
  // nothing else overwrites them here.
  mSegmentSizeMode = mode;
  updateSegmentSize();
}

void OrvComposerScaleBar::setMinBarWidth( double minWidth )
{
  mMinBarWidth = minWidth;
  if ( mSegmentSizeMode == SegmentSizeFitWidth )
    updateSegmentSize();
}

void OrvComposerScaleBar::setMaxBarWidth( double maxWidth )
{
  mMaxBarWidth = maxWidth;
  if ( mSegmentSizeMode == SegmentSizeFitWidth )
    updateSegmentSize();
}

QFont OrvComposerScaleBar::font() const
{
  return mFont;
}

void OrvComposerScaleBar::setFont( const QFont &font )
{
  mFont = font;
  adjustBoxSize();
  // The qualified call only repaints; this class's own update() would measure the box a second
  // time.
  OrvComposerItem::update();
}

void OrvComposerScaleBar::setBoxContentSpace( double space )
{
  mBoxContentSpace = space;
  adjustBoxSize();
}

void OrvComposerScaleBar::setLineJoinStyle( Qt::PenJoinStyle style )
{
  mLineJoinStyle = style;
  OrvComposerItem::update();
}

void OrvComposerScaleBar::setLineCapStyle( Qt::PenCapStyle style )
{
  mLineCapStyle = style;
  OrvComposerItem::update();
}

void OrvComposerScaleBar::setComposerMap( const OrvComposerMap *map )
{
  // Drops a link still waiting from readXML(), so that a map chosen in the meantime is not
  // replaced when the one named in the document turns up.
  disconnect( mPendingMapLink );
  if ( mComposerMap )
    disconnect( mComposerMap, nullptr, this, nullptr );
  mComposerMap = const_cast<OrvComposerMap *>( map );
  if ( mComposerMap )
  {
    // All earlier connections from the previous map to this bar were removed above, so setting the
    // same map again does not make mapChanged() run twice per signal.
    connect( mComposerMap, &OrvComposerMap::extentChanged, this, &OrvComposerScaleBar::mapChanged );
    connect( mComposerMap, &OrvComposerObject::itemChanged, this, &OrvComposerScaleBar::mapChanged );
    connect( mComposerMap, &QObject::destroyed, this, &OrvComposerScaleBar::invalidateCurrentMap );
  }
  updateSegmentSize();
}

void OrvComposerScaleBar::invalidateCurrentMap()
{
  // Runs when the map is destroyed. The pointer is cleared before the refresh, which then sets the
  // segment length to 0 instead of asking a dying map for its extent.
  if ( mComposerMap )
    disconnect( mComposerMap, nullptr, this, nullptr );
  mComposerMap = nullptr;
  refreshSegmentMillimeters();
}

void OrvComposerScaleBar::mapChanged()
{
  updateSegmentSize();
}

void OrvComposerScaleBar::setAlignment( Alignment a )
{
  // Does not move the box by itself; the alignment matters the next time the width changes.
  mAlignment = a;
  OrvComposerItem::update();
}

void OrvComposerScaleBar::setUnits( ScaleBarUnits u )
{
  mUnits = u;
  updateSegmentSize();
}

void OrvComposerScaleBar::setNumMapUnitsPerScaleBarUnit( double d )
{
  // Scales the labelled unit against the measured one: with metres as units, 1000 makes each bar
  // unit a kilometre.
  mNumMapUnitsPerScaleBarUnit = d;
  updateSegmentSize();
  emit itemChanged();
}

double OrvComposerScaleBar::mapWidth() const
{
  // Returns the width the map shows, in mUnits. Zero means there is no map or no usable extent,
  // and callers treat it as "no scale".
  if ( !mComposerMap )
    return 0;
  const OrvRectangle *extent = mComposerMap->currentMapExtent();
  if ( !extent || extent->isEmpty() )
    return 0;
  // Map units need no conversion or ground measurement, so the plain extent width is returned
  // whatever the reference system.
  if ( mUnits == MapUnits )
    return extent->width();

  // Ground length across the middle of the extent.
  const OrvCoordinateReferenceSystem crs = mComposerMap->crs();
  OrvDistanceArea da;
  da.setSourceCrs( crs );
  const bool geographic = crs.geographicFlag();
  da.setEllipsoidalMode( geographic );
  // A geographic system has coordinates in degrees, so the length is taken on an ellipsoid. WGS84
  // steps in when the system names none or the named one is not accepted.
  if ( geographic )
  {
    const QString acronym = crs.ellipsoidAcronym();
    if ( acronym.isEmpty() || !da.setEllipsoid( acronym ) )
      da.setEllipsoid( QStringLiteral( "WGS84" ) );
  }
  // The latitude matters for geographic systems: a degree of longitude at 60 degrees covers about
  // half the ground it covers at the equator. The middle line is a compromise between the top and
  // bottom edges.
  const double y = extent->center().y();
  const double measure = da.measureLine( OrvPoint( extent->xMinimum(), y ), OrvPoint( extent->xMaximum(), y ) );
  // Ellipsoidal lengths come out in metres, planar ones in the units of the reference system. The
  // factor below brings either to the wanted unit; a projected width of 10000 m gives about 32808
  // for feet.
  const Orvo::UnitType measured = geographic ? Orvo::Meters : crs.mapUnits();
  Orvo::UnitType wanted = Orvo::Meters;
  if ( mUnits == Feet )
    wanted = Orvo::Feet;
  else if ( mUnits == NauticalMiles )
    wanted = Orvo::NauticalMiles;
  return measure * OrvUnitTypes::fromUnitToUnitFactor( measured, wanted );
}

void OrvComposerScaleBar::refreshSegmentMillimeters()
{
  // Reset first, so that each early return leaves a bar of zero length rather than one from an
  // outdated scale.
  mSegmentMillimeters = 0;
  if ( !mComposerMap )
    return;
  const double width = mapWidth();
  // Written as a negated comparison so that NaN is rejected too.
  if ( !( width > 0 ) || !std::isfinite( width ) )
    return;
  // Paper millimetres per measured unit, times the measured units in a segment. A map item 200 mm
  // wide showing 10000 m, with 1000 units per segment and a factor of 1, gives 200 / 10000 * 1000
  // = 20 mm.
  const double millimetres = mComposerMap->rect().width() / width * mNumUnitsPerSegment * mNumMapUnitsPerScaleBarUnit;
  mSegmentMillimeters = std::isfinite( millimetres ) ? millimetres : 0;
}

void OrvComposerScaleBar::fitSegmentsToWidth()
{
  // The left segments together take up the length of one main segment, so they count as one
  // however many there are.
  const int segments = mNumSegments + ( mNumSegmentsLeft > 0 ? 1 : 0 );
  if ( !mComposerMap || segments <= 0 || !( mMaxBarWidth > 0 ) )
    return;
  const double width = mapWidth();
  if ( !( width > 0 ) || !std::isfinite( width ) )
    return;
  const double mmPerUnit = mComposerMap->rect().width() / width * mNumMapUnitsPerScaleBarUnit;
  if ( !( mmPerUnit > 0 ) )
    return;
  // The largest round number of units (1, 2 or 5 times a power of ten)
  // whose segments keep the bar within the maximum width, if it reaches the
  // minimum; otherwise the smallest that reaches the minimum.
  const double maxUnits = mMaxBarWidth / segments / mmPerUnit;
  // With a 200 mm map showing 10000 m, mmPerUnit is 0.02. For two segments and a 150 mm maximum,
  // maxUnits is 3750 and magnitude 1000: 5000 is too much, 2000 fits, and the bar is 80 mm long.
  // The steps run downwards, so the first that fits is the largest.
  double units = 0;
  const double magnitude = std::pow( 10.0, std::floor( std::log10( maxUnits ) ) );
  for ( double step : { 5.0, 2.0, 1.0 } )
  {
    if ( step * magnitude <= maxUnits )
    {
      units = step * magnitude;
      break;
    }
  }
  // Here the minimum length wins over a round number. In the example above, a minimum of 100 mm
  // would reject the 80 mm bar and set 100 / 2 / 0.02 = 2500 units.
  if ( units > 0 && units * segments * mmPerUnit < mMinBarWidth )
    units = mMinBarWidth / segments / mmPerUnit;
  if ( units > 0 && std::isfinite( units ) )
    mNumUnitsPerSegment = units;
}

void OrvComposerScaleBar::updateSegmentSize()
{
  const double widthBefore = rect().width();
  // The fit has to come first, as it changes mNumUnitsPerSegment, from which the segment length is
  // then computed. If the fit finds no usable scale, the previous number stays.
  if ( mSegmentSizeMode == SegmentSizeFitWidth )
    fitSegmentsToWidth();
  refreshSegmentMillimeters();
  adjustBoxSize();
  correctXPositionAlignment( widthBefore, rect().width() );
  OrvComposerItem::update();
}

void OrvComposerScaleBar::segmentPositions( QList<QPair<double, double>> &posWidthList ) const
{
  posWidthList.clear();
  // Positions are in millimetres from the left edge of the box. With a content space of 1, a pen
  // of 0.3 and a label offset of 2, the bar starts at 1 + 0.15 + 2 = 3.15.
  double x = mBoxContentSpace + mPen.widthF() / 2 + firstLabelXOffset();
  if ( mNumSegmentsLeft > 0 )
  {
    // One segment length is divided among the left segments: 20 mm over four gives 5 mm each, at
    // 3.15, 8.15, 13.15 and 18.15 in the example above, and the main segments begin at 23.15.
    const double leftWidth = mSegmentMillimeters / mNumSegmentsLeft;
    for ( int i = 0; i < mNumSegmentsLeft; ++i )
    {
      posWidthList << qMakePair( x, leftWidth );
      x += leftWidth;
    }
  }
  for ( int i = 0; i < mNumSegments; ++i )
  {
    posWidthList << qMakePair( x, mSegmentMillimeters );
    x += mSegmentMillimeters;
  }
}

QString OrvComposerScaleBar::firstLabelString() const
{
  // With left segments the bar starts one whole segment before zero, so its first label carries
  // the units of a segment; otherwise the bar starts at zero.
  if ( mNumSegmentsLeft > 0 )
    return QString::number( mNumUnitsPerSegment, 'g', 12 );
  return QStringLiteral( "0" );
}

double OrvComposerScaleBar::firstLabelXOffset() const
{
  // Half the label's width, which leaves room for a label centred on the bar's left end.
  return OrvComposerUtils::textWidthMM( mFont, firstLabelString() ) / 2;
}

void OrvComposerScaleBar::applyDefaultSettings()
{
  mNumSegments = 2;
  mNumSegmentsLeft = 0;
  mNumMapUnitsPerScaleBarUnit = 1;
  mPen = QPen( Qt::black );
  mPen.setJoinStyle( mLineJoinStyle );
  mPen.setCapStyle( mLineCapStyle );
  mPen.setWidthF( 0.3 );
  mBrush = QBrush( Qt::black );
  mBrush2 = QBrush( Qt::white );
  mHeight = 3;
  mLabelBarSpace = 3;
  mBoxContentSpace = 1;
  mFont = QFont();
  mFont.setPointSizeF( 12.0 );
  mFontColor = Qt::black;
  // Comes after the pen, font and spacing because setStyle() measures the box at once.
  setStyle( QStringLiteral( "Single Box" ) );
  applyDefaultSize();
}

void OrvComposerScaleBar::applyDefaultSize( ScaleBarUnits u )
{
  // Has to be set before mapWidth() is called below, since that measures in mUnits.
  mUnits = u;
  mNumMapUnitsPerScaleBarUnit = 1;
  mUnitLabeling = u == Meters ? tr( "m" ) : u == Feet ? tr( "ft" ) : u == NauticalMiles ? tr( "Nm" ) : tr( "units" );
  if ( mComposerMap )
  {
    // About a quarter of the map per segment, rounded down to one digit.
    double quarter = mapWidth() / 4;
    // Larger maps switch to kilometres or miles. A map 10000 m wide has a quarter of 2500, so the
    // factor becomes 1000 and the label "km".
    if ( u == Meters && quarter >= 1000 )
    {
      mNumMapUnitsPerScaleBarUnit = 1000;
      mUnitLabeling = tr( "km" );
    }
    else if ( u == Feet && quarter >= 5280 )
    {
      mNumMapUnitsPerScaleBarUnit = 5280;
      mUnitLabeling = tr( "miles" );
    }
    quarter /= mNumMapUnitsPerScaleBarUnit;
    if ( quarter > 0 && std::isfinite( quarter ) )
    {
      // Keeps the leading digit only. The 2500 m quarter is 2.5 km, magnitude is 1 and the segment
      // becomes 2 km; a quarter of 730 would have magnitude 100 and become 700.
      const double magnitude = std::pow( 10.0, std::floor( std::log10( quarter ) ) );
      mNumUnitsPerSegment = std::floor( quarter / magnitude ) * magnitude;
    }
  }
  // The fixed mode keeps the number just chosen from being refitted when the map changes.
  mSegmentSizeMode = SegmentSizeFixed;
  refreshSegmentMillimeters();
  adjustBoxSize();
  emit itemChanged();
}

void OrvComposerScaleBar::adjustBoxSize()
{
  // Settings can change while there is no style, and then nothing can be measured, so the box
  // stays as it is. The same goes for an empty measurement.
  if ( !mStyle )
    return;
  const QRectF box = mStyle->calculateBoxSize();
  if ( !box.isValid() )
    return;
  // Gives the box exactly the measured size, so it can shrink here, whereas this class's
  // setSceneRect() keeps any larger size it is given.
  OrvComposerItem::setSceneRect( QRectF( pos().x(), pos().y(), box.width(), box.height() ) );
}

void OrvComposerScaleBar::setSceneRect( const QRectF &rectangle )
{
  // The box is at least as large as the drawing needs.
  QRectF r = rectangle;
  if ( mStyle )
  {
    const QRectF box = mStyle->calculateBoxSize();
    r.setWidth( qMax( r.width(), box.width() ) );
    r.setHeight( qMax( r.height(), box.height() ) );
  }
  OrvComposerItem::setSceneRect( r );
}

void OrvComposerScaleBar::correctXPositionAlignment( double widthBefore, double widthAfter )
{
  // Keeps the middle or the right edge in place. When the width grows from 50 to 70, Middle moves
  // the box by -10 and Right by -20; for Left the unchanged position is already correct.
  if ( mAlignment == Middle )
    move( -( widthAfter - widthBefore ) / 2, 0 );
  else if ( mAlignment == Right )
    move( -( widthAfter - widthBefore ), 0 );
}

void OrvComposerScaleBar::setStyle( const QString &styleName )
{
  // Apart from surrounding blanks, names must match exactly. writeXML() stores the result of
  // style() and readXML() passes it back here, so renaming a style would leave saved bars without
  // one.
  const QString name = styleName.trimmed();
  std::unique_ptr<OrvScaleBarStyle> style;
  if ( name == QLatin1String( "Single Box" ) )
    style.reset( new OrvSingleBoxScaleBarStyle( this ) );
  else if ( name == QLatin1String( "Double Box" ) )
    style.reset( new OrvDoubleBoxScaleBarStyle( this ) );
  else if ( name == QLatin1String( "Line Ticks Middle" ) || name == QLatin1String( "Line Ticks Down" ) || name == QLatin1String( "Line Ticks Up" ) )
  {
    OrvTicksScaleBarStyle *ticks = new OrvTicksScaleBarStyle( this );
    ticks->setTickPosition( name.endsWith( QLatin1String( "Middle" ) ) ? OrvTicksScaleBarStyle::TicksMiddle
                            : name.endsWith( QLatin1String( "Down" ) ) ? OrvTicksScaleBarStyle::TicksDown : OrvTicksScaleBarStyle::TicksUp );
    style.reset( ticks );
  }
  else if ( name == QLatin1String( "Numeric" ) )
    style.reset( new OrvNumericScaleBarStyle( this ) );
  // Any other name, including an empty one, ends up here with a null pointer and removes the
  // current style.
  mStyle = std::move( style );
  adjustBoxSize();
  OrvComposerItem::update();
}

QString OrvComposerScaleBar::style() const
{
  return mStyle ? mStyle->name() : QString();
}

void OrvComposerScaleBar::update()
{
  // Measures again before repainting, for changes that affect the size as well as the look.
  adjustBoxSize();
  OrvComposerItem::update();
}

QString OrvComposerScaleBar::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  return tr( "<scale bar>" );
}

bool OrvComposerScaleBar::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement barElem = doc.createElement( QStringLiteral( "ComposerScaleBar" ) );
  barElem.setAttribute( QStringLiteral( "height" ), QString::number( mHeight ) );
  barElem.setAttribute( QStringLiteral( "labelBarSpace" ), QString::number( mLabelBarSpace ) );
  barElem.setAttribute( QStringLiteral( "boxContentSpace" ), QString::number( mBoxContentSpace ) );
  barElem.setAttribute( QStringLiteral( "numSegments" ), mNumSegments );
  barElem.setAttribute( QStringLiteral( "numSegmentsLeft" ), mNumSegmentsLeft );
  // Seventeen significant digits let a double survive the round trip through text unchanged; the
  // default of six would alter the scale of the bar.
  barElem.setAttribute( QStringLiteral( "numUnitsPerSegment" ), QString::number( mNumUnitsPerSegment, 'g', 17 ) );
  barElem.setAttribute( QStringLiteral( "segmentSizeMode" ), mSegmentSizeMode );
  barElem.setAttribute( QStringLiteral( "minBarWidth" ), QString::number( mMinBarWidth ) );
  barElem.setAttribute( QStringLiteral( "maxBarWidth" ), QString::number( mMaxBarWidth ) );
  barElem.setAttribute( QStringLiteral( "numMapUnitsPerScaleBarUnit" ), QString::number( mNumMapUnitsPerScaleBarUnit, 'g', 17 ) );
  barElem.setAttribute( QStringLiteral( "font" ), mFont.toString() );
  barElem.setAttribute( QStringLiteral( "unitLabel" ), mUnitLabeling );
  barElem.setAttribute( QStringLiteral( "units" ), mUnits );
  barElem.setAttribute( QStringLiteral( "lineJoinStyle" ), mLineJoinStyle );
  barElem.setAttribute( QStringLiteral( "lineCapStyle" ), mLineCapStyle );
  barElem.setAttribute( QStringLiteral( "style" ), style() );
  barElem.setAttribute( QStringLiteral( "alignment" ), mAlignment );
  barElem.setAttribute( QStringLiteral( "outlineWidth" ), QString::number( mPen.widthF() ) );
  barElem.setAttribute( QStringLiteral( "outlineColor" ), mPen.color().name( QColor::HexArgb ) );
  OrvComposerUtils::writePenStyle( barElem, QStringLiteral( "outline" ), mPen );
  barElem.setAttribute( QStringLiteral( "fillColor" ), mBrush.color().name( QColor::HexArgb ) );
  barElem.setAttribute( QStringLiteral( "fillColor2" ), mBrush2.color().name( QColor::HexArgb ) );
  OrvComposerUtils::writeBrushStyle( barElem, QStringLiteral( "fillStyle" ), mBrush );
  OrvComposerUtils::writeBrushStyle( barElem, QStringLiteral( "fillStyle2" ), mBrush2 );
  barElem.setAttribute( QStringLiteral( "fontColor" ), mFontColor.name( QColor::HexArgb ) );
  // The map is stored by its uuid only, and readXML() uses that to find it again. A bar without a
  // map gets no such attribute.
  if ( mComposerMap )
    barElem.setAttribute( QStringLiteral( "mapUuid" ), mComposerMap->uuid() );
  elem.appendChild( barElem );
  return _writeXML( barElem, doc );
}

bool OrvComposerScaleBar::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  // A missing, unreadable or non-finite attribute yields the fallback, which for most settings is
  // the value the bar already has.
  auto number = [&itemElem]( const char *name, double fallback ) {
    bool ok = false;
    const double v = itemElem.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : fallback;
  };
  auto color = [&itemElem]( const char *name, const QColor &fallback ) {
    const QColor c( itemElem.attribute( QLatin1String( name ) ) );
    return c.isValid() ? c : fallback;
  };
  mHeight = number( "height", mHeight );
  mLabelBarSpace = number( "labelBarSpace", mLabelBarSpace );
  mBoxContentSpace = number( "boxContentSpace", mBoxContentSpace );
  mNumSegments = qBound( 0, static_cast<int>( number( "numSegments", mNumSegments ) ), 1000 );
  mNumSegmentsLeft = qBound( 0, static_cast<int>( number( "numSegmentsLeft", mNumSegmentsLeft ) ), 1000 );
  mNumUnitsPerSegment = qMax( 0.0, number( "numUnitsPerSegment", mNumUnitsPerSegment ) );
  // Only 1 selects fitting to the width; a missing attribute or another number means the fixed
  // mode.
  mSegmentSizeMode = number( "segmentSizeMode", 0 ) == 1 ? SegmentSizeFitWidth : SegmentSizeFixed;
  mMinBarWidth = number( "minBarWidth", mMinBarWidth );
  mMaxBarWidth = number( "maxBarWidth", mMaxBarWidth );
  mNumMapUnitsPerScaleBarUnit = number( "numMapUnitsPerScaleBarUnit", mNumMapUnitsPerScaleBarUnit );
  if ( itemElem.hasAttribute( QStringLiteral( "font" ) ) )
    mFont.fromString( itemElem.attribute( QStringLiteral( "font" ) ) );
  mUnitLabeling = itemElem.attribute( QStringLiteral( "unitLabel" ) );
  const int units = static_cast<int>( number( "units", mUnits ) );
  mUnits = units >= MapUnits && units <= NauticalMiles ? static_cast<ScaleBarUnits>( units ) : MapUnits;
  const int alignment = static_cast<int>( number( "alignment", mAlignment ) );
  mAlignment = alignment >= Left && alignment <= Right ? static_cast<Alignment>( alignment ) : Left;
  const int join = static_cast<int>( number( "lineJoinStyle", mLineJoinStyle ) );
  // The stored number is compared with the known Qt values before the cast, so an unknown one
  // leaves the current join style.
  if ( join == Qt::MiterJoin || join == Qt::BevelJoin || join == Qt::RoundJoin )
    mLineJoinStyle = static_cast<Qt::PenJoinStyle>( join );
  const int cap = static_cast<int>( number( "lineCapStyle", mLineCapStyle ) );
  if ( cap == Qt::FlatCap || cap == Qt::SquareCap || cap == Qt::RoundCap )
    mLineCapStyle = static_cast<Qt::PenCapStyle>( cap );
  mPen.setWidthF( number( "outlineWidth", mPen.widthF() ) );
  mPen.setColor( color( "outlineColor", mPen.color() ) );
  OrvComposerUtils::readPenStyle( itemElem, QStringLiteral( "outline" ), mPen );
  mBrush.setColor( color( "fillColor", mBrush.color() ) );
  mBrush2.setColor( color( "fillColor2", mBrush2.color() ) );
  OrvComposerUtils::readBrushStyle( itemElem, QStringLiteral( "fillStyle" ), mBrush );
  OrvComposerUtils::readBrushStyle( itemElem, QStringLiteral( "fillStyle2" ), mBrush2 );
  mFontColor = color( "fontColor", mFontColor );
  // Set once the values above are read, because the new style measures the box with them.
  setStyle( itemElem.attribute( QStringLiteral( "style" ) ) );

  // The map may come later in the document: it is linked when it is added.
  disconnect( mPendingMapLink );
  // A bar read keeps the box it was written with, also once its map is linked.
  mPendingMapLink = OrvComposerUtils::linkMapByUuid( mComposition, itemElem.attribute( QStringLiteral( "mapUuid" ) ), this,
                                                     [this]( OrvComposerMap *map )
  {
    // The box is noted before linking because setComposerMap() resizes it and, depending on the
    // alignment, also moves it. Putting it back through setSceneRect() still enlarges it if the
    // bar now needs more room.
    const QRectF box( pos(), rect().size() );
    setComposerMap( map );
    setSceneRect( box );
  } );

  const bool ok = _readXML( itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) ), doc );
  // Only the segment length is recomputed here. updateSegmentSize() could refit the units just
  // read, and would resize and shift the box.
  refreshSegmentMillimeters();
  // Passing the box its own size applies the minimum: it grows if the style needs more room and
  // otherwise stays as it was.
  setSceneRect( QRectF( pos(), rect().size() ) );
  emit itemChanged();
  return ok;
}
