/*
 * Stateless helpers for composer items: plane geometry, text measuring and drawing, paper names,
 * XML reading and writing, and expression text. Text functions share one enlarged font from
 * measuringFont() and divide by the same scale afterwards, so measured and drawn sizes agree. XML
 * readers check what they are given and mostly leave the target untouched when a value is missing
 * or unusable. Angles are in degrees, and lengths for fonts and paper are in millimetres.
 */
#include "composer/orvcomposerutils.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QtMath>

#include <memory>

#include "app/orvmessagelog.h"
#include "composer/orvatlascomposition.h"
#include "composer/orvcomposeritem.h"
#include "composer/orvcomposermap.h"
#include "expressions/orvdatadefined.h"
#include "expressions/orvexpression.h"
#include "expressions/orvexpressioncontext.h"
#include "geometry/orvgeometry.h"
#include "rendering/orvrendercontext.h"
#include "layers/orvmaplayer.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // Fonts are measured and drawn at this many pixels per millimetre, then
  // scaled back: sizes below one pixel would otherwise round away.
  const double FONT_SCALE = 20.0;

  // A named sheet in millimetres, stored upright with the width as the shorter side.
  struct PaperSize
  {
    const char *name;
    double width;
    double height;
  };

  const PaperSize sPaperSizes[] =
  {
    { "A6", 105, 148 }, { "A5", 148, 210 }, { "A4", 210, 297 }, { "A3", 297, 420 }, { "A2", 420, 594 },
    { "A1", 594, 841 }, { "A0", 841, 1189 }, { "B5", 176, 250 }, { "B4", 250, 353 }, { "B3", 353, 500 },
    { "B2", 500, 707 }, { "B1", 707, 1000 }, { "B0", 1000, 1414 }, { "Legal", 215.9, 355.6 },
    { "Letter", 215.9, 279.4 }, { "ANSI A", 215.9, 279.4 }, { "ANSI B", 279.4, 431.8 },
    { "ANSI C", 431.8, 558.8 }, { "ANSI D", 558.8, 863.6 }, { "ANSI E", 863.6, 1117.6 },
    { "Arch A", 228.6, 304.8 }, { "Arch B", 304.8, 457.2 }, { "Arch C", 457.2, 609.6 },
    { "Arch D", 609.6, 914.4 }, { "Arch E", 914.4, 1219.2 }, { "Arch E1", 762, 1066.8 },
  };

  // Gives a copy of the font whose pixel size is its size in millimetres times FONT_SCALE. A 10
  // point font is about 3.53 mm, which becomes 71 pixels. Only usable for drawing on a painter
  // scaled down by the same factor.
  QFont measuringFont( const QFont &font )
  {
    QFont scaled = font;
    // pointSizeF() is not positive for a font that was set in pixels, so the pixel size is
    // converted to points instead.
    const double pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 25.4 / 3.78;
    // Whole pixels are needed here, and at least one, because Qt refuses a pixel size of zero or
    // less.
    scaled.setPixelSize( std::max( 1, qRound( OrvComposerUtils::pointsToMM( pointSize ) * FONT_SCALE ) ) );
    return scaled;
  }
}

// Draws a filled triangle with its tip at (x, y) and a length equal to its width. At angle 0 a
// width of 4 puts the back corners at (-2, 4) and (2, 4) from the tip, so with y running down the
// head points up.
void OrvComposerUtils::drawArrowHead( QPainter *p, const double x, const double y, const double angle, const double arrowHeadWidth )
{
  if ( !p )
    return;
  const double angleRad = angle / 180.0 * M_PI;
  const QPointF middlePoint( x, y );
  // The two back corners of the head, rotated to the arrow's angle.
  const QPointF p1( -arrowHeadWidth / 2.0, arrowHeadWidth );
  const QPointF p2( arrowHeadWidth / 2.0, arrowHeadWidth );
  const auto turn = [angleRad]( QPointF pt )
  {
    return QPointF( pt.x() * std::cos( angleRad ) - pt.y() * -std::sin( angleRad ),
                    pt.x() * -std::sin( angleRad ) + pt.y() * std::cos( angleRad ) );
  };
  QPolygonF arrowHeadPoly;
  arrowHeadPoly << middlePoint << middlePoint + turn( p1 ) << middlePoint + turn( p2 );
  p->save();
  // The caller's pen and brush colours are kept; only the join and the fill pattern are forced,
  // and save() and restore() keep that from leaking into later drawing.
  QPen arrowPen = p->pen();
  arrowPen.setJoinStyle( Qt::RoundJoin );
  QBrush arrowBrush = p->brush();
  arrowBrush.setStyle( Qt::SolidPattern );
  p->setPen( arrowPen );
  p->setBrush( arrowBrush );
  p->drawPolygon( arrowHeadPoly );
  p->restore();
}

