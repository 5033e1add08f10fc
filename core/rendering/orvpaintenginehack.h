#ifndef ORVPAINTENGINEHACK_H
#define ORVPAINTENGINEHACK_H

#include <QPaintEngine>

#include "runtime/orvo_core_export.h"

/**
 * Paint engines that report fewer features than they have (vector output
 * engines) make QPainter emulate them, slowly and badly: fixFlags() makes an
 * engine report the transforms, brushes, blending, paths, antialiasing,
 * opacity and gradients that map drawing relies on.
 */
class ORVO_CORE_EXPORT OrvPaintEngineHack : public QPaintEngine
{
  public:
    OrvPaintEngineHack()
      : QPaintEngine( QPaintEngine::PaintEngineFeatures() )
    {}

    void fixFlags();
    //! As fixFlags(), on any engine; nothing for a null one.
    static void fixEngineFlags( QPaintEngine *engine );

    //! The features fixFlags() adds.
    static QPaintEngine::PaintEngineFeatures mapFeatures();
};

#endif
