#include "symbology/symbollayers/orvfillsymbollayerv2.h"

#include "rendering/orvantialiasedfill.h"

#include <QPainter>
#include <QPainterPath>

OrvFillSymbolLayerV2::OrvFillSymbolLayerV2( bool locked )
  : OrvSymbolLayerV2( OrvSymbolV2::Fill, locked )
{
}

void OrvFillSymbolLayerV2::drawPreviewIcon( OrvSymbolV2RenderContext &context, QSize size )
{
  const QPolygonF poly = QPolygonF( QRectF( QPointF( 0, 0 ), QSizeF( size ) ) );
  startRender( context );
  renderPolygon( poly, nullptr, context );
  stopRender( context );
}

void OrvFillSymbolLayerV2::_renderPolygon( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, OrvSymbolV2RenderContext & )
{
  if ( !p || points.isEmpty() )
    return;
  if ( !rings || rings->isEmpty() )
  {
    // The fill straight into the image where it can be, then the outline
    // over it, as the painter draws both.
    const QBrush brush = p->brush();
    if ( OrvAntialiasedFill::handles( p, brush ) && OrvAntialiasedFill::fill( p, points.constData(), points.size(), Qt::OddEvenFill, brush ) )
    {
      if ( p->pen().style() != Qt::NoPen )
      {
        p->setBrush( Qt::NoBrush );
        p->drawPolygon( points );
        p->setBrush( brush );
      }
      return;
    }
    p->drawPolygon( points );
    return;
  }
  // The rings are holes: even-odd filling of every ring in one path.
  const QBrush brush = p->brush();
  const bool filled = OrvAntialiasedFill::handles( p, brush ) && OrvAntialiasedFill::fillPath( p, points, *rings, Qt::OddEvenFill, brush );
  if ( filled && p->pen().style() == Qt::NoPen )
    return;
  QPainterPath path;
  path.setFillRule( Qt::OddEvenFill );
  path.addPolygon( points );
  path.closeSubpath();
  for ( const QPolygonF &ring : *rings )
  {
    if ( ring.isEmpty() )
      continue;
    path.addPolygon( ring );
    path.closeSubpath();
  }
  if ( !filled )
  {
    p->drawPath( path );
    return;
  }
  // The outlines over the fill, as the painter draws both.
  p->setBrush( Qt::NoBrush );
  p->drawPath( path );
  p->setBrush( brush );
}