// Direction from p1 to p2, clockwise from straight up with y running down. From (0, 0) to (10, 0)
// the arc cosine of 0 gives 90. Coinciding points have no direction and give 0, which also avoids
// dividing by zero.
double OrvComposerUtils::angle( QPointF p1, QPointF p2 )
{
  const double xDiff = p2.x() - p1.x();
  const double yDiff = p2.y() - p1.y();
  const double length = std::sqrt( xDiff * xDiff + yDiff * yDiff );
  if ( length <= 0 )
    return 0;
  double angle = std::acos( ( -yDiff * length ) / ( length * length ) ) * 180 / M_PI;
  // The arc cosine covers only 0 to 180, so a direction to the left is mirrored: (0, 0) to (-10,
  // 0) also yields 90 and becomes 270.
  if ( xDiff < 0 )
    return 360 - angle;
  return angle;
}

// Turns the point about the origin in place, so (1, 0) by 90 becomes (0, 1). Both results are
// computed before either is stored, because each needs the old x and y.
void OrvComposerUtils::rotate( const double angle, double &x, double &y )
{
  const double rotToRad = angle * M_PI / 180.0;
  const double xRot = x * std::cos( rotToRad ) - y * std::sin( rotToRad );
  const double yRot = x * std::sin( rotToRad ) + y * std::cos( rotToRad );
  x = xRot;
  y = yRot;
}

double OrvComposerUtils::finiteAttribute( const QDomElement &elem, const char *name, double defaultValue )
{
  bool ok = false;
  const double v = elem.attribute( QLatin1String( name ) ).toDouble( &ok );
  return ok && std::isfinite( v ) ? v : defaultValue;
}

void OrvComposerUtils::writePenStyle( QDomElement &elem, const QString &prefix, const QPen &pen )
{
  elem.setAttribute( prefix + QStringLiteral( "Style" ), static_cast<int>( pen.style() ) );
  if ( pen.style() == Qt::CustomDashLine )
  {
    QStringList dashes;
    // Seventeen significant digits bring each double back unchanged when it is read.
    for ( const qreal dash : pen.dashPattern() )
      dashes << QString::number( dash, 'g', 17 );
    elem.setAttribute( prefix + QStringLiteral( "DashPattern" ), dashes.join( ' ' ) );
  }
  elem.setAttribute( prefix + QStringLiteral( "JoinStyle" ), static_cast<int>( pen.joinStyle() ) );
  elem.setAttribute( prefix + QStringLiteral( "CapStyle" ), static_cast<int>( pen.capStyle() ) );
}

