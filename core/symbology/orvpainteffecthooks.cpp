/*
 * Forwards paint effect operations to function pointers kept in one shared instance, doing nothing
 * or returning null or false when the effect or the needed hook is missing.
 */
#include "orvpainteffecthooks.h"

OrvPaintEffectHooks &OrvPaintEffectHooks::instance()
{
  static OrvPaintEffectHooks hooks;
  return hooks;
}

OrvPaintEffect *OrvPaintEffectHooks::clone( const OrvPaintEffect *effect )
{
  return effect && instance().cloneEffect ? instance().cloneEffect( effect ) : nullptr;
}

void OrvPaintEffectHooks::destroy( OrvPaintEffect *effect )
{
  if ( effect && instance().deleteEffect )
    instance().deleteEffect( effect );
}

bool OrvPaintEffectHooks::beginIfActive( OrvPaintEffect *effect, OrvRenderContext &context )
{
  const OrvPaintEffectHooks &h = instance();
  // The end hook is required before beginning, because a begun effect could otherwise never be
  // finished. The activity test comes last, once its own pointer is known to be set.
  if ( !effect || !h.isActive || !h.beginEffect || !h.endEffect || !h.isActive( effect ) )
    return false;
  h.beginEffect( effect, context );
  return true;
}

void OrvPaintEffectHooks::end( OrvPaintEffect *effect, OrvRenderContext &context )
{
  if ( effect && instance().endEffect )
    instance().endEffect( effect, context );
}

void OrvPaintEffectHooks::write( const OrvPaintEffect *effect, QDomDocument &doc, QDomElement &parent )
{
  if ( effect && instance().writeXml )
    instance().writeXml( effect, doc, parent );
}

OrvPaintEffect *OrvPaintEffectHooks::read( const QDomElement &parent )
{
  return instance().readXml ? instance().readXml( parent ) : nullptr;
}
