/*
 * Draws one feature's category values as bars standing side by side, and works out beforehand how
 * much room they take. Both diagramSize overloads and legendSize apply the same minimum-length
 * rule, and the sizes put the bars' length along the settings' orientation and their widths across
 * it. renderDiagram does no interpolation: it takes the length from the size in the settings it is
 * given, so a size scaled to the feature has to be in there before the call.
 */
#include "labeling/orvhistogramdiagram.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "labeling/orvdiagramsettings.h"
#include "rendering/orvrendercontext.h"

OrvHistogramDiagram::OrvHistogramDiagram()
{
  // A default QBrush has no pattern and would fill nothing, whatever its colour; renderDiagram
  // later changes the colour and leaves this style alone.
  mCategoryBrush.setStyle( Qt::SolidPattern );
  mPen.setStyle( Qt::SolidLine );
}

OrvHistogramDiagram::~OrvHistogramDiagram() = default;

OrvHistogramDiagram *OrvHistogramDiagram::clone() const
{
  return new OrvHistogramDiagram( *this );
}

namespace
{
  // The length of the longest bar, at least the minimum size.
  double withMinimumLength( double length, const OrvDiagramSettings &s )
  {
    // A length of 0 is raised too, while a negative or NaN length fails the tests and passes
    // through unchanged. With a minimum of 5, 3 becomes 5 and 8 stays 8.
    if ( s.minimumSize > 0 && std::isfinite( s.minimumSize ) && length >= 0 && length < s.minimumSize )
      return s.minimumSize;
    return length;
  }

  QSizeF orientedSize( const OrvDiagramSettings &s, double length )
  {
    // Three attributes with a bar width of 5 and a length of 20 give 15 by 20 for Up and 20 by 15
    // for Left.
    const double across = s.barWidth * s.categoryAttributes.size();
    if ( s.orientation() == OrvDiagramSettings::Left || s.orientation() == OrvDiagramSettings::Right )
      return QSizeF( length, across );
    return QSizeF( across, length );
  }
}

QSizeF OrvHistogramDiagram::diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s )
{
  Q_UNUSED( attributes );
  Q_UNUSED( c );
  const bool sideways = s.orientation() == OrvDiagramSettings::Left || s.orientation() == OrvDiagramSettings::Right;
  return orientedSize( s, withMinimumLength( sideways ? s.size.width() : s.size.height(), s ) );
}

QSizeF OrvHistogramDiagram::diagramSize( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s,
                                         const OrvDiagramInterpolationSettings &is )
{
  const QList<double> values = categoryValues( feature, c, s );
  if ( values.isEmpty() )
    return QSizeF();
  const double maxValue = *std::max_element( values.constBegin(), values.constEnd() );
  // The classification value gives the longest bar its length, as it gives
  // other diagrams their size; the other bars follow their values.
  const double classified = classificationValue( feature, c, is );
  if ( std::isnan( classified ) )
    return QSizeF();
  // Bars are lengths: they grow linearly, whatever the settings say of areas.
  OrvDiagramSettings linear = s;
  linear.scaleByArea = false;
  const double length = withMinimumLength( interpolatedSize( classified, linear, is ).height(), s );
  mScaleFactor = maxValue > 0 ? length / maxValue : 0;
  return orientedSize( s, length );
}

double OrvHistogramDiagram::legendSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const
{
  // Scaled the same way as in diagramSize, so a legend entry for a value is as long as the longest
  // bar of a feature classified at that value.
  OrvDiagramSettings linear = s;
  linear.scaleByArea = false;
  return withMinimumLength( interpolatedSize( value, linear, is ).height(), s );
}

void OrvHistogramDiagram::renderDiagram( const OrvFeature &feature, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position )
{
  QPainter *p = c.painter();
  if ( !p || !p->isActive() )
    return;
  const QList<double> values = categoryValues( feature, c, s );
  if ( values.isEmpty() )
    return;
  // Starting at 0 keeps negative values out of the scale, and std::max keeps its first argument
  // when v is NaN.
  double maxValue = 0;
  for ( double v : values )
    maxValue = std::max( maxValue, v );
  if ( !( maxValue > 0 ) )
    return;

  const OrvDiagramSettings::DiagramOrientation orientation = s.orientation();
  const bool sideways = orientation == OrvDiagramSettings::Left || orientation == OrvDiagramSettings::Right;
  const double lengthPx = sizePainterUnits( static_cast<float>( sideways ? s.size.width() : s.size.height() ), s, c );
  const double barPx = sizePainterUnits( static_cast<float>( s.barWidth ), s, c );
  if ( !( lengthPx > 0 ) || !( barPx > 0 ) || !std::isfinite( lengthPx ) || !std::isfinite( barPx ) )
    return;
  const double scale = lengthPx / maxValue;
  const double opacity = s.opacity();

  QColor penColor = s.penColor;
  penColor.setAlphaF( penColor.alphaF() * opacity );
  mPen.setColor( penColor );
  setPenWidth( mPen, s, c );

  p->save();
  p->setPen( s.penColor.isValid() && mPen.widthF() > 0 ? mPen : QPen( Qt::NoPen ) );
  const double across = barPx * values.size();
  // The diagram's box: lower left corner at position.
  const double boxW = sideways ? lengthPx : across;
  const double boxH = sideways ? across : lengthPx;
  const double left = position.x(), bottom = position.y(), top = bottom - boxH;
  for ( int i = 0; i < values.size(); ++i )
  {
    // The slot is counted by i, so a skipped bar leaves its gap. With 100 pixels for a largest
    // value of 4, a value of 2 gets 50.
    const double len = std::max( 0.0, values.at( i ) ) * scale;
    if ( !( len > 0 ) )
      continue;
    QColor col = s.categoryColors.value( i, Qt::black );
    col.setAlphaF( col.alphaF() * opacity );
    mCategoryBrush.setColor( col );
    p->setBrush( mCategoryBrush );
    QRectF bar;
    // Pixel y grows downwards. Going Up with left 10, bottom 100 and bars 5 wide, the second bar
    // of length 20 reaches from (15, 80) to (20, 100).
    switch ( orientation )
    {
      case OrvDiagramSettings::Up:
        bar = QRectF( left + i * barPx, bottom - len, barPx, len );
        break;
      case OrvDiagramSettings::Down:
        bar = QRectF( left + i * barPx, top, barPx, len );
        break;
      case OrvDiagramSettings::Right:
        bar = QRectF( left, top + i * barPx, len, barPx );
        break;
      case OrvDiagramSettings::Left:
        bar = QRectF( left + boxW - len, top + i * barPx, len, barPx );
        break;
    }
    p->drawRect( bar );
  }
  p->restore();
}