// Style, join and cap are checked independently, so one bad attribute leaves only that property of
// the pen as the caller set it.
void OrvComposerUtils::readPenStyle( const QDomElement &elem, const QString &prefix, QPen &pen )
{
  bool ok = false;
  const int style = elem.attribute( prefix + QStringLiteral( "Style" ) ).toInt( &ok );
  if ( ok && style >= Qt::NoPen && style <= Qt::DashDotDotLine )
    pen.setStyle( static_cast<Qt::PenStyle>( style ) );
  else if ( ok && style == Qt::CustomDashLine )
  {
    // Pairs of a dash and a space, each finite and not negative, and not
    // all of them nothing.
    QVector<qreal> dashes;
    double length = 0;
    const QStringList parts = elem.attribute( prefix + QStringLiteral( "DashPattern" ) ).split( ' ', Qt::SkipEmptyParts );
    for ( const QString &part : parts )
    {
      bool number = false;
      const double dash = part.toDouble( &number );
      // One bad entry, or a 65th one, discards the whole pattern rather than keeping a part of it.
      if ( !number || !std::isfinite( dash ) || dash < 0 || dashes.size() >= 64 )
      {
        dashes.clear();
        break;
      }
      dashes << dash;
      length += dash;
    }
    // "4 2" passes, while "4 2 1" (odd count) and "0 0" (no length) are refused and leave the
    // pen's style alone. setDashPattern() itself switches the pen to a custom dash line, so no
    // setStyle() is needed.
    if ( !dashes.isEmpty() && dashes.size() % 2 == 0 && length > 0 )
      pen.setDashPattern( dashes );
  }
  const int join = elem.attribute( prefix + QStringLiteral( "JoinStyle" ) ).toInt( &ok );
  // Join and cap constants are not consecutive numbers, so each is compared by itself instead of
  // by range.
  if ( ok && ( join == Qt::MiterJoin || join == Qt::BevelJoin || join == Qt::RoundJoin || join == Qt::SvgMiterJoin ) )
    pen.setJoinStyle( static_cast<Qt::PenJoinStyle>( join ) );
  const int cap = elem.attribute( prefix + QStringLiteral( "CapStyle" ) ).toInt( &ok );
  if ( ok && ( cap == Qt::FlatCap || cap == Qt::SquareCap || cap == Qt::RoundCap ) )
    pen.setCapStyle( static_cast<Qt::PenCapStyle>( cap ) );
}

void OrvComposerUtils::writeBrushStyle( QDomElement &elem, const QString &name, const QBrush &brush )
{
  // Gradient and texture styles lie above this value and need data that a bare number cannot
  // carry. They get no attribute, and readBrushStyle() then keeps the brush's existing style.
  if ( brush.style() <= Qt::DiagCrossPattern )
    elem.setAttribute( name, static_cast<int>( brush.style() ) );
}

void OrvComposerUtils::readBrushStyle( const QDomElement &elem, const QString &name, QBrush &brush )
{
  bool ok = false;
  const int style = elem.attribute( name ).toInt( &ok );
  if ( ok && style >= Qt::NoBrush && style <= Qt::DiagCrossPattern )
    brush.setStyle( static_cast<Qt::BrushStyle>( style ) );
}

// Calls link at once with the map, or with null when it is not there yet. In the latter case it
// waits for a map with that uuid to be added and calls link a second time. The returned connection
// lets the caller stop waiting; it is empty when there is nothing to wait for.
QMetaObject::Connection OrvComposerUtils::linkMapByUuid( OrvComposition *composition, const QString &uuid, QObject *context,
                                                        const std::function<void( OrvComposerMap * )> &link )
{
  const OrvComposerMap *found = composition && !uuid.isEmpty() ? dynamic_cast<const OrvComposerMap *>( composition->getComposerItemByUuid( uuid ) ) : nullptr;
  link( const_cast<OrvComposerMap *>( found ) );
  if ( found || !composition || uuid.isEmpty() )
    return QMetaObject::Connection();

  // The connection exists only after connect() returns, yet the lambda must be able to cut it.
  // Both therefore share this holder, which is filled in afterwards.
  auto waiting = std::make_shared<QMetaObject::Connection>();
  *waiting = QObject::connect( composition, &OrvComposition::composerItemAdded, context, [uuid, link, waiting]( OrvComposerItem *item ) {
    OrvComposerMap *map = dynamic_cast<OrvComposerMap *>( item );
    // Other items and maps with another uuid leave the wait running.
    if ( !map || map->uuid() != uuid )
      return;
    // Disconnecting may release the lambda and what it captured, so the callback is copied to the
    // stack first. Disconnecting before the call makes sure the link happens once, even if the
    // callback adds further items.
    const std::function<void( OrvComposerMap * )> linkNow = link;
    QObject::disconnect( *waiting );
    linkNow( map );
  } );
  return *waiting;
}

