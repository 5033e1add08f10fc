#include "rendering/orvpainteffectregistry.h"

#include "rendering/orvpainteffect.h"
#include "types/orvstringmapxml.h"

#include <QDomElement>
#include <QObject>

namespace
{
  struct BuiltinType
  {
    QString name;
    QString visibleName;
    OrvPaintEffectCreateFunc create;
  };

  QList<BuiltinType> &builtinTypes()
  {
    static QList<BuiltinType> types;
    return types;
  }
}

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
  return mCreateFunc ? mCreateFunc( map ) : nullptr;
}

OrvPaintEffectRegistry::OrvPaintEffectRegistry()
{
  for ( const BuiltinType &t : builtinTypes() )
    addEffectType( new OrvPaintEffectMetadata( t.name, t.visibleName, t.create ) );
}

void OrvPaintEffectRegistry::addBuiltinType( const QString &name, const QString &visibleName, OrvPaintEffectCreateFunc createFunc )
{
  for ( const BuiltinType &t : builtinTypes() )
  {
    if ( t.name == name )
      return;
  }
  builtinTypes().append( { name, visibleName, createFunc } );
  // The shared registry, made now or earlier, gets it too (a registry made
  // now starts with it and refuses the second copy).
  instance()->addEffectType( new OrvPaintEffectMetadata( name, visibleName, createFunc ) );
}

OrvPaintEffectRegistry::~OrvPaintEffectRegistry()
{
  qDeleteAll( mMetadata );
}

OrvPaintEffectRegistry *OrvPaintEffectRegistry::instance()
{
  static OrvPaintEffectRegistry *registry = new OrvPaintEffectRegistry();
  return registry;
}

OrvPaintEffectAbstractMetadata *OrvPaintEffectRegistry::effectMetadata( const QString &name ) const
{
  return mMetadata.value( name );
}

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
  // Made from the properties it wrote, as by name, and read from them (an
  // effect written in a script reads them as a dict, as the library's own
  // effects read their map), or from the whole element where that holds
  // more.
  const OrvStringMap props = OrvStringMapXml::read( element );
  OrvPaintEffect *effect = createEffect( element.attribute( QStringLiteral( "type" ) ), props );
  if ( !effect )
    return nullptr;
  if ( effect->hasNestedElements() )
    effect->readProperties( element );
  else
    effect->readProperties( props );
  return effect;
}

QStringList OrvPaintEffectRegistry::effects() const
{
  return mOrder;
}
