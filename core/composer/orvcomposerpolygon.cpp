/*
 * Paints the nodes kept by OrvComposerNodesItem as a filled ring and supplies the polygon's own
 * node limit, default look and XML style handling. The constructors install a default fill symbol,
 * so there is one to draw with before a caller or a document replaces it. Node edits go through
 * insertNode() and eraseNode(), and _draw() works on the shared mPolygon.
 */
#include "composer/orvcomposerpolygon.h"

#include "composer/orvcomposerutils.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbolv2.h"

OrvComposerPolygon::OrvComposerPolygon( OrvComposition *c )
  : OrvComposerNodesItem( QStringLiteral( "ComposerPolygon" ), c )
{
  createDefaultPolygonStyleSymbol();
}

OrvComposerPolygon::OrvComposerPolygon( QPolygonF polygon, OrvComposition *c )
  : OrvComposerNodesItem( QStringLiteral( "ComposerPolygon" ), polygon, c )
{
  createDefaultPolygonStyleSymbol();
}

// Defined here because the class header only forward-declares OrvFillSymbolV2, and unique_ptr
// needs the complete type to delete it.
OrvComposerPolygon::~OrvComposerPolygon() = default;

void OrvComposerPolygon::createDefaultPolygonStyleSymbol()
{
  mPolygonStyleSymbol.reset( OrvFillSymbolV2::createSimple( OrvStringMap
  {
    { QStringLiteral( "color" ), QStringLiteral( "white" ) },
    { QStringLiteral( "style" ), QStringLiteral( "solid" ) },
    { QStringLiteral( "color_border" ), QStringLiteral( "black" ) },
    { QStringLiteral( "width_border" ), QStringLiteral( "0.3" ) },
    { QStringLiteral( "joinstyle" ), QStringLiteral( "miter" ) },
  } ) );
}

QString OrvComposerPolygon::displayName() const
{
  return id().isEmpty() ? tr( "<polygon>" ) : id();
}

void OrvComposerPolygon::setPolygonStyleSymbol( OrvFillSymbolV2 *symbol )
{
  if ( !symbol )
    return;
  mPolygonStyleSymbol.reset( symbol->clone() );
  update();
}

bool OrvComposerPolygon::_addNode( const int indexPoint, const QPointF &newPoint, const double radius )
{
  Q_UNUSED( radius )
  return insertNode( indexPoint, newPoint );
}

bool OrvComposerPolygon::_removeNode( const int nodeIndex )
{
  // A polygon keeps at least three nodes.
  return eraseNode( nodeIndex, 3 );
}

void OrvComposerPolygon::_draw( QPainter *painter )
{
  if ( !painter || !mPolygonStyleSymbol || mPolygon.size() < 3 )
    return;
  OrvRenderContext context = OrvComposerUtils::symbolRenderContext( painter, this );
  // The nodes are stored without a repeated end, so the ring is closed on a local copy: A, B, C is
  // rendered as A, B, C, A while mPolygon keeps three nodes.
  QPolygonF ring = mPolygon;
  ring << ring.first();
  mPolygonStyleSymbol->startRender( context );
  mPolygonStyleSymbol->renderPolygon( ring, nullptr, nullptr, context );
  mPolygonStyleSymbol->stopRender( context );
}

void OrvComposerPolygon::_readXMLStyle( const QDomElement &elmt )
{
  // A null result leaves the current symbol in place; otherwise the item takes ownership. The cast
  // relies on Fill being the type requested.
  if ( OrvSymbolV2 *symbol = readStyleSymbol( elmt, OrvSymbolV2::Fill ) )
    mPolygonStyleSymbol.reset( static_cast<OrvFillSymbolV2 *>( symbol ) );
}

void OrvComposerPolygon::_writeXMLStyle( QDomDocument &doc, QDomElement &elmt ) const
{
  writeStyleSymbol( mPolygonStyleSymbol.get(), doc, elmt );
}
