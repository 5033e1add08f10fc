/*
 * Leaves features unmarked while reporting them as rendered, and makes a real symbol only once a
 * selected feature turns up. renderFeature() creates and starts that symbol on first need and then
 * reuses it; stopRender() stops and frees it, so both must see the same context. The other methods
 * report no symbols and no attributes, and nothing but the base renderer's data is saved or
 * copied.
 */
#include "symbology/renderers/orvnullsymbolrenderer.h"

#include "feature/orvfeature.h"
#include "geometry/orvgeometry.h"
#include "rendering/orvrendercontext.h"

OrvNullSymbolRenderer::OrvNullSymbolRenderer()
  : OrvFeatureRendererV2( QStringLiteral( "nullSymbol" ) )
{
}

OrvNullSymbolRenderer::~OrvNullSymbolRenderer() = default;

OrvSymbolV2 *OrvNullSymbolRenderer::symbolForFeature( OrvFeature &, OrvRenderContext & )
{
  return nullptr;
}

OrvSymbolV2 *OrvNullSymbolRenderer::originalSymbolForFeature( OrvFeature &, OrvRenderContext & )
{
  return nullptr;
}

bool OrvNullSymbolRenderer::renderFeature( OrvFeature &feature, OrvRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  // The result is true on every path, drawn or not, so the feature still counts as rendered.
  if ( !selected || !feature.constGeometry() )
    return true;
  // Selected features are drawn so that a selection shows.
  if ( !mSymbol )
  {
    Orvo::GeometryType type = Orvo::UnknownGeometry;
    switch ( feature.constGeometry()->type() )
    {
      case Orvo::Point:
      case Orvo::Line:
      case Orvo::Polygon:
        type = feature.constGeometry()->type();
        break;
      default:
        return true;
    }
    // Made for the type of the first selected feature and kept until the render ends. The colour
    // is set before startRender() so that the symbol starts with it.
    mSymbol.reset( OrvSymbolV2::defaultSymbol( type ) );
    if ( !mSymbol )
      return true;
    mSymbol->setColor( context.selectionColor() );
    mSymbol->startRender( context );
  }
  mSymbol->renderFeature( feature, context, layer, true, drawVertexMarker );
  return true;
}

void OrvNullSymbolRenderer::startRender( OrvRenderContext &, const OrvFields & )
{
  mSymbol.reset();
}

void OrvNullSymbolRenderer::stopRender( OrvRenderContext &context )
{
  if ( mSymbol )
    mSymbol->stopRender( context );
  mSymbol.reset();
}

bool OrvNullSymbolRenderer::willRenderFeature( OrvFeature &, OrvRenderContext & )
{
  return true;
}

QStringList OrvNullSymbolRenderer::usedAttributes()
{
  return QStringList();
}

QString OrvNullSymbolRenderer::dump() const
{
  return QStringLiteral( "NULL" );
}

OrvFeatureRendererV2 *OrvNullSymbolRenderer::clone() const
{
  OrvNullSymbolRenderer *r = new OrvNullSymbolRenderer();
  // mSymbol is left out: it belongs to a running render, and the copy makes its own when needed.
  copyRendererData( r );
  return r;
}

OrvSymbolV2List OrvNullSymbolRenderer::symbols( OrvRenderContext & )
{
  return OrvSymbolV2List();
}

OrvFeatureRendererV2 *OrvNullSymbolRenderer::create( QDomElement & )
{
  return new OrvNullSymbolRenderer();
}

QDomElement OrvNullSymbolRenderer::save( QDomDocument &doc )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, rendererElem );
  return rendererElem;
}

OrvNullSymbolRenderer *OrvNullSymbolRenderer::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( !renderer )
    return nullptr;
  OrvNullSymbolRenderer *r = new OrvNullSymbolRenderer();
  copyRendererData( renderer, r );
  return r;
}
