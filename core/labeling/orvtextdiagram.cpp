/*
 * Draws a shape in the diagram's box and writes the category values over it. The size methods only
 * compute and share no state with the drawing, which takes s.size as given. renderDiagram() first
 * paints the shape with the member pen and brush, then splits the area into equal cells and fills
 * each number as a path in its category's colour.
 */
#include "labeling/orvtextdiagram.h"

#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>
#include <cmath>

#include "labeling/orvdiagramsettings.h"
#include "rendering/orvrendercontext.h"

OrvTextDiagram::OrvTextDiagram()
{
  mPen.setStyle( Qt::SolidLine );
  // Needed because a default QBrush has the style NoBrush and would leave the background unfilled.
  mBrush.setStyle( Qt::SolidPattern );
}

OrvTextDiagram::~OrvTextDiagram() = default;

OrvTextDiagram *OrvTextDiagram::clone() const
{
  return new OrvTextDiagram( *this );
}

QSizeF OrvTextDiagram::diagramSize( const OrvAttributes &attributes, const OrvRenderContext &c, const OrvDiagramSettings &s )
{
  Q_UNUSED( attributes );
  Q_UNUSED( c );
  return withMinimumSize( s.size, s );
}

QSizeF OrvTextDiagram::diagramSize( const OrvFeature &feature, const OrvRenderContext &c, const OrvDiagramSettings &s,
                                    const OrvDiagramInterpolationSettings &is )
{
  const double v = classificationValue( feature, c, is );
  if ( std::isnan( v ) )
    return QSizeF();
  return sizeForValue( v, s, is );
}

double OrvTextDiagram::legendSize( double value, const OrvDiagramSettings &s, const OrvDiagramInterpolationSettings &is ) const
{
  const QSizeF size = sizeForValue( value, s, is );
  return std::max( size.width(), size.height() );
}

void OrvTextDiagram::renderDiagram( const OrvFeature &feature, OrvRenderContext &c, const OrvDiagramSettings &s, QPointF position )
{
  QPainter *p = c.painter();
  if ( !p || !p->isActive() )
    return;
  const QSizeF size = sizePainterUnits( s.size, s, c );
  const double w = size.width(), h = size.height();
  if ( !( w > 0 ) || !( h > 0 ) || !std::isfinite( w ) || !std::isfinite( h ) )
    return;
  const QList<double> values = categoryValues( feature, c, s );
  const double opacity = s.opacity();
  const QRectF box( position.x(), position.y() - h, w, h );

  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  QColor penColor = s.penColor;
  penColor.setAlphaF( penColor.alphaF() * opacity );
  mPen.setColor( penColor );
  setPenWidth( mPen, s, c );
  // Tested after setPenWidth() has set the width: Qt draws a pen of width 0 as a one pixel line,
  // so no outline needs NoPen.
  p->setPen( s.penColor.isValid() && mPen.widthF() > 0 ? mPen : QPen( Qt::NoPen ) );
  QColor background = s.backgroundColor;
  if ( background.isValid() )
  {
    background.setAlphaF( background.alphaF() * opacity );
    mBrush.setColor( background );
    p->setBrush( mBrush );
  }
  else
    p->setBrush( Qt::NoBrush );
  switch ( mShape )
  {
    case Circle:
      p->drawEllipse( box );
      break;
    case Rectangle:
      p->drawRect( box );
      break;
    case Triangle:
      p->drawPolygon( QPolygonF() << box.bottomLeft() << box.bottomRight() << QPointF( box.center().x(), box.top() ) );
      break;
  }

  // Without values only the shape is drawn, and the divisions by n below are never reached with
  // zero.
  if ( !values.isEmpty() )
  {
    const QFont font = scaledFont( s, c );
    const QFontMetricsF fm( font );
    const int n = values.size();
    for ( int i = 0; i < n; ++i )
    {
      // The cells lie inside the square inscribed in a circle.
      const QRectF inner = mShape == Circle ? QRectF( box.center().x() - w / ( 2 * std::sqrt( 2.0 ) ), box.center().y() - h / ( 2 * std::sqrt( 2.0 ) ),
                                                      w / std::sqrt( 2.0 ), h / std::sqrt( 2.0 ) )
                                            : box;
      // For a circle 100 wide and high the inner square starts 35.4 left of and above the centre
      // and measures 70.7, so three Vertical cells are about 23.6 high each.
      QRectF cell;
      if ( mOrientation == Horizontal )
        cell = QRectF( inner.left() + i * inner.width() / n, inner.top(), inner.width() / n, inner.height() );
      else
        cell = QRectF( inner.left(), inner.top() + i * inner.height() / n, inner.width(), inner.height() / n );
      // Six significant digits: 1234567 is written as 1.23457e+06. Zero and negative values are
      // written too.
      const QString text = QString::number( values.at( i ), 'g', 6 );
      QColor col = s.categoryColors.value( i, Qt::black );
      col.setAlphaF( col.alphaF() * opacity );
      QPainterPath path;
      const double tw = fm.horizontalAdvance( text );
      // addText() places text by its baseline, so centring needs a shift down. With the centre at
      // 50, ascent 12 and descent 4 the baseline is 54 and the text spans 42 to 58; XHeight
      // centres the lowercase height instead, so an xHeight of 6 gives 53.
      const double baseline = s.labelPlacementMethod == OrvDiagramSettings::XHeight ? cell.center().y() + fm.xHeight() / 2
                                                                                    : cell.center().y() + ( fm.ascent() - fm.descent() ) / 2;
      path.addText( QPointF( cell.center().x() - tw / 2, baseline ), font, text );
      // fillPath() uses neither the painter's pen nor its brush, so the shape's outline and
      // background don't affect the digits.
      p->fillPath( path, col );
    }
  }
  p->restore();
}
