/*
 * Strokes the nodes kept by OrvComposerNodesItem as an open path and supplies the polyline's own
 * node limit, default look and XML style handling. The line symbol is created during construction
 * and can later be replaced through the setter or from XML; _draw() renders the shared mPolygon
 * with whichever symbol is current.
 */
#include "composer/orvcomposerpolyline.h"

#include "composer/orvcomposerutils.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbolv2.h"

OrvComposerPolyline::OrvComposerPolyline( OrvComposition *c )
  : OrvComposerNodesItem( QStringLiteral( "ComposerPolyline" ), c )
{
  createDefaultPolylineStyleSymbol();
}

OrvComposerPolyline::OrvComposerPolyline( QPolygonF polyline, OrvComposition *c )
  : OrvComposerNodesItem( QStringLiteral( "ComposerPolyline" ), polyline, c )
{
  createDefaultPolylineStyleSymbol();
}

// Defined here because the class header only forward-declares OrvLineSymbolV2, and unique_ptr
// needs the complete type to delete it.
OrvComposerPolyline::~OrvComposerPolyline() = default;

void OrvComposerPolyline::createDefaultPolylineStyleSymbol()
{
  mPolylineStyleSymbol.reset( OrvLineSymbolV2::createSimple( OrvStringMap
  {
    { QStringLiteral( "color" ), QStringLiteral( "black" ) },
    { QStringLiteral( "width" ), QStringLiteral( "0.3" ) },
    { QStringLiteral( "capstyle" ), QStringLiteral( "square" ) },
  } ) );
}

QString OrvComposerPolyline::displayName() const
{
  return id().isEmpty() ? tr( "<polyline>" ) : id();
}

void OrvComposerPolyline::setPolylineStyleSymbol( OrvLineSymbolV2 *symbol )
{
  if ( !symbol )
    return;
  mPolylineStyleSymbol.reset( symbol->clone() );
  update();
}

bool OrvComposerPolyline::_addNode( const int indexPoint, const QPointF &newPoint, const double radius )
{
  Q_UNUSED( radius )
  return insertNode( indexPoint, newPoint );
}

bool OrvComposerPolyline::_removeNode( const int nodeIndex )
{
  // A polyline keeps at least two nodes.
  return eraseNode( nodeIndex, 2 );
}

void OrvComposerPolyline::_draw( QPainter *painter )
{
  // Two nodes are the least that form a line, the same limit _removeNode() passes to eraseNode().
  if ( !painter || !mPolylineStyleSymbol || mPolygon.size() < 2 )
    return;
  OrvRenderContext context = OrvComposerUtils::symbolRenderContext( painter, this );
  mPolylineStyleSymbol->startRender( context );
  // The nodes are passed as they are, with no repeated first node, so the last one is not joined
  // back to the start.
  mPolylineStyleSymbol->renderPolyline( mPolygon, nullptr, context );
  mPolylineStyleSymbol->stopRender( context );
}

void OrvComposerPolyline::_readXMLStyle( const QDomElement &elmt )
{
  // A null result leaves the current symbol in place; otherwise the item takes ownership. The cast
  // relies on Line being the type requested.
  if ( OrvSymbolV2 *symbol = readStyleSymbol( elmt, OrvSymbolV2::Line ) )
    mPolylineStyleSymbol.reset( static_cast<OrvLineSymbolV2 *>( symbol ) );
}

void OrvComposerPolyline::_writeXMLStyle( QDomDocument &doc, QDomElement &elmt ) const
{
  writeStyleSymbol( mPolylineStyleSymbol.get(), doc, elmt );
}
