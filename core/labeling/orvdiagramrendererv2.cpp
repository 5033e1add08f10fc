/*
 * Turns a feature into a drawn diagram and a size in map units, and holds what the renderer kinds
 * share: the diagram, the legend flags and the size legend symbol. Drawing and sizing both ask the
 * subclass for the feature's settings first; drawing then hands them to the diagram, while sizing
 * gets a size from the subclass and converts its unit. The renderer owns the diagram and the
 * symbol through plain pointers, so they change hands only through the set and take methods.
 * Loading starts in createFromXml(), which picks the subclass by element name and lets it read
 * itself. Legend nodes for symbols come from a function that must be registered beforehand.
 */
#include "labeling/orvdiagramrendererv2.h"

#include <QAtomicPointer>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

#include "labeling/orvdiagram.h"
#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "labeling/orvhistogramdiagram.h"
#include "symbology/symbols/orvlegendsymbolitemv2.h"
#include "labeling/orvlinearlyinterpolateddiagramrenderer.h"
#include "labeling/orvpiediagram.h"
#include "rendering/orvrendercontext.h"
#include "labeling/orvsinglecategorydiagramrenderer.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "labeling/orvtextdiagram.h"
#include "runtime/orvobjectwatch.h"

namespace
{
  // Holds a function pointer as void, null until one is set. The release store and acquire load
  // let one thread set it while another reads it.
  QAtomicPointer<void> sSymbolLegendFactory;

  // Gives every new renderer a size legend symbol: a circle with a transparent fill and an opaque
  // black outline. The caller owns the result.
  OrvMarkerSymbolV2 *defaultSizeLegendSymbol()
  {
    OrvStringMap props;
    props.insert( QStringLiteral( "name" ), QStringLiteral( "circle" ) );
    props.insert( QStringLiteral( "color" ), QStringLiteral( "0,0,0,0" ) );
    props.insert( QStringLiteral( "outline_color" ), QStringLiteral( "0,0,0,255" ) );
    return OrvMarkerSymbolV2::createSimple( props );
  }
}

OrvDiagramRendererV2::OrvDiagramRendererV2()
  : mSizeLegendSymbol( defaultSizeLegendSymbol() )
{
}

// Clones the diagram and the symbol, because both renderers delete their own in the destructor.
OrvDiagramRendererV2::OrvDiagramRendererV2( const OrvDiagramRendererV2 &other )
  : mDiagram( other.mDiagram ? other.mDiagram->clone() : nullptr )
  , mShowAttributeLegend( other.mShowAttributeLegend )
  , mShowSizeLegend( other.mShowSizeLegend )
  , mSizeLegendSymbol( other.mSizeLegendSymbol ? other.mSizeLegendSymbol->clone() : nullptr )
{
}

OrvDiagramRendererV2 &OrvDiagramRendererV2::operator=( const OrvDiagramRendererV2 &other )
{
  if ( this == &other )
    return *this;
  // The clone is finished before setDiagram() deletes the diagram held so far.
  setDiagram( other.mDiagram ? other.mDiagram->clone() : nullptr );
  mShowAttributeLegend = other.mShowAttributeLegend;
  mShowSizeLegend = other.mShowSizeLegend;
  setSizeLegendSymbol( other.mSizeLegendSymbol ? other.mSizeLegendSymbol->clone() : nullptr );
  return *this;
}

OrvDiagramRendererV2::~OrvDiagramRendererV2()
{
  OrvObjectWatch::destroyed( this );
  delete mDiagram;
  delete mSizeLegendSymbol;
}

void OrvDiagramRendererV2::setDiagram( OrvDiagram *d )
{
  // Setting the held diagram again must do nothing, since the delete below would otherwise free
  // the object that mDiagram still shows.
  if ( d == mDiagram )
    return;
  OrvDiagram *old = mDiagram;
  mDiagram = d;
  delete old;
}

// Clears the member so that the destructor and a later setDiagram() do not delete what the caller
// now owns.
OrvDiagram *OrvDiagramRendererV2::takeDiagram()
{
  OrvDiagram *d = mDiagram;
  mDiagram = nullptr;
  return d;
}

void OrvDiagramRendererV2::setSizeLegendSymbol( OrvMarkerSymbolV2 *symbol )
{
  if ( symbol == mSizeLegendSymbol )
    return;
  OrvMarkerSymbolV2 *old = mSizeLegendSymbol;
  mSizeLegendSymbol = symbol;
  delete old;
}

