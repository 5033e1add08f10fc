/*
 * Paints the source item from a pixmap of its own rendering, blended in the chosen mode.
 */
#include "composer/orvcomposereffect.h"

OrvComposerEffect::OrvComposerEffect()
  : QGraphicsEffect( nullptr )
{
}

void OrvComposerEffect::setCompositionMode( QPainter::CompositionMode compositionMode )
{
  mCompositionMode = compositionMode;
  update();
}

void OrvComposerEffect::draw( QPainter *painter )
{
  if ( !painter )
    return;
  QPoint offset;
  const QPixmap pixmap = sourcePixmap( Qt::DeviceCoordinates, &offset );
  if ( pixmap.isNull() )
    return;
  painter->save();
  // The pixmap and its offset are already in device coordinates, so a transform left on the
  // painter would be applied twice.
  painter->setWorldTransform( QTransform() );
  painter->setCompositionMode( mCompositionMode );
  painter->drawPixmap( offset, pixmap );
  painter->restore();
}
