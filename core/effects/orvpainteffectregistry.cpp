/*
 * Maps the type names found in stored effects to the functions that build them. The constructor
 * registers the built-in types, and both createEffect() overloads look a name up in that table,
 * the XML one then letting the new effect read its own properties from the element. A list of
 * names kept beside the table remembers the order of registration. The registry owns the metadata
 * it accepts and deletes it when it is destroyed. The default stack is built and recognised here
 * as well, so the two methods for it must agree on types, order and enabled states.
 */
#include "orvpainteffectregistry.h"

#include "orvblureffect.h"
#include "orvcoloreffect.h"
#include "orvdrawsourceeffect.h"
#include "orveffectstack.h"
#include "orvgloweffect.h"
#include "orvshadoweffect.h"
#include "orvtransformeffect.h"

#include <QDomElement>
#include <QObject>

OrvPaintEffectAbstractMetadata::OrvPaintEffectAbstractMetadata( const QString &name, const QString &visibleName )
  : mName( name )
  , mVisibleName( visibleName )
{
}

OrvPaintEffectMetadata::OrvPaintEffectMetadata( const QString &name, const QString &visibleName, OrvPaintEffectCreateFunc createFunc )
  : OrvPaintEffectAbstractMetadata( name, visibleName )
  , mCreateFunc( createFunc )
{
}

OrvPaintEffect *OrvPaintEffectMetadata::createPaintEffect( const OrvStringMap &map )
{
  // Metadata without a create function yields null rather than an effect.
  return mCreateFunc ? mCreateFunc( map ) : nullptr;
}

OrvPaintEffectRegistry::OrvPaintEffectRegistry()
{
  // The names are the keys under which effects are stored, and each has to equal what the type()
  // of its class returns. The order of these calls is the order effects() reports. The visible
  // names are translated once, when the registry is first used.
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "blur" ), QObject::tr( "Blur" ), OrvBlurEffect::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "dropShadow" ), QObject::tr( "Drop Shadow" ), OrvDropShadowEffect::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "innerShadow" ), QObject::tr( "Inner Shadow" ), OrvInnerShadowEffect::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "effectStack" ), QObject::tr( "Stack" ), OrvEffectStack::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "outerGlow" ), QObject::tr( "Outer Glow" ), OrvOuterGlowEffect::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "innerGlow" ), QObject::tr( "Inner Glow" ), OrvInnerGlowEffect::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "drawSource" ), QObject::tr( "Source" ), OrvDrawSourceEffect::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "transform" ), QObject::tr( "Transform" ), OrvTransformEffect::create ) );
  addEffectType( new OrvPaintEffectMetadata( QStringLiteral( "color" ), QObject::tr( "Colorise" ), OrvColorEffect::create ) );
}

OrvPaintEffectRegistry::~OrvPaintEffectRegistry()
{
  qDeleteAll( mMetadata );
}

OrvPaintEffectRegistry *OrvPaintEffectRegistry::instance()
{
  // Built on the first call and kept on the heap, so it is not destroyed at exit and can still be
  // used by static objects that go late.
  static OrvPaintEffectRegistry *registry = new OrvPaintEffectRegistry();
  return registry;
}

OrvPaintEffectAbstractMetadata *OrvPaintEffectRegistry::effectMetadata( const QString &name ) const
{
  return mMetadata.value( name );
}

// Takes ownership whatever the result: after false the metadata has been deleted, unless that same
// object was already registered, in which case it stays valid.
bool OrvPaintEffectRegistry::addEffectType( OrvPaintEffectAbstractMetadata *metadata )
{
  if ( !metadata )
    return false;
  const QString name = metadata->name();
  if ( OrvPaintEffectAbstractMetadata *held = mMetadata.value( name ) )
  {
    // Refused: a name is registered once. The registry owns what it was given.
    if ( held != metadata )
      delete metadata;
    return false;
  }
  // Since an empty name never gets in, looking one up finds nothing.
  if ( name.isEmpty() )
  {
    delete metadata;
    return false;
  }
  mMetadata.insert( name, metadata );
  mOrder << name;
  return true;
}

OrvPaintEffect *OrvPaintEffectRegistry::createEffect( const QString &name, const OrvStringMap &properties ) const
{
  OrvPaintEffectAbstractMetadata *metadata = mMetadata.value( name );
  return metadata ? metadata->createPaintEffect( properties ) : nullptr;
}

OrvPaintEffect *OrvPaintEffectRegistry::createEffect( const QDomElement &element ) const
{
  if ( element.isNull() )
    return nullptr;
  // An element with no "type" attribute gives an empty name and so null. The effect is first
  // created without properties and then filled from the element.
  OrvPaintEffect *effect = createEffect( element.attribute( QStringLiteral( "type" ) ) );
  if ( effect )
    effect->readProperties( element );
  return effect;
}

QStringList OrvPaintEffectRegistry::effects() const
{
  return mOrder;
}

// The outer effects come before the source and the inner ones after it. Only the source is
// enabled, so the others are there to be switched on. The stack is new on each call.
OrvPaintEffect *OrvPaintEffectRegistry::defaultStack()
{
  OrvEffectStack *stack = new OrvEffectStack();
  OrvDropShadowEffect *dropShadow = new OrvDropShadowEffect();
  dropShadow->setEnabled( false );
  stack->appendEffect( dropShadow );
  OrvOuterGlowEffect *outerGlow = new OrvOuterGlowEffect();
  outerGlow->setEnabled( false );
  stack->appendEffect( outerGlow );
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
  OrvEffectStack *stack = dynamic_cast<OrvEffectStack *>( effect );
  // The cast gives null both for a null effect and for one of another class, so either returns
  // false here.
  if ( !stack || !stack->enabled() || stack->count() != 5 )
    return false;
  const QStringList types = { QStringLiteral( "dropShadow" ), QStringLiteral( "outerGlow" ), QStringLiteral( "drawSource" ),
                              QStringLiteral( "innerShadow" ), QStringLiteral( "innerGlow" ) };
  for ( int i = 0; i < 5; ++i )
  {
    OrvPaintEffect *e = stack->effect( i );
    // Position 2, the source, must be enabled and the other four disabled. An enabled drop shadow
    // at position 0 fails, because true differs from ( 0 == 2 ). The settings of the disabled
    // effects, such as their blur level, are not compared.
    if ( !e || e->type() != types.at( i ) || e->enabled() != ( i == 2 ) )
      return false;
  }
  // The source drawn as it is.
  const OrvDrawSourceEffect *source = dynamic_cast<const OrvDrawSourceEffect *>( stack->effect( 2 ) );
  return source && source->transparency() == 0.0 && source->blendMode() == QPainter::CompositionMode_SourceOver
         && source->drawMode() == OrvPaintEffect::ModifyAndRender;
}
