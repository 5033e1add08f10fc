/*
 * Keeps an ordered list of effects that it owns and chains them when drawing. Each enabled effect
 * records its output into a picture, which may replace the source for later effects, may be kept
 * for painting, or both; the kept pictures are painted only after the whole chain has run. The
 * editing methods keep null, the stack itself and duplicates out of the list, because clearStack()
 * deletes each entry. The effects are stored as nested XML elements, while the string map holds
 * just the stack's own base settings.
 */
#include "effects/orveffectstack.h"

#include "effects/orveffectutils.h"
#include "rendering/orvpainteffectregistry.h"
#include "rendering/orvrendercontext.h"

#include <QPainter>
#include <QPicture>
#include <memory>

// The list is filled with clones, since two stacks sharing pointers would both delete them.
// Entries that are null or cannot be cloned are left out, so the copy may be shorter.
OrvEffectStack::OrvEffectStack( const OrvEffectStack &other )
  : OrvPaintEffect( other )
{
  for ( OrvPaintEffect *e : other.mEffectList )
    if ( OrvPaintEffect *copy = e ? e->clone() : nullptr )
      mEffectList << copy;
}

OrvEffectStack::OrvEffectStack( const OrvPaintEffect &effect )
{
  if ( OrvPaintEffect *copy = effect.clone() )
    mEffectList << copy;
}

OrvEffectStack::~OrvEffectStack()
{
  clearStack();
}

OrvEffectStack &OrvEffectStack::operator=( const OrvEffectStack &other )
{
  // Without this test, self-assignment would delete the effects before they could be cloned.
  if ( this == &other )
    return *this;
  OrvPaintEffect::operator=( other );
  clearStack();
  for ( OrvPaintEffect *e : other.mEffectList )
    if ( OrvPaintEffect *copy = e ? e->clone() : nullptr )
      mEffectList << copy;
  return *this;
}

void OrvEffectStack::clearStack()
{
  qDeleteAll( mEffectList );
  mEffectList.clear();
}

OrvPaintEffect *OrvEffectStack::create( const OrvStringMap &map )
{
  OrvEffectStack *stack = new OrvEffectStack();
  stack->readProperties( map );
  return stack;
}

OrvEffectStack *OrvEffectStack::clone() const
{
  return new OrvEffectStack( *this );
}

OrvStringMap OrvEffectStack::properties() const
{
  // The effects themselves are kept by saveProperties() only.
  OrvStringMap props;
  OrvEffectUtils::writeBase( *this, props );
  return props;
}

void OrvEffectStack::readProperties( const OrvStringMap &props )
{
  OrvEffectUtils::readBase( *this, props );
}

// Adds one effect element to the given parent and lets each held effect add its own inside it. A
// null parent gives false and leaves the document alone.
bool OrvEffectStack::saveProperties( QDomDocument &doc, QDomElement &element ) const
{
  if ( element.isNull() )
    return false;
  QDomElement effectElement = doc.createElement( QStringLiteral( "effect" ) );
  effectElement.setAttribute( QStringLiteral( "type" ), type() );
  effectElement.setAttribute( QStringLiteral( "enabled" ), mEnabled ? 1 : 0 );
  effectElement.setAttribute( QStringLiteral( "draw_mode" ), static_cast<int>( mDrawMode ) );
  bool ok = true;
  // The save call stands before ok, so a failed effect does not stop the later ones from being
  // saved. The element is appended even then, and the result reports the failure.
  for ( OrvPaintEffect *e : mEffectList )
    ok = e->saveProperties( doc, effectElement ) && ok;
  element.appendChild( effectElement );
  return ok;
}

