/*
 * Draws a scale bar as filled boxes, as a ticked line or as plain scale text, and works out the
 * box each needs. The graphic styles share one path: they take the segment positions from the
 * scale bar, draw below barTopPosition() with barPen(), and leave the text to drawLabels(). The
 * numeric style uses no segments and replaces the box calculation with its own. Nothing is cached,
 * so drawing and measuring follow the scale bar's current settings, and both have to build their
 * texts and spacing in the same way for the result to fit its box.
 */
#include "composer/orvscalebarstyle.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>

#include "composer/orvcomposermap.h"
#include "composer/orvcomposerutils.h"

OrvScaleBarStyle::OrvScaleBarStyle( const OrvComposerScaleBar *bar )
  : mScaleBar( bar )
{
}

OrvScaleBarStyle::~OrvScaleBarStyle() = default;

// The first two terms are the label baseline used in drawLabels(), so the label space is the gap
// between baseline and bar. Box space 1, ascent 3 and label space 2 put the bar at 6.
double OrvScaleBarStyle::barTopPosition() const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !bar )
    return 0;
  return bar->boxContentSpace() + OrvComposerUtils::fontAscentMM( bar->font() ) + bar->labelBarSpace();
}

QPen OrvScaleBarStyle::barPen() const
{
  const OrvComposerScaleBar *bar = scaleBar();
  // A copy, so the join and cap set below do not reach the scale bar's own pen.
  QPen pen = bar ? bar->pen() : QPen();
  if ( bar )
  {
    pen.setJoinStyle( bar->lineJoinStyle() );
    pen.setCapStyle( bar->lineCapStyle() );
  }
  return pen;
}

void OrvScaleBarStyle::drawLabels( QPainter *p ) const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !p || !bar )
    return;
  p->save();
  const QFont font = bar->font();
  const double baseline = bar->boxContentSpace() + OrvComposerUtils::fontAscentMM( font );
  QList<QPair<double, double>> segments;
  bar->segmentPositions( segments );
  const int left = bar->numSegmentsLeft();
  const double units = bar->numUnitsPerSegment();

  // Centres the text on x, the position of a segment mark.
  auto label = [&]( double x, const QString &text ) {
    OrvComposerUtils::drawText( p, QPointF( x - OrvComposerUtils::textWidthMM( font, text ) / 2, baseline ), text, font, bar->fontColor() );
  };
  if ( segments.isEmpty() )
  {
    p->restore();
    return;
  }
  // The left end shows one segment's units, then zero and the right segments count up.
  if ( left > 0 )
    label( segments.first().first, QString::number( units, 'g', 12 ) );
  // One segment on the left and two on the right, at 100 units each, give the labels 100, 0, 100
  // and 200, the last one with the unit. The loop labels the start of each right segment; the end
  // of the last one is labelled after it.
  double value = 0;
  for ( int i = left; i < segments.size(); ++i )
  {
    // Twelve significant digits hide the rounding of the repeated addition: three steps of 0.1
    // print as 0.3.
    label( segments.at( i ).first, QString::number( value, 'g', 12 ) );
    value += units;
  }
  QString text = QString::number( value, 'g', 12 );
  if ( !bar->unitLabeling().isEmpty() )
    text += ' ' + bar->unitLabeling();
  label( segments.last().first + segments.last().second, text );
  p->restore();
}

// Measures what draw() and drawLabels() put down, so a change to the layout or the last label
// there has to be repeated here.
QRectF OrvScaleBarStyle::calculateBoxSize() const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !bar )
    return QRectF();
  QList<QPair<double, double>> segments;
  bar->segmentPositions( segments );
  // Stands in for the bar's end when there are no segments; the label measured is then that of 0.
  double barEnd = bar->boxContentSpace() + bar->firstLabelXOffset();
  double lastValue = 0;
  if ( !segments.isEmpty() )
  {
    barEnd = segments.last().first + segments.last().second;
    lastValue = bar->numSegments() * bar->numUnitsPerSegment();
  }
  QString lastLabel = QString::number( lastValue, 'g', 12 );
  if ( !bar->unitLabeling().isEmpty() )
    lastLabel += ' ' + bar->unitLabeling();
  // The last label is centred on the bar's end, so half of it sticks out: an end at 52, a label 10
  // wide and box space 1 make 58.
  const double width = barEnd + OrvComposerUtils::textWidthMM( bar->font(), lastLabel ) / 2 + bar->boxContentSpace();
  const double height = barTopPosition() + bar->height() + bar->pen().widthF() + bar->boxContentSpace();
  return QRectF( 0, 0, width, height );
}

// Single box ------------------------------------------------------------------

OrvSingleBoxScaleBarStyle::OrvSingleBoxScaleBarStyle( const OrvComposerScaleBar *bar )
  : OrvScaleBarStyle( bar )
{
}

QString OrvSingleBoxScaleBarStyle::name() const
{
  return QStringLiteral( "Single Box" );
}

void OrvSingleBoxScaleBarStyle::draw( QPainter *p, double xOffset ) const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !p || !bar )
    return;
  const double top = barTopPosition();
  p->save();
  p->setPen( barPen() );
  QList<QPair<double, double>> segments;
  bar->segmentPositions( segments );
  bool first = true;
  for ( const QPair<double, double> &segment : qAsConst( segments ) )
  {
    p->setBrush( first ? bar->brush() : bar->brush2() );
    p->drawRect( QRectF( segment.first + xOffset, top, segment.second, bar->height() ) );
    first = !first;
  }
  p->restore();
  // Comes after the restore, so the labels do not start from the bar's pen and brush.
  drawLabels( p );
}

// Double box ------------------------------------------------------------------

