/*
 * Both entry points OR the one set from mapFeatures() into an engine's gccaps: fixFlags() on the
 * object itself, fixEngineFlags() on an engine passed in, through FeatureAccess.
 */
#include "rendering/orvpaintenginehack.h"

namespace
{
  //! Reaches the feature flags, which QPaintEngine keeps for its subclasses.
  struct FeatureAccess : public QPaintEngine
  {
    static void add( QPaintEngine *engine, QPaintEngine::PaintEngineFeatures features )
    {
      // gccaps is protected, and C++ lets a subclass reach it only through its own type, hence the
      // cast.
      static_cast<FeatureAccess *>( engine )->gccaps |= features;
    }
  };
}

QPaintEngine::PaintEngineFeatures OrvPaintEngineHack::mapFeatures()
{
  // PerspectiveTransform is not in the set, so an engine's own flag for it stays as it was.
  return QPaintEngine::PrimitiveTransform | QPaintEngine::PatternTransform | QPaintEngine::PixmapTransform
         | QPaintEngine::PatternBrush | QPaintEngine::AlphaBlend | QPaintEngine::PorterDuff | QPaintEngine::PainterPaths
         | QPaintEngine::Antialiasing | QPaintEngine::BrushStroke | QPaintEngine::ConstantOpacity
         | QPaintEngine::MaskedBrush | QPaintEngine::BlendModes | QPaintEngine::RasterOpModes
         | QPaintEngine::ObjectBoundingModeGradients | QPaintEngine::LinearGradientFill
         | QPaintEngine::RadialGradientFill | QPaintEngine::ConicalGradientFill;
}

void OrvPaintEngineHack::fixFlags()
{
  // Flags already set are kept, and a second call changes nothing.
  gccaps |= mapFeatures();
}

void OrvPaintEngineHack::fixEngineFlags( QPaintEngine *engine )
{
  if ( engine )
    FeatureAccess::add( engine, mapFeatures() );
}
