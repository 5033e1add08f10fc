/*
 * Draws a feature's category values as shares of a circle. The size methods only compute: the
 * attribute overload works from the fixed size, the feature overload and legendSize() scale a
 * value through sizeForValue(). renderDiagram() takes s.size as it stands, so the size has to be
 * settled before drawing. Pen and brush are members recoloured while drawing.
 */
#include "labeling/orvpiediagram.h"

#include <QPainter>
#include <cmath>

#include "labeling/orvdiagramsettings.h"
#include "rendering/orvrendercontext.h"

OrvPieDiagram::OrvPieDiagram()
{
  // A default QBrush has the style NoBrush, so without this the colours set in renderDiagram()
  // would fill nothing.
  mCategoryBrush.setStyle( Qt::SolidPattern );
  mPen.setStyle( Qt::SolidLine );
}

OrvPieDiagram::~OrvPieDiagram() = default;

OrvPieDiagram *OrvPieDiagram::clone() const
{
  return new OrvPieDiagram( *this );
}

QSizeF OrvPieDiagram::diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s )
{
  Q_UNUSED( attributes );
  Q_UNUSED( c );
  return withMinimumSize( s.size, s );
}

QSizeF OrvPieDiagram::diagramSize( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s,
                                   const OrvDiagramInterpolationSettings &is )
{
  const double v = classificationValue( feature, c, is );
  if ( std::isnan( v ) )
    return QSizeF();
  return sizeForValue( v, s, is );
}

double OrvPieDiagram::legendSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const
{
  const QSizeF size = sizeForValue( value, s, is );
  return std::max( size.width(), size.height() );
}

void OrvPieDiagram::renderDiagram( const OrvFeature &feature, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position )
{
  QPainter *p = c.painter();
  if ( !p || !p->isActive() )
    return;
  const QList<double> values = categoryValues( feature, c, s );
  double total = 0;
  for ( double v : values )
    if ( v > 0 )
      total += v;
  const QSizeF size = sizePainterUnits( s.size, s, c );
  const double w = size.width(), h = size.height();
  if ( !( w > 0 ) || !( h > 0 ) || !std::isfinite( w ) || !std::isfinite( h ) )
    return;

  const double opacity = s.opacity();
  mPen.setColor( s.penColor );
  setPenWidth( mPen, s, c );
  QColor penColor = s.penColor;
  penColor.setAlphaF( penColor.alphaF() * opacity );
  mPen.setColor( penColor );
  // position is the bottom left corner: painter y grows downwards, so the top lies at y - h.
  const QRectF box( position.x(), position.y() - h, w, h );

  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  p->setPen( s.penColor.isValid() && mPen.widthF() > 0 ? mPen : QPen( Qt::NoPen ) );
  if ( total <= 0 )
  {
    // Nothing to share out: an empty circle.
    p->setBrush( Qt::NoBrush );
    p->drawEllipse( box );
    p->restore();
    return;
  }
  int start = s.angleOffset;
  // Sector ends are rounded from this running sum, so rounding errors don't add up: seven equal
  // values rounded one by one give 7 * 823 = 5761, while the last end here is 5760 past the
  // offset.
  double done = 0;
  for ( int i = 0; i < values.size(); ++i )
  {
    const double v = values.at( i );
    if ( !( v > 0 ) )
      continue;
    // Angles in 1/16 degree; the last sector closes the circle exactly.
    const int end = s.angleOffset + static_cast<int>( std::lround( ( done + v ) / total * 5760.0 ) );
    done += v;
    // The index counts skipped values too, so a category keeps its colour when an earlier one is
    // zero.
    QColor col = s.categoryColors.value( i, Qt::black );
    col.setAlphaF( col.alphaF() * opacity );
    mCategoryBrush.setColor( col );
    p->setBrush( mCategoryBrush );
    // A full turn drawn with drawPie() would show a radius line in the pen.
    if ( end - start >= 5760 )
      p->drawEllipse( box );
    else if ( end > start )
      p->drawPie( box, start, end - start );
    start = end;
  }
  p->restore();
}