double OrvComposerUtils::normalizedAngle( const double angle )
{
  if ( !std::isfinite( angle ) )
    return 0;
  // fmod() keeps the sign of its input: -90 stays -90 and is lifted to 270 below, while 720
  // becomes 0.
  double clippedAngle = std::fmod( angle, 360.0 );
  if ( clippedAngle < 0.0 )
    clippedAngle += 360.0;
  return clippedAngle;
}

double OrvComposerUtils::snappedAngle( const double angle )
{
  const double clippedAngle = normalizedAngle( angle );
  // Normalized again because rounding can reach a full turn: 350 / 45 is about 7.8, rounds to 8
  // and gives 360, which must come out as 0.
  return normalizedAngle( std::round( clippedAngle / 45.0 ) * 45.0 );
}

// Scales the rectangle, up or down, as far as its turned outline still fits the bounds, keeping
// its proportions. Only the sizes of the two rectangles count: the result is centred in an area
// starting at (0, 0), not at the position of boundsRect. Any empty side gives an empty rectangle.
QRectF OrvComposerUtils::largestRotatedRectWithinBounds( const QRectF &originalRect, const QRectF &boundsRect, const double rotation )
{
  double originalWidth = originalRect.width();
  double originalHeight = originalRect.height();
  const double boundsWidth = boundsRect.width();
  const double boundsHeight = boundsRect.height();
  if ( originalWidth <= 0 || originalHeight <= 0 || boundsWidth <= 0 || boundsHeight <= 0 )
    return QRectF( 0, 0, 0, 0 );
  const double ratioBoundsRect = boundsWidth / boundsHeight;
  const double clippedRotation = normalizedAngle( rotation );

  // Quarter turns avoid sine and cosine and the rounding that comes with them.
  if ( std::fmod( clippedRotation, 90.0 ) == 0.0 )
  {
    // On its side, the rectangle's height faces the bounds' width. For 40 x 20 in 100 x 50 the
    // scale is min(2.5, 2.5) = 2.5 upright, but min(5, 1.25) = 1.25 after a turn of 90.
    const double rectScale = ( std::fmod( clippedRotation, 180.0 ) == 0.0 )
                             ? std::min( boundsWidth / originalWidth, boundsHeight / originalHeight )
                             : std::min( boundsWidth / originalHeight, boundsHeight / originalWidth );
    const double rectScaledWidth = rectScale * originalWidth;
    const double rectScaledHeight = rectScale * originalHeight;
    if ( std::fmod( clippedRotation, 180.0 ) == 0.0 )
      return QRectF( ( boundsWidth - rectScaledWidth ) / 2.0, ( boundsHeight - rectScaledHeight ) / 2.0, rectScaledWidth, rectScaledHeight );
    return QRectF( ( boundsWidth - rectScaledHeight ) / 2.0, ( boundsHeight - rectScaledWidth ) / 2.0, rectScaledWidth, rectScaledHeight );
  }

  const double rad = clippedRotation * M_PI / 180.0;
  // Absolute values make every quadrant behave like the first. A 10 x 10 square turned by 45 has a
  // box of about 14.14, so bounds of 100 x 100 give a scale of 7.07 and a square of about 70.7.
  const double sinA = std::abs( std::sin( rad ) );
  const double cosA = std::abs( std::cos( rad ) );
  // The rotated rectangle's bounding box, scaled to fit the bounds.
  const double rotatedWidth = originalWidth * cosA + originalHeight * sinA;
  const double rotatedHeight = originalWidth * sinA + originalHeight * cosA;
  Q_UNUSED( ratioBoundsRect )
  const double scale = std::min( boundsWidth / rotatedWidth, boundsHeight / rotatedHeight );
  const double w = originalWidth * scale;
  const double h = originalHeight * scale;
  return QRectF( ( boundsWidth - w ) / 2.0, ( boundsHeight - h ) / 2.0, w, h );
}

