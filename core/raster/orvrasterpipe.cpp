/*
 * Keeps an ordered list of raster elements and links them again on each change. An edit is made on
 * a copy of the list, which adopt() takes over only when connect() can link all of it; if not, the
 * previous links are made again. Roles come from an element's class and decide where set() places
 * it and whether it can be switched. Elements in the list belong to the pipe, while a refused or
 * handed-out element belongs to the caller.
 */
#include "raster/orvrasterpipe.h"

#include "raster/orvbrightnesscontrastfilter.h"
#include "raster/orvhuesaturationfilter.h"
#include "raster/orvrasterdataprovider.h"
#include "raster/orvrasterinterface.h"
#include "raster/orvrasternuller.h"
#include "raster/orvrasterprojector.h"
#include "raster/orvrasterrenderer.h"
#include "raster/orvrasterresamplefilter.h"

OrvRasterPipe::OrvRasterPipe( const OrvRasterPipe &other )
{
  QVector<OrvRasterInterface *> list;
  for ( OrvRasterInterface *iface : other.mInterfaces )
  {
    // An element whose clone() gives null is left out, so positions can differ from those in the
    // other pipe.
    OrvRasterInterface *copy = iface->clone();
    if ( copy )
    {
      // Copied before connect(), which reads on() to choose the inputs.
      copy->setOn( iface->on() );
      list << copy;
    }
  }
  if ( !connect( list ) )
  {
    // Clones that do not link are dropped rather than left half-connected.
    qDeleteAll( list );
    list.clear();
  }
  mInterfaces = list;
}

OrvRasterPipe::~OrvRasterPipe()
{
  // Last first: no element is deleted while a later one still reads it.
  for ( int i = mInterfaces.size() - 1; i >= 0; --i )
    delete mInterfaces.at( i );
}

OrvRasterPipe::Role OrvRasterPipe::interfaceRole( OrvRasterInterface *iface )
{
  // Null has no role, so set() turns it away without a check of its own.
  if ( !iface )
    return UnknownRole;
  if ( dynamic_cast<OrvRasterDataProvider *>( iface ) )
    return ProviderRole;
  if ( dynamic_cast<OrvRasterRenderer *>( iface ) )
    return RendererRole;
  if ( dynamic_cast<OrvRasterResampleFilter *>( iface ) )
    return ResamplerRole;
  if ( dynamic_cast<OrvBrightnessContrastFilter *>( iface ) )
    return BrightnessRole;
  if ( dynamic_cast<OrvHueSaturationFilter *>( iface ) )
    return HueSaturationRole;
  if ( dynamic_cast<OrvRasterNuller *>( iface ) )
    return NullerRole;
  if ( dynamic_cast<OrvRasterProjector *>( iface ) )
    return ProjectorRole;
  return UnknownRole;
}

// The enum values do not follow the pipe order: NullerRole has the value 6 but rank 1. Unknown
// elements rank last, so set() places an element before the first unknown one.
int OrvRasterPipe::rank( Role role )
{
  switch ( role )
  {
    case ProviderRole:
      return 0;
    case NullerRole:
      return 1;
    case RendererRole:
      return 2;
    case BrightnessRole:
      return 3;
    case HueSaturationRole:
      return 4;
    case ResamplerRole:
      return 5;
    case ProjectorRole:
      return 6;
    case UnknownRole:
      break;
  }
  return 7;
}

bool OrvRasterPipe::connect( const QVector<OrvRasterInterface *> &list )
{
  OrvRasterInterface *previous = nullptr;
  for ( OrvRasterInterface *iface : list )
  {
    // A provider takes no input: it only starts a pipe.
    if ( interfaceRole( iface ) == ProviderRole )
    {
      if ( previous )
        return false;
    }
    else if ( !iface->setInput( previous ) )
      return false;
    // An element that is off gets an input but is not used as one: with provider, nuller (off) and
    // renderer, the nuller and the renderer both read the provider. The first element counts even
    // when off.
    if ( iface->on() || !previous )
      previous = iface;
  }
  return true;
}

bool OrvRasterPipe::adopt( const QVector<OrvRasterInterface *> &list )
{
  if ( connect( list ) )
  {
    mInterfaces = list;
    return true;
  }
  // Some elements may have taken their new input before one refused, so the links of the unchanged
  // list are made again.
  connect( mInterfaces );
  return false;
}

bool OrvRasterPipe::insert( int idx, OrvRasterInterface *iface )
{
  // An element held twice would be deleted twice by the destructor.
  if ( !iface || idx < 0 || idx > mInterfaces.size() || mInterfaces.contains( iface ) )
    return false;
  QVector<OrvRasterInterface *> list = mInterfaces;
  list.insert( idx, iface );
  if ( adopt( list ) )
    return true;
  iface->setInput( nullptr );
  return false;
}

