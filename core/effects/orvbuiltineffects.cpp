/*
 * Connects the built-in effects to the paint effect registry and defines the registry's default
 * stack together with the test that recognises it. registerAll() gives the registry a type key, a
 * display name and a create() function for each effect. defaultStack() and isDefaultStack()
 * describe the same five effects in the same order, so a change to one has to be made in the
 * other.
 */
#include "effects/orvbuiltineffects.h"

#include "effects/orvblureffect.h"
#include "effects/orvcoloreffect.h"
#include "effects/orvdrawsourceeffect.h"
#include "effects/orveffectstack.h"
#include "effects/orvgloweffect.h"
#include "effects/orvshadoweffect.h"
#include "effects/orvtransformeffect.h"
#include "rendering/orvpainteffectregistry.h"

#include <QObject>

void OrvBuiltinEffects::registerAll()
{
  // For the blur, stack, source and colour effects the key is the string their type() returns,
  // which is also what a stack writes as its own type attribute. The display names are translated
  // at this call, so a translator installed later does not change them.
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "blur" ), QObject::tr( "Blur" ), OrvBlurEffect::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "dropShadow" ), QObject::tr( "Drop Shadow" ), OrvDropShadowEffect::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "innerShadow" ), QObject::tr( "Inner Shadow" ), OrvInnerShadowEffect::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "effectStack" ), QObject::tr( "Stack" ), OrvEffectStack::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "outerGlow" ), QObject::tr( "Outer Glow" ), OrvOuterGlowEffect::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "innerGlow" ), QObject::tr( "Inner Glow" ), OrvInnerGlowEffect::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "drawSource" ), QObject::tr( "Source" ), OrvDrawSourceEffect::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "transform" ), QObject::tr( "Transform" ), OrvTransformEffect::create );
  OrvPaintEffectRegistry::addBuiltinType( QStringLiteral( "color" ), QObject::tr( "Colorise" ), OrvColorEffect::create );
}

// The registry's default stack is made of the built-in effects, so it is
// defined with them.
OrvPaintEffect *OrvPaintEffectRegistry::defaultStack()
{
  // The stack takes over each appended effect, and the caller receives the stack. The shadow and
  // glow go in before the source so that they are painted beneath it, and the inner ones after it
  // so that they are painted on top.
  OrvEffectStack *stack = new OrvEffectStack();
  OrvDropShadowEffect *dropShadow = new OrvDropShadowEffect();
  dropShadow->setEnabled( false );
  stack->appendEffect( dropShadow );
  OrvOuterGlowEffect *outerGlow = new OrvOuterGlowEffect();
  outerGlow->setEnabled( false );
  stack->appendEffect( outerGlow );
  // The one effect whose enabled state is not switched off here; isDefaultStack() expects it at
  // index 2.
  stack->appendEffect( new OrvDrawSourceEffect() );
  OrvInnerShadowEffect *innerShadow = new OrvInnerShadowEffect();
  innerShadow->setEnabled( false );
  stack->appendEffect( innerShadow );
  OrvInnerGlowEffect *innerGlow = new OrvInnerGlowEffect();
  innerGlow->setEnabled( false );
  stack->appendEffect( innerGlow );
  return stack;
}

bool OrvPaintEffectRegistry::isDefaultStack( OrvPaintEffect *effect )
{
  // The cast gives null for a null effect or one that is not a stack, and both count as not the
  // default.
  OrvEffectStack *stack = dynamic_cast<OrvEffectStack *>( effect );
  if ( !stack || !stack->enabled() || stack->count() != 5 )
    return false;
  const QStringList types = { QStringLiteral( "dropShadow" ), QStringLiteral( "outerGlow" ), QStringLiteral( "drawSource" ),
                              QStringLiteral( "innerShadow" ), QStringLiteral( "innerGlow" ) };
  for ( int i = 0; i < 5; ++i )
  {
    // Only index 2, the source, may be enabled. The other settings of the four disabled effects
    // are not compared, so a changed but disabled shadow still counts as default.
    OrvPaintEffect *e = stack->effect( i );
    if ( !e || e->type() != types.at( i ) || e->enabled() != ( i == 2 ) )
      return false;
  }
  // The source drawn as it is.
  const OrvDrawSourceEffect *source = dynamic_cast<const OrvDrawSourceEffect *>( stack->effect( 2 ) );
  // Any transparency, other blend mode or other draw mode on the source makes the stack a custom
  // one.
  return source && source->transparency() == 0.0 && source->blendMode() == QPainter::CompositionMode_SourceOver
         && source->drawMode() == OrvPaintEffect::ModifyAndRender;
}