// Inverse of sizeChangedByRotation(): takes the size of a turned box and finds the size of the
// rectangle inside it. On false, width and height keep their old values.
bool OrvComposerUtils::imageSizeConsideringRotation( double &width, double &height, double rotation )
{
  if ( std::abs( rotation ) <= 0.0 )
    return true;
  const double rad = rotation * M_PI / 180.0;
  const double sinA = std::abs( std::sin( rad ) );
  const double cosA = std::abs( std::cos( rad ) );
  const double det = cosA * cosA - sinA * sinA;
  // At 45 degrees, and each odd multiple of it, the box depends only on the sum of the two sides,
  // so no single answer exists and the division would be by almost zero.
  if ( std::abs( det ) < 1e-12 )
    return false;
  // The unrotated size whose rotated bounding box is width x height.
  const double w = ( width * cosA - height * sinA ) / det;
  const double h = ( height * cosA - width * sinA ) / det;
  // Some boxes cannot come from the given angle: 100 x 10 at 30 degrees would need a negative
  // height.
  if ( w <= 0 || h <= 0 )
    return false;
  width = w;
  height = h;
  return true;
}

// Moves (x, y) to the nearest corner of the rectangle after it is turned about its centre.
// Coordinates are those of the unturned rectangle, with its top left at (0, 0).
bool OrvComposerUtils::cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height, double rotation )
{
  const double rotationRad = rotation * M_PI / 180.0;
  double x1 = 0, y1 = 0, x2 = width, y2 = 0, x3 = width, y3 = height, x4 = 0, y4 = height;
  const double midX = width / 2.0, midY = height / 2.0;
  // rotate() works about the origin, so the centre is moved there and back. For 4 x 2 turned by
  // 90, corner (0, 0) becomes (-2, -1), then (1, -2), and ends at (3, -1), outside the unturned
  // area.
  const auto turn = [&]( double &px, double &py )
  {
    px -= midX;
    py -= midY;
    rotate( rotation, px, py );
    px += midX;
    py += midY;
  };
  turn( x1, y1 );
  turn( x2, y2 );
  turn( x3, y3 );
  turn( x4, y4 );
  Q_UNUSED( rotationRad )
  // The corner nearest the given point.
  const double d[4] = { std::hypot( x - x1, y - y1 ), std::hypot( x - x2, y - y2 ), std::hypot( x - x3, y - y3 ), std::hypot( x - x4, y - y4 ) };
  const double xs[4] = { x1, x2, x3, x4 };
  const double ys[4] = { y1, y2, y3, y4 };
  int best = 0;
  // The strict comparison lets the earlier corner win when two are equally near.
  for ( int i = 1; i < 4; ++i )
    if ( d[i] < d[best] )
      best = i;
  x = xs[best];
  y = ys[best];
  return true;
}

// Replaces a size by that of the upright box around it once turned: 40 x 20 at 90 becomes 20 x 40.
// Both sides are worked out before either is stored, as each uses both old values.
void OrvComposerUtils::sizeChangedByRotation( double &width, double &height, double rotation )
{
  if ( rotation == 0.0 )
    return;
  const double rad = rotation * M_PI / 180.0;
  const double sinA = std::abs( std::sin( rad ) );
  const double cosA = std::abs( std::cos( rad ) );
  const double w = width * cosA + height * sinA;
  const double h = width * sinA + height * cosA;
  width = w;
  height = h;
}

double OrvComposerUtils::mmToPoints( const double mmSize )
{
  // The factor is 72 points per inch over 25.4 mm per inch; pointsToMM() divides by the same
  // number, so the two undo each other.
  return mmSize * 2.83464567;
}

double OrvComposerUtils::pointsToMM( const double pointSize )
{
  return pointSize / 2.83464567;
}

// Maps each edge separately, so position and size follow the bounds together. When bounds of 0 to
// 100 grow to 0 to 200, a rectangle from 10 to 30 becomes 20 to 60.
void OrvComposerUtils::relativeResizeRect( QRectF &rectToResize, const QRectF &boundsBefore, const QRectF &boundsAfter )
{
  const double left = relativePosition( rectToResize.left(), boundsBefore.left(), boundsBefore.right(), boundsAfter.left(), boundsAfter.right() );
  const double right = relativePosition( rectToResize.right(), boundsBefore.left(), boundsBefore.right(), boundsAfter.left(), boundsAfter.right() );
  const double top = relativePosition( rectToResize.top(), boundsBefore.top(), boundsBefore.bottom(), boundsAfter.top(), boundsAfter.bottom() );
  const double bottom = relativePosition( rectToResize.bottom(), boundsBefore.top(), boundsBefore.bottom(), boundsAfter.top(), boundsAfter.bottom() );
  rectToResize.setRect( left, top, right - left, bottom - top );
}