bool OrvRasterPipe::replace( int idx, OrvRasterInterface *iface )
{
  // swap() refuses an element the pipe already holds, so putting one in its own place is answered
  // here.
  if ( idx >= 0 && idx < mInterfaces.size() && mInterfaces.at( idx ) == iface )
    return true;
  OrvRasterInterface *old = swap( idx, iface );
  const bool done = old;
  delete old;
  return done;
}

OrvRasterInterface *OrvRasterPipe::swap( int idx, OrvRasterInterface *iface )
{
  if ( !iface || idx < 0 || idx >= mInterfaces.size() || mInterfaces.contains( iface ) )
    return nullptr;
  OrvRasterInterface *old = mInterfaces.at( idx );
  QVector<OrvRasterInterface *> list = mInterfaces;
  list[idx] = iface;
  if ( !adopt( list ) )
  {
    iface->setInput( nullptr );
    return nullptr;
  }
  // Out of the pipe, the element no longer reads from it.
  old->setInput( nullptr );
  return old;
}

bool OrvRasterPipe::set( OrvRasterInterface *iface )
{
  const Role role = interfaceRole( iface );
  if ( role == UnknownRole )
    return false;
  for ( int i = 0; i < mInterfaces.size(); ++i )
  {
    if ( interfaceRole( mInterfaces.at( i ) ) == role )
      return replace( i, iface );
  }
  int idx = 0;
  // Stops at the first element of a higher rank: with provider (0), renderer (2) and projector
  // (6), a resampler (5) goes to index 2.
  while ( idx < mInterfaces.size() && rank( interfaceRole( mInterfaces.at( idx ) ) ) <= rank( role ) )
    ++idx;
  return insert( idx, iface );
}

bool OrvRasterPipe::remove( int idx )
{
  OrvRasterInterface *old = takeAt( idx );
  const bool done = old;
  delete old;
  return done;
}

OrvRasterInterface *OrvRasterPipe::takeAt( int idx )
{
  if ( idx < 0 || idx >= mInterfaces.size() )
    return nullptr;
  QVector<OrvRasterInterface *> list = mInterfaces;
  OrvRasterInterface *old = list.takeAt( idx );
  if ( !adopt( list ) )
    return nullptr;
  old->setInput( nullptr );
  return old;
}

bool OrvRasterPipe::remove( OrvRasterInterface *iface )
{
  if ( !iface )
    return false;
  // An element not in the pipe gives -1, which takeAt() refuses.
  return remove( mInterfaces.indexOf( iface ) );
}

bool OrvRasterPipe::canSetOn( int idx, bool on ) const
{
  Q_UNUSED( on );
  if ( idx < 0 || idx >= mInterfaces.size() )
    return false;
  const Role role = interfaceRole( mInterfaces.at( idx ) );
  return role != ProviderRole && role != RendererRole;
}

bool OrvRasterPipe::setOn( int idx, bool on )
{
  if ( !canSetOn( idx, on ) )
    return false;
  OrvRasterInterface *iface = mInterfaces.at( idx );
  const bool was = iface->on();
  // Changed before connect(), which links by the current state; on failure the old state is
  // likewise put back before linking again.
  iface->setOn( on );
  if ( connect( mInterfaces ) )
    return true;
  iface->setOn( was );
  connect( mInterfaces );
  return false;
}

OrvRasterInterface *OrvRasterPipe::byRole( Role role ) const
{
  // insert() does not check roles, so there can be two elements of one role; the first is
  // returned.
  for ( OrvRasterInterface *iface : mInterfaces )
  {
    if ( interfaceRole( iface ) == role )
      return iface;
  }
  return nullptr;
}

OrvRasterDataProvider *OrvRasterPipe::provider() const
{
  // Without such an element the cast of null gives null, as in the getters below.
  return dynamic_cast<OrvRasterDataProvider *>( byRole( ProviderRole ) );
}

OrvRasterRenderer *OrvRasterPipe::renderer() const
{
  return dynamic_cast<OrvRasterRenderer *>( byRole( RendererRole ) );
}

OrvRasterResampleFilter *OrvRasterPipe::resampleFilter() const
{
  return dynamic_cast<OrvRasterResampleFilter *>( byRole( ResamplerRole ) );
}

OrvBrightnessContrastFilter *OrvRasterPipe::brightnessFilter() const
{
  return dynamic_cast<OrvBrightnessContrastFilter *>( byRole( BrightnessRole ) );
}

OrvHueSaturationFilter *OrvRasterPipe::hueSaturationFilter() const
{
  return dynamic_cast<OrvHueSaturationFilter *>( byRole( HueSaturationRole ) );
}

OrvRasterNuller *OrvRasterPipe::nuller() const
{
  return dynamic_cast<OrvRasterNuller *>( byRole( NullerRole ) );
}

OrvRasterProjector *OrvRasterPipe::projector() const
{
  return dynamic_cast<OrvRasterProjector *>( byRole( ProjectorRole ) );
}