OrvMarkerSymbolV2 *OrvDiagramRendererV2::takeSizeLegendSymbol()
{
  OrvMarkerSymbolV2 *s = mSizeLegendSymbol;
  mSizeLegendSymbol = nullptr;
  return s;
}

bool OrvDiagramRendererV2::isEnabled() const
{
  if ( !mDiagram )
    return false;
  // Asks for the settings of the whole renderer, not of one feature; a single enabled entry is
  // enough, and an empty list means disabled.
  const QList<OrvDiagramSettings> all = diagramSettings();
  for ( const OrvDiagramSettings &s : all )
    if ( s.enabled )
      return true;
  return false;
}

void OrvDiagramRendererV2::renderDiagram( const OrvFeature &feature, OrvRenderContext &c, QPointF pos )
{
  if ( !mDiagram )
    return;
  OrvDiagramSettings s;
  // This overload fills s for one feature. Nothing is drawn when the feature has no settings or
  // when they are switched off.
  if ( !diagramSettings( feature, c, s ) || !s.enabled )
    return;
  mDiagram->renderDiagram( feature, c, s, pos );
}

// The settings are fetched for their unit and the size for its numbers. With 4 pixels per
// millimetre and 0.5 map units per pixel, a width of 10 becomes 20 map units if it is in
// millimetres, 5 if in pixels, and stays 10 in map units.
QSizeF OrvDiagramRendererV2::sizeMapUnits( const OrvFeature &feature, const OrvRenderContext &c )
{
  OrvDiagramSettings s;
  if ( !diagramSettings( feature, c, s ) )
    return QSizeF();
  QSizeF size = diagramSize( feature, c );
  if ( !size.isValid() )
    return QSizeF();
  // As the diagrams draw: millimetres and map units, and pixels for any other unit.
  switch ( s.sizeType )
  {
    case OrvSymbolV2Unit::MapUnit:
      break;
    case OrvSymbolV2Unit::MM:
      convertSizeToMapUnits( size, c );
      break;
    default:
      size *= c.mapToPixel().mapUnitsPerPixel();
      break;
  }
  return size;
}

// Goes from millimetres to pixels to map units, changing size in place. An invalid size is left
// alone so that it keeps meaning no diagram.
void OrvDiagramRendererV2::convertSizeToMapUnits( QSizeF &size, const OrvRenderContext &context ) const
{
  if ( !size.isValid() )
    return;
  const double pixelsPerMM = context.scaleFactor();
  const double mupp = context.mapToPixel().mapUnitsPerPixel();
  size.setWidth( size.width() * pixelsPerMM * mupp );
  size.setHeight( size.height() * pixelsPerMM * mupp );
}

// Reads the horizontal resolution only. A painter that is not active has no device, which also
// gives -1.
int OrvDiagramRendererV2::dpiPaintDevice( const QPainter *painter )
{
  if ( !painter )
    return -1;
  const QPaintDevice *device = painter->device();
  return device ? device->logicalDpiX() : -1;
}

QSet<QString> OrvDiagramRendererV2::referencedFields( const OrvExpressionContext &context, const OrvFields &fields ) const
{
  QSet<QString> referenced;
  if ( !mDiagram )
    return referenced;
  const QList<QString> attributes = diagramAttributes();
  for ( const QString &attr : attributes )
  {
    // A field name is an expression of one column; anything else brings its columns.
    OrvExpression e( attr );
    if ( e.hasParserError() )
    {
      // Text that does not parse as an expression may still be a field's name, so it counts if the
      // field list has it and is skipped otherwise.
      if ( fields.indexFromName( attr ) >= 0 )
        referenced << attr;
      continue;
    }
    // Columns found in a parsed expression are added without a check against the field list. Empty
    // names and "*" name no single field and are left out.
    e.prepare( &context );
    for ( const QString &col : e.referencedColumns() )
      if ( !col.isEmpty() && col != QLatin1String( "*" ) )
        referenced << col;
  }
  return referenced;
}

// Collects the entries of each settings object in order, as new nodes for the caller. The size
// legend flag plays no part here.
QList<OrvLayerTreeModelLegendNode *> OrvDiagramRendererV2::legendItems( OrvLayerTreeLayer *nodeLayer ) const
{
  QList<OrvLayerTreeModelLegendNode *> items;
  if ( !mShowAttributeLegend )
    return items;
  const QList<OrvDiagramSettings> all = diagramSettings();
  for ( const OrvDiagramSettings &s : all )
    items << s.legendItems( nodeLayer );
  return items;
}

void OrvDiagramRendererV2::setSymbolLegendFactory( SymbolLegendFactory factory )
{
  sSymbolLegendFactory.storeRelease( reinterpret_cast<void *>( factory ) );
}