double OrvComposerUtils::relativePosition( const double position, const double beforeMin, const double beforeMax, const double afterMin, const double afterMax )
{
  // A range without length has no slope, so everything in it lands on the start of the new range.
  if ( beforeMax == beforeMin )
    return afterMin;
  // A straight line through both range ends: 25 in 0 to 100 goes to 150 in 100 to 300 (m = 2, c =
  // 100). Positions outside the old range are extended along that line, not clamped.
  const double m = ( afterMax - afterMin ) / ( beforeMax - beforeMin );
  const double c = afterMin - ( beforeMin * m );
  return m * position + c;
}

// Matches the whole name, ignoring case and outer spaces. Width and height are written only on
// success, so a caller may preset them as a fallback.
bool OrvComposerUtils::decodePresetPaperSize( const QString &presetString, double &width, double &height )
{
  const QString preset = presetString.trimmed();
  for ( const PaperSize &size : sPaperSizes )
  {
    if ( preset.compare( QLatin1String( size.name ), Qt::CaseInsensitive ) == 0 )
    {
      width = size.width;
      height = size.height;
      return true;
    }
  }
  return false;
}

OrvComposition::PaperOrientation OrvComposerUtils::decodePaperOrientation( const QString &orientationString, bool &ok )
{
  const QString s = orientationString.trimmed();
  ok = true;
  if ( s.compare( QLatin1String( "portrait" ), Qt::CaseInsensitive ) == 0 )
    return OrvComposition::Portrait;
  if ( s.compare( QLatin1String( "landscape" ), Qt::CaseInsensitive ) == 0 )
    return OrvComposition::Landscape;
  // The value returned for an unknown text is only a filler; ok tells it apart from a real
  // "landscape".
  ok = false;
  return OrvComposition::Landscape;
}

void OrvComposerUtils::readDataDefinedPropertyMap( const QDomElement &itemElem, QMap<OrvComposerObject::DataDefinedProperty, QString> *dataDefinedNames,
    QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> *dataDefinedProperties )
{
  if ( !dataDefinedNames || !dataDefinedProperties )
    return;
  // The names map decides which elements are looked for. A property without an element keeps its
  // current state.
  for ( auto it = dataDefinedNames->constBegin(); it != dataDefinedNames->constEnd(); ++it )
  {
    const QDomElement ddElem = itemElem.firstChildElement( it.value() );
    if ( !ddElem.isNull() )
      readDataDefinedProperty( it.key(), ddElem, dataDefinedProperties );
  }
}

void OrvComposerUtils::readDataDefinedProperty( const OrvComposerObject::DataDefinedProperty property, const QDomElement &ddElem,
    QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> *dataDefinedProperties )
{
  if ( !dataDefinedProperties || property <= OrvComposerObject::AllProperties || ddElem.isNull() )
    return;
  // An existing object is updated in place, so pointers to it held elsewhere stay valid.
  if ( OrvDataDefined *dd = dataDefinedProperties->value( property ) )
  {
    dd->setFromXmlElement( ddElem );
    return;
  }
  std::unique_ptr<OrvDataDefined> dd( new OrvDataDefined() );
  // The map takes ownership only after a successful read; otherwise the unique_ptr deletes the new
  // object and no entry is made.
  if ( dd->setFromXmlElement( ddElem ) )
    dataDefinedProperties->insert( property, dd.release() );
}

void OrvComposerUtils::writeDataDefinedPropertyMap( QDomElement &itemElem, QDomDocument &doc, const QMap<OrvComposerObject::DataDefinedProperty, QString> *dataDefinedNames,
    const QMap<OrvComposerObject::DataDefinedProperty, OrvDataDefined *> *dataDefinedProperties )
{
  if ( !dataDefinedNames || !dataDefinedProperties )
    return;
  for ( auto it = dataDefinedNames->constBegin(); it != dataDefinedNames->constEnd(); ++it )
  {
    // Replaces an element of the same name.
    QDomElement old = itemElem.firstChildElement( it.value() );
    // Removed before the default check, so a property that went back to its defaults does not
    // leave its former element behind.
    if ( !old.isNull() )
      itemElem.removeChild( old );
    const OrvDataDefined *dd = dataDefinedProperties->value( it.key() );
    if ( dd && !dd->hasDefaultValues() )
      itemElem.appendChild( dd->toXmlElement( doc, it.value() ) );
  }
}