bool OrvEffectStack::readProperties( const QDomElement &element )
{
  if ( element.isNull() )
    return false;
  // A missing attribute means enabled, and a missing or out-of-range draw mode falls back to
  // ModifyAndRender.
  mEnabled = element.attribute( QStringLiteral( "enabled" ), QStringLiteral( "1" ) ).toInt() != 0;
  const int mode = element.attribute( QStringLiteral( "draw_mode" ), QString::number( ModifyAndRender ) ).toInt();
  mDrawMode = mode >= Modifier && mode <= ModifyAndRender ? static_cast<DrawMode>( mode ) : ModifyAndRender;
  // The old effects go before the new ones are read. Elements for which the registry returns no
  // effect are skipped.
  clearStack();
  for ( QDomElement e = element.firstChildElement( QStringLiteral( "effect" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "effect" ) ) )
    if ( OrvPaintEffect *effect = OrvPaintEffectRegistry::instance()->createEffect( e ) )
      mEffectList << effect;
  return true;
}

void OrvEffectStack::appendEffect( OrvPaintEffect *effect )
{
  // Refused effects are ignored without notice and stay with the caller. A duplicate entry would
  // be deleted twice.
  if ( effect && !mEffectList.contains( effect ) && effect != this )
    mEffectList.append( effect );
}

bool OrvEffectStack::insertEffect( int index, OrvPaintEffect *effect )
{
  if ( !effect )
    return false;
  // An index equal to count() is allowed here and appends; changeEffect() and takeEffect() need an
  // existing entry.
  if ( index < 0 || index > mEffectList.count() || mEffectList.contains( effect ) || effect == this )
    return false;
  mEffectList.insert( index, effect );
  return true;
}

bool OrvEffectStack::changeEffect( int index, OrvPaintEffect *effect )
{
  if ( !effect )
    return false;
  if ( index < 0 || index >= mEffectList.count() || effect == this || ( mEffectList.contains( effect ) && mEffectList.at( index ) != effect ) )
    return false;
  // Putting an effect where it already is must stop here, or the delete below would destroy it.
  if ( mEffectList.at( index ) == effect )
    return true;
  delete mEffectList.at( index );
  mEffectList[index] = effect;
  return true;
}

OrvPaintEffect *OrvEffectStack::takeEffect( int index )
{
  if ( index < 0 || index >= mEffectList.count() )
    return nullptr;
  return mEffectList.takeAt( index );
}

OrvPaintEffect *OrvEffectStack::effect( int index ) const
{
  return index >= 0 && index < mEffectList.count() ? mEffectList.at( index ) : nullptr;
}

void OrvEffectStack::draw( OrvRenderContext &context )
{
  QPainter *destination = context.painter();
  if ( !source() || !destination )
    return;
  // Each effect renders the current source into a picture of its own.
  QPicture current( *source() );
  // Holds the pictures to paint, in list order; they are deleted as they are painted.
  QList<QPicture *> results;
  for ( OrvPaintEffect *effect : qAsConst( mEffectList ) )
  {
    if ( !effect || !effect->enabled() )
      continue;
    QPicture *result = new QPicture();
    {
      QPainter p( result );
      p.setRenderHints( destination->renderHints() );
      // The effect paints through the context, so the context is pointed at the recording painter
      // for this call and given the destination back afterwards.
      context.setPainter( &p );
      effect->render( current, context );
      p.end();
    }
    context.setPainter( destination );
    if ( effect->drawMode() != Modifier )
      results << result;
    // For a Modifier followed by a Render effect, the first result becomes the source here and is
    // never painted; the second is drawn from it and kept. A Render effect leaves the source as it
    // was for the next one.
    if ( effect->drawMode() != Render )
      current = *result;
    // Deleted last because the assignment above still reads it; current keeps its own reference to
    // the picture data.
    if ( effect->drawMode() == Modifier )
      delete result;
  }
  for ( QPicture *result : qAsConst( results ) )
  {
    // Save and restore confine the DPI correction to this one picture.
    destination->save();
    fixQPictureDpi( destination );
    destination->drawPicture( 0, 0, *result );
    destination->restore();
    delete result;
  }
}

QRectF OrvEffectStack::boundingRect( const QRectF &rect, const OrvRenderContext &context ) const
{
  // Starting from the source's rectangle means a stack with no enabled effects returns it
  // unchanged.
  QRectF bounds = rect;
  for ( OrvPaintEffect *effect : mEffectList )
  {
    if ( !effect || !effect->enabled() )
      continue;
    bounds = bounds.united( effect->boundingRect( rect, context ) );
  }
  return bounds;
}