QList<OrvLayerTreeModelLegendNode *> OrvDiagramRendererV2::symbolLegendNodes( OrvLayerTreeLayer *nodeLayer, const QList<OrvLegendSymbolItemV2> &items )
{
  QList<OrvLayerTreeModelLegendNode *> nodes;
  // Loaded once, so the whole list is built with the same function even if another is set
  // meanwhile. Items for which it returns null are left out, so the result can be shorter than
  // items.
  SymbolLegendFactory f = reinterpret_cast<SymbolLegendFactory>( sSymbolLegendFactory.loadAcquire() );
  if ( !f )
    return nodes;
  for ( const OrvLegendSymbolItemV2 &item : items )
    if ( OrvLayerTreeModelLegendNode *node = f( nodeLayer, item ) )
      nodes << node;
  return nodes;
}

// The names are compared with case. _writeXML() saves diagramName() and _readXML() passes it back
// here, so a new kind must be added with exactly the name it reports or it will not load.
OrvDiagram *OrvDiagramRendererV2::createDiagram( const QString &name )
{
  if ( name == QLatin1String( "Pie" ) )
    return new OrvPieDiagram();
  if ( name == QLatin1String( "Text" ) )
    return new OrvTextDiagram();
  if ( name == QLatin1String( "Histogram" ) )
    return new OrvHistogramDiagram();
  return nullptr;
}

void OrvDiagramRendererV2::_readXML( const QDomElement &elem, const OrvVectorLayer *layer )
{
  Q_UNUSED( layer );
  // A missing or unknown type gives null, which removes the held diagram; isEnabled() is then
  // false and renderDiagram() draws nothing.
  setDiagram( createDiagram( elem.attribute( QStringLiteral( "diagramType" ) ) ) );
  // Any text but "0" counts as on. A missing attribute leaves the attribute legend on and the size
  // legend off, as in a new renderer.
  mShowAttributeLegend = elem.attribute( QStringLiteral( "attributeLegend" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  mShowSizeLegend = elem.attribute( QStringLiteral( "sizeLegend" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  const QDomElement symbolElem = elem.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElem.isNull() )
  {
    // The loader may return another kind of symbol, which is deleted here because nobody else owns
    // it. The symbol held so far, at first the default circle, then stays.
    OrvSymbolV2 *symbol = OrvSymbolLayerV2Utils::loadSymbol( symbolElem );
    if ( OrvMarkerSymbolV2 *marker = dynamic_cast<OrvMarkerSymbolV2 *>( symbol ) )
      setSizeLegendSymbol( marker );
    else
      delete symbol;
  }
}

void OrvDiagramRendererV2::_writeXML( QDomElement &rendererElem, QDomDocument &doc, const OrvVectorLayer *layer ) const
{
  Q_UNUSED( layer );
  if ( mDiagram )
    rendererElem.setAttribute( QStringLiteral( "diagramType" ), mDiagram->diagramName() );
  rendererElem.setAttribute( QStringLiteral( "attributeLegend" ), mShowAttributeLegend ? 1 : 0 );
  rendererElem.setAttribute( QStringLiteral( "sizeLegend" ), mShowSizeLegend ? 1 : 0 );
  if ( mSizeLegendSymbol )
  {
    // The symbol becomes a child element of the renderer. _readXML() takes the first "symbol"
    // child and does not look at the name given here.
    const QDomElement symbolElem = OrvSymbolLayerV2Utils::saveSymbol( QStringLiteral( "sizeSymbol" ), mSizeLegendSymbol, doc );
    if ( !symbolElem.isNull() )
      rendererElem.appendChild( symbolElem );
  }
}

// Looks among the direct children only, and the single category element wins if both are present.
// The caller owns the result, which is null when neither is found.
OrvDiagramRendererV2 *OrvDiagramRendererV2::createFromXml( const QDomElement &layerElem, const OrvVectorLayer *layer )
{
  OrvDiagramRendererV2 *r = nullptr;
  QDomElement e = layerElem.firstChildElement( QStringLiteral( "SingleCategoryDiagramRenderer" ) );
  if ( !e.isNull() )
    r = new OrvSingleCategoryDiagramRenderer();
  else
  {
    e = layerElem.firstChildElement( QStringLiteral( "LinearlyInterpolatedDiagramRenderer" ) );
    if ( !e.isNull() )
      r = new OrvLinearlyInterpolatedDiagramRenderer();
  }
  // e is the element that matched above, so the subclass reads its own element and not the
  // layer's.
  if ( r )
    r->readXML( e, layer );
  return r;
}