OrvDoubleBoxScaleBarStyle::OrvDoubleBoxScaleBarStyle( const OrvComposerScaleBar *bar )
  : OrvScaleBarStyle( bar )
{
}

QString OrvDoubleBoxScaleBarStyle::name() const
{
  return QStringLiteral( "Double Box" );
}

void OrvDoubleBoxScaleBarStyle::draw( QPainter *p, double xOffset ) const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !p || !bar )
    return;
  const double top = barTopPosition();
  const double half = bar->height() / 2;
  p->save();
  p->setPen( barPen() );
  QList<QPair<double, double>> segments;
  bar->segmentPositions( segments );
  bool first = true;
  for ( const QPair<double, double> &segment : qAsConst( segments ) )
  {
    p->setBrush( first ? bar->brush() : bar->brush2() );
    p->drawRect( QRectF( segment.first + xOffset, top, segment.second, half ) );
    // The same two brushes swapped, which makes the halves of a segment differ as well as
    // neighbouring segments.
    p->setBrush( first ? bar->brush2() : bar->brush() );
    p->drawRect( QRectF( segment.first + xOffset, top + half, segment.second, half ) );
    first = !first;
  }
  p->restore();
  drawLabels( p );
}

// Ticks -----------------------------------------------------------------------

OrvTicksScaleBarStyle::OrvTicksScaleBarStyle( const OrvComposerScaleBar *bar )
  : OrvScaleBarStyle( bar )
{
}

QString OrvTicksScaleBarStyle::name() const
{
  switch ( mTickPosition )
  {
    case TicksUp:
      return QStringLiteral( "Line Ticks Up" );
    case TicksDown:
      return QStringLiteral( "Line Ticks Down" );
    case TicksMiddle:
      // Leaves the switch for the return below, which also gives a value outside the enum a name.
      break;
  }
  return QStringLiteral( "Line Ticks Middle" );
}

void OrvTicksScaleBarStyle::draw( QPainter *p, double xOffset ) const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !p || !bar )
    return;
  const double top = barTopPosition();
  const double bottom = top + bar->height();
  const double middle = top + bar->height() / 2;
  p->save();
  p->setPen( barPen() );
  p->setBrush( Qt::NoBrush );
  QList<QPair<double, double>> segments;
  bar->segmentPositions( segments );
  // first() and last() below must not be called on an empty list.
  if ( segments.isEmpty() )
  {
    p->restore();
    return;
  }
  QList<double> marks;
  for ( const QPair<double, double> &segment : qAsConst( segments ) )
    marks << segment.first + xOffset;
  // One mark more than there are segments: three segments of 10 starting at 0 give marks at 0, 10,
  // 20 and 30.
  marks << segments.last().first + segments.last().second + xOffset;
  for ( double x : qAsConst( marks ) )
    p->drawLine( QLineF( x, top, x, bottom ) );
  // The line runs along the side the ticks leave from.
  const double lineY = mTickPosition == TicksUp ? bottom : mTickPosition == TicksDown ? top : middle;
  p->drawLine( QLineF( marks.first(), lineY, marks.last(), lineY ) );
  p->restore();
  drawLabels( p );
}

// Numeric ---------------------------------------------------------------------

OrvNumericScaleBarStyle::OrvNumericScaleBarStyle( const OrvComposerScaleBar *bar )
  : OrvScaleBarStyle( bar )
{
}

QString OrvNumericScaleBarStyle::name() const
{
  return QStringLiteral( "Numeric" );
}

QString OrvNumericScaleBarStyle::scaleText() const
{
  const OrvComposerScaleBar *bar = scaleBar();
  const OrvComposerMap *map = bar ? bar->composerMap() : nullptr;
  // Written as a negated comparison so that a scale that is not a number is refused too, along
  // with zero and negative ones.
  if ( !map || !( map->scale() > 0 ) )
    return QString();
  // Rounded to a whole number and grouped as the default locale does it.
  return QStringLiteral( "1:" ) + QLocale().toString( map->scale(), 'f', 0 );
}

void OrvNumericScaleBarStyle::draw( QPainter *p, double xOffset ) const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !p || !bar )
    return;
  const QString text = scaleText();
  if ( text.isEmpty() )
    return;
  // The text is aligned within the item, which may be wider than the text.
  const double width = std::max( calculateBoxSize().width(), bar->rect().width() );
  const double textWidth = OrvComposerUtils::textWidthMM( bar->font(), text );
  double x = bar->boxContentSpace() + xOffset;
  // Text 20 wide in a width of 50 with box space 1 starts at 1 on the left, 15 in the middle and
  // 29 on the right.
  if ( bar->alignment() == OrvComposerScaleBar::Middle )
    x = ( width - textWidth ) / 2 + xOffset;
  else if ( bar->alignment() == OrvComposerScaleBar::Right )
    x = width - bar->boxContentSpace() - textWidth + xOffset;
  p->save();
  OrvComposerUtils::drawText( p, QPointF( x, bar->boxContentSpace() + OrvComposerUtils::fontAscentMM( bar->font() ) ), text, bar->font(), bar->fontColor() );
  p->restore();
}

// The box space counts on both sides: text 20 wide with ascent 3, descent 1 and box space 1 needs
// 22 by 6.
QRectF OrvNumericScaleBarStyle::calculateBoxSize() const
{
  const OrvComposerScaleBar *bar = scaleBar();
  if ( !bar )
    return QRectF();
  const QString text = scaleText();
  const double width = OrvComposerUtils::textWidthMM( bar->font(), text ) + 2 * bar->boxContentSpace();
  const double height = OrvComposerUtils::fontAscentMM( bar->font() ) + OrvComposerUtils::fontDescentMM( bar->font() ) + 2 * bar->boxContentSpace();
  return QRectF( 0, 0, width, height );
}