QFont OrvComposerUtils::scaledFontPixelSize( const QFont &font )
{
  return measuringFont( font );
}

double OrvComposerUtils::fontAscentMM( const QFont &font )
{
  return QFontMetricsF( measuringFont( font ) ).ascent() / FONT_SCALE;
}

double OrvComposerUtils::fontDescentMM( const QFont &font )
{
  return QFontMetricsF( measuringFont( font ) ).descent() / FONT_SCALE;
}

double OrvComposerUtils::fontHeightMM( const QFont &font )
{
  return QFontMetricsF( measuringFont( font ) ).height() / FONT_SCALE;
}

double OrvComposerUtils::fontHeightCharacterMM( const QFont &font, QChar character )
{
  // Measures the bounds of this one character, not the line, so a full stop gives far less than
  // fontHeightMM().
  return QFontMetricsF( measuringFont( font ) ).boundingRect( character ).height() / FONT_SCALE;
}

double OrvComposerUtils::textWidthMM( const QFont &font, const QString &text )
{
  // Font metrics do not break lines, so each line is measured alone and the widest one counts.
  const QStringList lines = text.split( '\n' );
  double width = 0;
  const QFontMetricsF fm( measuringFont( font ) );
  for ( const QString &line : lines )
    width = std::max( width, fm.horizontalAdvance( line ) );
  return width / FONT_SCALE;
}

double OrvComposerUtils::textHeightMM( const QFont &font, const QString &text, double multiLineHeight )
{
  const QStringList lines = text.split( '\n' );
  const QFontMetricsF fm( measuringFont( font ) );
  const double fontHeight = fm.ascent() + fm.descent();
  // Extra spacing and leading apply only between lines. With a font height of 5 mm, three lines, a
  // factor of 1.5 and no leading, this is 15 + 2 * 5 * 0.5 = 20 mm. Empty text still counts as one
  // line, because split() returns one empty entry.
  const double textHeight = fontHeight * lines.count() + ( lines.count() - 1 ) * fontHeight * ( multiLineHeight - 1 ) + ( lines.count() - 1 ) * fm.leading();
  return textHeight / FONT_SCALE;
}

void OrvComposerUtils::drawText( QPainter *painter, QPointF pos, const QString &text, const QFont &font, const QColor &color )
{
  if ( !painter )
    return;
  painter->save();
  painter->setFont( measuringFont( font ) );
  if ( color.isValid() )
    painter->setPen( color );
  // The painter shrinks by FONT_SCALE while the position grows by it, so the text starts at pos in
  // the caller's units and only the font benefits from the larger scale. An invalid colour leaves
  // the painter's pen in use.
  painter->scale( 1.0 / FONT_SCALE, 1.0 / FONT_SCALE );
  painter->drawText( pos * FONT_SCALE, text );
  painter->restore();
}

void OrvComposerUtils::drawText( QPainter *painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
                                 const Qt::AlignmentFlag halignment, const Qt::AlignmentFlag valignment, const int flags )
{
  if ( !painter )
    return;
  // The rectangle is enlarged to match the scaled font, so alignment and any wrapping asked for in
  // flags work in the same units as the glyphs.
  const QRectF scaledRect( rect.x() * FONT_SCALE, rect.y() * FONT_SCALE, rect.width() * FONT_SCALE, rect.height() * FONT_SCALE );
  painter->save();
  painter->setFont( measuringFont( font ) );
  if ( color.isValid() )
    painter->setPen( color );
  painter->scale( 1.0 / FONT_SCALE, 1.0 / FONT_SCALE );
  painter->drawText( scaledRect, halignment | valignment | flags, text );
  painter->restore();
}

