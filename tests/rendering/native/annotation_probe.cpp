// Test helper: calls an annotation's virtual operations from native code,
// as a map canvas would, so that Python implementations are reached through
// the binding's virtual calls.
#include <QImage>
#include <QPainter>

#include "rendering/orvannotation.h"

extern "C" {

// Writes the results of the six value operations into out[0..7]: show,
// fixed, map x, map y, CRS valid, relative x, relative y, scale factor.
void orvtest_annotation_values( void *annotation, double *out )
{
  const OrvAnnotation *a = static_cast<const OrvAnnotation *>( annotation );
  out[0] = a->showItem();
  out[1] = a->mapPositionFixed();
  const OrvPoint p = a->mapPosition();
  out[2] = p.x();
  out[3] = p.y();
  out[4] = a->mapPositionCrs().isValid();
  const QPointF r = a->relativePosition();
  out[5] = r.x();
  out[6] = r.y();
  out[7] = a->scaleFactor();
}

// Hands the annotation item data and a painter on a small image; returns the
// image's top left pixel (ARGB) after paint().
unsigned int orvtest_annotation_paint( void *annotation )
{
  OrvAnnotation *a = static_cast<OrvAnnotation *>( annotation );
  a->setItemData( 7, QVariant( QStringLiteral( "data" ) ) );
  QImage image( 4, 4, QImage::Format_ARGB32 );
  image.fill( 0 );
  QPainter painter( &image );
  a->paint( &painter, nullptr );
  painter.end();
  return image.pixel( 0, 0 );
}

}
