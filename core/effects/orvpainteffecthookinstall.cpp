// Gives the symbol layers and renderers, which sit below the effects, the
// hooks through which they copy, delete, draw through and store an effect.
#include "orvpainteffect.h"
#include "orvpainteffecthooks.h"
#include "orvpainteffectregistry.h"

namespace
{
  // A null effect clones to null, so a layer without an effect can be copied without a check of
  // its own.
  OrvPaintEffect *cloneEffect( const OrvPaintEffect *effect )
  {
    return effect ? effect->clone() : nullptr;
  }

  void deleteEffect( OrvPaintEffect *effect )
  {
    delete effect;
  }

  bool isActive( const OrvPaintEffect *effect )
  {
    return effect && effect->enabled();
  }

  void begin( OrvPaintEffect *effect, OrvRenderContext &context )
  {
    // Unlike isActive(), this and end() use the pointer without a check, so callers pass a real
    // effect.
    effect->begin( context );
  }

  void end( OrvPaintEffect *effect, OrvRenderContext &context )
  {
    effect->end( context );
  }

  void writeXml( const OrvPaintEffect *effect, QDomDocument &doc, QDomElement &parent )
  {
    effect->saveProperties( doc, parent );
  }

  OrvPaintEffect *readXml( const QDomElement &parent )
  {
    const QDomElement element = parent.firstChildElement( QStringLiteral( "effect" ) );
    // Only a direct child named "effect" is looked for. Without one the result is null, the same
    // as for a type the registry does not know.
    return element.isNull() ? nullptr : OrvPaintEffectRegistry::instance()->createEffect( element );
  }

  bool install()
  {
    OrvPaintEffectHooks &hooks = OrvPaintEffectHooks::instance();
    hooks.cloneEffect = cloneEffect;
    hooks.deleteEffect = deleteEffect;
    hooks.isActive = isActive;
    hooks.beginEffect = begin;
    hooks.endEffect = end;
    hooks.writeXml = writeXml;
    hooks.readXml = readXml;
    return true;
  }

  // Initialising this constant is what runs install(), so the hooks are filled during static
  // initialisation with no explicit call.
  const bool HOOKS_INSTALLED = install();
}