void OrvComposerUtils::deleteGraphicsItem( QGraphicsItem *item )
{
  if ( !item )
    return;
  // removeItem() hands ownership back from the scene, which makes the delete below the caller's
  // own. Pointers to the item are dangling afterwards.
  if ( item->scene() )
    item->scene()->removeItem( item );
  delete item;
}

OrvRenderContext OrvComposerUtils::symbolRenderContext( QPainter *painter, const OrvComposerItem *item )
{
  OrvRenderContext context;
  context.setPainter( painter );
  context.setScaleFactor( 1.0 );
  const OrvComposition *composition = item ? item->composition() : nullptr;
  // Without a composition 300 dpi is assumed, which gives 300 / 25.4, or about 11.8 dots per
  // millimetre, as the raster factor.
  const int dpi = composition ? composition->printResolution() : 300;
  context.setRasterScaleFactor( dpi / 25.4 );
  context.setForceVectorOutput( true );
  if ( item )
  {
    std::unique_ptr<OrvExpressionContext> expressionContext( item->createExpressionContext() );
    if ( expressionContext )
      context.setExpressionContext( *expressionContext );
  }
  return context;
}

QString OrvComposerUtils::replaceExpressions( const QString &text, const OrvExpressionContext *context, const QMap<QString, QVariant> &substitutions,
    const QString &owner, QStringList *errors )
{
  const auto valueText = []( const QVariant &value ) -> QString
  {
    if ( value.isNull() )
      return QString();
    // Fifteen digits hide binary rounding: 0.1 + 0.2 appears as 0.3, not 0.30000000000000004.
    if ( value.type() == QVariant::Double )
      return QString::number( value.toDouble(), 'g', 15 );
    return value.toString();
  };
  QList<OrvExpression::TextPartError> failed;
  const QString result = OrvExpression::replaceExpressionText( text, context, &substitutions, nullptr, &failed, valueText );
  for ( const OrvExpression::TextPartError &error : qAsConst( failed ) )
  {
    // One arg() call with all three texts, so a "%1" inside an expression or message is not taken
    // for a placeholder.
    const QString message = QObject::tr( "%1: expression [% %2 %] failed: %3" ).arg( owner, error.expression, error.message );
    // Failures go either to the caller's list or to the message log, not to both.
    if ( errors )
      *errors << message;
    OrvMessageLog::logMessage( message, QObject::tr( "Composer" ) );
  }
  return result;
}

// Writes rows, row and cell elements, the layout readTextRows() expects. Empty cells get an
// element too, since a cell's column is known only by its place in the row.
void OrvComposerUtils::writeTextRows( QDomElement &elem, QDomDocument &doc, const QList<QStringList> &rows )
{
  QDomElement rowsElem = doc.createElement( QStringLiteral( "rows" ) );
  for ( const QStringList &text : rows )
  {
    QDomElement rowElem = doc.createElement( QStringLiteral( "row" ) );
    for ( const QString &cell : text )
    {
      QDomElement cellElem = doc.createElement( QStringLiteral( "cell" ) );
      cellElem.appendChild( doc.createTextNode( cell ) );
      rowElem.appendChild( cellElem );
    }
    rowsElem.appendChild( rowElem );
  }
  elem.appendChild( rowsElem );
}

QList<QStringList> OrvComposerUtils::readTextRows( const QDomElement &elem )
{
  QList<QStringList> rows;
  const QDomElement rowsElem = elem.firstChildElement( QStringLiteral( "rows" ) );
  // Without a saved rows element the null element has no children, so the loop ends at once and
  // the list is empty. A row without cells is kept as an empty entry, which preserves the row
  // count.
  for ( QDomElement rowElem = rowsElem.firstChildElement( QStringLiteral( "row" ) ); !rowElem.isNull(); rowElem = rowElem.nextSiblingElement( QStringLiteral( "row" ) ) )
  {
    QStringList text;
    for ( QDomElement cellElem = rowElem.firstChildElement( QStringLiteral( "cell" ) ); !cellElem.isNull(); cellElem = cellElem.nextSiblingElement( QStringLiteral( "cell" ) ) )
      text << cellElem.text();
    rows << text;
  }
  return rows;
}
