#ifndef ORVCOMPOSEREFFECT_H
#define ORVCOMPOSEREFFECT_H

#include <QGraphicsEffect>
#include <QPainter>

#include "runtime/orvo_core_export.h"

//! Draws a composer item onto what lies below it with a composition mode (its blend mode).
class ORVO_CORE_EXPORT OrvComposerEffect : public QGraphicsEffect
{
    Q_OBJECT

  public:
    OrvComposerEffect();

    void setCompositionMode( QPainter::CompositionMode compositionMode );
    QPainter::CompositionMode compositionMode() const { return mCompositionMode; }

  protected:
    void draw( QPainter *painter ) override;

  private:
    QPainter::CompositionMode mCompositionMode = QPainter::CompositionMode_SourceOver;
};

#endif
