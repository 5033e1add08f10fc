/*
 * Picks one of three default symbols by geometry type alone and leaves the drawing to the base
 * class. The symbols are made in the constructor, owned here, and started and stopped together.
 */
#include "symbology/renderers/orvkinddefaultrenderer.h"

#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbolv2.h"

OrvKindDefaultRenderer::OrvKindDefaultRenderer()
  : OrvFeatureRendererV2( QStringLiteral( "kindDefault" ) )
  , mPoint( OrvSymbolV2::defaultSymbol( Orvo::Point ) )
  , mLine( OrvSymbolV2::defaultSymbol( Orvo::Line ) )
  , mPolygon( OrvSymbolV2::defaultSymbol( Orvo::Polygon ) )
{
}

OrvKindDefaultRenderer::~OrvKindDefaultRenderer() = default;

OrvSymbolV2 *OrvKindDefaultRenderer::symbolForFeature( OrvFeature &feature, OrvRenderContext & )
{
  const OrvGeometry *geometry = feature.constGeometry();
  // Null here, as for a geometry of another type below, means that the feature has no symbol.
  if ( !geometry )
    return nullptr;
  switch ( geometry->type() )
  {
    case Orvo::Point:
      return mPoint.get();
    case Orvo::Line:
      return mLine.get();
    case Orvo::Polygon:
      return mPolygon.get();
    default:
      return nullptr;
  }
}

void OrvKindDefaultRenderer::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  // Which types will turn up is unknown before the features arrive, so all three symbols are
  // started.
  for ( OrvSymbolV2 *symbol : { mPoint.get(), mLine.get(), mPolygon.get() } )
    symbol->startRender( context, &fields );
}

void OrvKindDefaultRenderer::stopRender( OrvRenderContext &context )
{
  for ( OrvSymbolV2 *symbol : { mPoint.get(), mLine.get(), mPolygon.get() } )
    symbol->stopRender( context );
}

QStringList OrvKindDefaultRenderer::usedAttributes()
{
  return QStringList();
}

OrvFeatureRendererV2 *OrvKindDefaultRenderer::clone() const
{
  // The copy makes its own symbols, so changes made through the pointers from symbols() do not
  // carry over.
  return new OrvKindDefaultRenderer;
}

OrvSymbolV2List OrvKindDefaultRenderer::symbols( OrvRenderContext & )
{
  return OrvSymbolV2List() << mPoint.get() << mLine.get() << mPolygon.get();
}
