// Render units and the XML storage of symbols and symbol layers.
#include "symbology/symbols/orvsymbollayerv2utils.h"

#include "rendering/orvpainteffect.h"
#include "rendering/orvpainteffectregistry.h"
#include "rendering/orvrendercontext.h"
#include "runtime/orvxmlutils.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2registry.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace
{
  // Map units per pixel of a context.
  double mapUnitsPerPainterUnit( const OrvRenderContext &c )
  {
    // A zero, negative, infinite or NaN ratio becomes 1.0, because the callers divide and multiply
    // by the result.
    const double mupp = c.mapToPixel().mapUnitsPerPixel();
    return mupp > 0 && std::isfinite( mupp ) ? mupp : 1.0;
  }

  // Map units per pixel for a size in map units: outside the scale range
  // of the map unit scale (scales as fractions, 1/denominator), sizes keep
  // the look they have at the nearest end of the range.
  double mapUnitsPerPainterUnit( const OrvRenderContext &c, const OrvMapUnitScale &scale )
  {
    // Scales are fractions, so a smaller one means a map zoomed further out. With minScale
    // 1/100000 and the map at 1/200000 the ratio is halved: that is the ratio the map has at
    // 1/100000, so the size in pixels stops shrinking there.
    double mupp = mapUnitsPerPainterUnit( c );
    const double denominator = c.rendererScale();
    if ( !( denominator > 0 ) || !std::isfinite( denominator ) )
      return mupp;
    const double current = 1.0 / denominator;
    if ( scale.minScale > 0 && current < scale.minScale )
      mupp *= current / scale.minScale;
    else if ( scale.maxScale > 0 && current > scale.maxScale )
      mupp *= current / scale.maxScale;
    return mupp;
  }

  // The maximum is applied last and wins if the two limits contradict each other. At 4 pixels per
  // millimetre, a minimum of 0.5 mm lifts a size of 1 pixel to 2.
  double clampToScale( double painterSize, const OrvRenderContext &c, const OrvMapUnitScale &scale )
  {
    // Size limits in millimetres bound a map-unit size on the page.
    const double pxPerMM = c.scaleFactor() > 0 ? c.scaleFactor() : 1.0;
    if ( scale.minSizeMMEnabled )
      painterSize = std::max( painterSize, scale.minSizeMM * pxPerMM );
    if ( scale.maxSizeMMEnabled )
      painterSize = std::min( painterSize, scale.maxSizeMM * pxPerMM );
    return painterSize;
  }
}

// Ten map units at 2 map units per pixel give 5 pixels. The scale argument matters for map-unit
// sizes alone; Pixel, Percentage and Mixed sizes come back unchanged, so a percentage is not
// resolved here.
double OrvSymbolLayerV2Utils::convertToPainterUnits( const OrvRenderContext &c, double size, OrvSymbolV2Unit::OutputUnit unit, const OrvMapUnitScale &scale )
{
  switch ( unit )
  {
    case OrvSymbolV2Unit::MM:
      return size * c.scaleFactor();
    case OrvSymbolV2Unit::MapUnit:
      return clampToScale( size / mapUnitsPerPainterUnit( c, scale ), c, scale );
    case OrvSymbolV2Unit::Pixel:
    case OrvSymbolV2Unit::Percentage:
    case OrvSymbolV2Unit::Mixed:
      return size;
  }
  return size;
}

// Other units go through painter units and back with the context's plain ratio. The scale argument
// has no effect on the result: map-unit sizes return early and the other units ignore it.
double OrvSymbolLayerV2Utils::convertToMapUnits( const OrvRenderContext &c, double size, OrvSymbolV2Unit::OutputUnit unit, const OrvMapUnitScale &scale )
{
  if ( unit == OrvSymbolV2Unit::MapUnit )
    return size;
  return convertToPainterUnits( c, size, unit, scale ) * mapUnitsPerPainterUnit( c );
}

// The length of one unit in painter units, for callers that multiply their own sizes by it, as
// outputLineWidth() does.
double OrvSymbolLayerV2Utils::lineWidthScaleFactor( const OrvRenderContext &c, OrvSymbolV2Unit::OutputUnit u, const OrvMapUnitScale &scale )
{
  return convertToPainterUnits( c, 1.0, u, scale );
}

double OrvSymbolLayerV2Utils::pixelSizeScaleFactor( const OrvRenderContext &c, OrvSymbolV2Unit::OutputUnit u, const OrvMapUnitScale &scale )
{
  return convertToPainterUnits( c, 1.0, u, scale );
}

double OrvSymbolLayerV2Utils::mapUnitScaleFactor( const OrvRenderContext &c, OrvSymbolV2Unit::OutputUnit u, const OrvMapUnitScale &scale )
{
  return convertToMapUnits( c, 1.0, u, scale );
}

// A null painter is accepted: the resolution then stays at 96 dpi, which makes 96 / 25.4, about
// 3.78 pixels per millimetre.
OrvRenderContext OrvSymbolLayerV2Utils::createRenderContext( QPainter *p )
{
  OrvRenderContext context;
  context.setPainter( p );
  double dpi = 96.0;
  if ( p && p->device() && p->device()->logicalDpiX() > 0 )
    dpi = p->device()->logicalDpiX();
  context.setScaleFactor( dpi / 25.4 );
  context.setRasterScaleFactor( 1.0 );
  context.setForceVectorOutput( true );
  return context;
}

// Takes the largest bleed and not the sum, because the layers are painted over one another.
double OrvSymbolLayerV2Utils::estimateMaxSymbolBleed( OrvSymbolV2 *symbol )
{
  if ( !symbol )
    return 0;
  double bleed = 0;
  for ( OrvSymbolLayerV2 *layer : symbol->symbolLayers() )
    bleed = std::max( bleed, layer->estimateMaxBleed() );
  return bleed;
}

namespace
{
  // Bounds the mutual recursion of loadSymbolAt() and loadLayerAt(), so that deeply nested XML
  // cannot exhaust the stack. The outermost symbol has depth 0; one at depth 50 still loads, one
  // at 51 gives null.
  const int MAX_SYMBOL_DEPTH = 50;

  OrvSymbolV2 *loadSymbolAt( const QDomElement &element, int depth );

  OrvSymbolLayerV2 *loadLayerAt( const QDomElement &element, int depth )
  {
    const QString layerClass = element.attribute( QStringLiteral( "class" ) );
    QDomElement e = element;
    const OrvStringMap props = OrvSymbolLayerV2Utils::parseProperties( e );
    OrvSymbolLayerV2 *layer = OrvSymbolLayerV2Registry::instance()->createSymbolLayer( layerClass, props );
    if ( !layer )
      return nullptr;
    // A missing attribute reads as an empty string, which converts to 0: unlocked, pass 0.
    layer->setLocked( element.attribute( QStringLiteral( "locked" ) ).toInt() );
    layer->setRenderingPass( element.attribute( QStringLiteral( "pass" ) ).toInt() );
    const QDomElement sub = element.firstChildElement( QStringLiteral( "symbol" ) );
    if ( !sub.isNull() )
    {
      // If the sub symbol cannot be loaded, the layer is kept as the registry created it.
      if ( OrvSymbolV2 *subSymbol = loadSymbolAt( sub, depth + 1 ) )
        layer->setSubSymbol( subSymbol );
    }
    layer->setPaintEffect( OrvPaintEffectRegistry::instance()->createEffect( element.firstChildElement( QStringLiteral( "effect" ) ) ) );
    return layer;
  }

  OrvSymbolV2 *loadSymbolAt( const QDomElement &element, int depth )
  {
    if ( element.isNull() || depth > MAX_SYMBOL_DEPTH )
      return nullptr;
    OrvSymbolLayerV2List layers;
    for ( QDomElement l = element.firstChildElement( QStringLiteral( "layer" ) ); !l.isNull(); l = l.nextSiblingElement( QStringLiteral( "layer" ) ) )
      if ( OrvSymbolLayerV2 *layer = loadLayerAt( l, depth ) )
        layers << layer;
    if ( layers.isEmpty() )
      return nullptr;
    const QString type = element.attribute( QStringLiteral( "type" ) );
    OrvSymbolV2 *symbol = nullptr;
    if ( type == QLatin1String( "line" ) )
      symbol = new OrvLineSymbolV2( layers );
    else if ( type == QLatin1String( "fill" ) )
      symbol = new OrvFillSymbolV2( layers );
    else if ( type == QLatin1String( "marker" ) )
      symbol = new OrvMarkerSymbolV2( layers );
    else
    {
      // No symbol has taken the layers yet, so they would leak without this.
      qDeleteAll( layers );
      return nullptr;
    }
    bool ok = false;
    const double alpha = element.attribute( QStringLiteral( "alpha" ), QStringLiteral( "1.0" ) ).toDouble( &ok );
    symbol->setAlpha( ok && std::isfinite( alpha ) ? qBound( 0.0, alpha, 1.0 ) : 1.0 );
    symbol->setClipFeaturesToExtent( element.attribute( QStringLiteral( "clip_to_extent" ), QStringLiteral( "1" ) ).toInt() );
    return symbol;
  }
}

OrvSymbolV2 *OrvSymbolLayerV2Utils::loadSymbol( const QDomElement &element )
{
  return loadSymbolAt( element, 0 );
}

OrvSymbolLayerV2 *OrvSymbolLayerV2Utils::loadSymbolLayer( QDomElement &element )
{
  return loadLayerAt( element, 0 );
}

namespace
{
  // These words must stay the ones loadSymbolAt() compares with, or saved symbols no longer load.
  QString symbolTypeName( OrvSymbolV2::SymbolType type )
  {
    switch ( type )
    {
      case OrvSymbolV2::Line: return QStringLiteral( "line" );
      case OrvSymbolV2::Fill: return QStringLiteral( "fill" );
      case OrvSymbolV2::Marker: return QStringLiteral( "marker" );
      default: return QString();
    }
  }
}

// The caller has to append the returned element to its document. A null symbol gives an element
// without layers, which loadSymbolAt() turns back into null. Sub symbols are saved by recursion,
// named after the parent and the layer's index: layer 1 of "roads" gives "@roads@1".
QDomElement OrvSymbolLayerV2Utils::saveSymbol( const QString &name, OrvSymbolV2 *symbol, QDomDocument &doc )
{
  QDomElement symEl = doc.createElement( QStringLiteral( "symbol" ) );
  if ( !symbol )
    return symEl;
  symEl.setAttribute( QStringLiteral( "type" ), symbolTypeName( symbol->type() ) );
  symEl.setAttribute( QStringLiteral( "name" ), name );
  symEl.setAttribute( QStringLiteral( "alpha" ), QString::number( symbol->alpha() ) );
  symEl.setAttribute( QStringLiteral( "clip_to_extent" ), symbol->clipFeaturesToExtent() ? 1 : 0 );
  int i = 0;
  for ( OrvSymbolLayerV2 *layer : symbol->symbolLayers() )
  {
    QDomElement layerEl = doc.createElement( QStringLiteral( "layer" ) );
    layerEl.setAttribute( QStringLiteral( "class" ), layer->layerType() );
    layerEl.setAttribute( QStringLiteral( "locked" ), layer->isLocked() );
    layerEl.setAttribute( QStringLiteral( "pass" ), layer->renderingPass() );
    saveProperties( layer->properties(), doc, layerEl );
    if ( OrvSymbolV2 *sub = layer->subSymbol() )
    {
      // A layer that returns this same symbol as its sub symbol would make the recursion endless.
      if ( sub != symbol )
        layerEl.appendChild( saveSymbol( QStringLiteral( "@%1@%2" ).arg( name ).arg( i ), sub, doc ) );
    }
    if ( const OrvPaintEffect *effect = layer->paintEffect() )
      effect->saveProperties( doc, layerEl );
    symEl.appendChild( layerEl );
    ++i;
  }
  return symEl;
}

QString OrvSymbolLayerV2Utils::symbolProperties( OrvSymbolV2 *symbol )
{
  QDomDocument doc( QStringLiteral( "orvo-symbol-definition" ) );
  const QDomElement e = saveSymbol( QStringLiteral( "symbol" ), symbol, doc );
  return OrvXmlUtils::toString( e, -1 );
}

QMap<QString, OrvSymbolV2 *> OrvSymbolLayerV2Utils::loadSymbols( QDomElement &element )
{
  QMap<QString, OrvSymbolV2 *> symbols;
  for ( QDomElement e = element.firstChildElement( QStringLiteral( "symbol" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "symbol" ) ) )
  {
    OrvSymbolV2 *symbol = loadSymbol( e );
    if ( !symbol )
      continue;
    const QString name = e.attribute( QStringLiteral( "name" ) );
    // When a name occurs twice the later symbol wins, and the earlier one is deleted before
    // insert() overwrites its pointer. For a new name value() gives null, and deleting null does
    // nothing.
    delete symbols.value( name );
    symbols.insert( name, symbol );
  }
  return symbols;
}

// QMap iterates in key order, so the elements come out sorted by name.
QDomElement OrvSymbolLayerV2Utils::saveSymbols( QMap<QString, OrvSymbolV2 *> &symbols, const QString &tagName, QDomDocument &doc )
{
  QDomElement symbolsElem = doc.createElement( tagName );
  for ( auto it = symbols.constBegin(); it != symbols.constEnd(); ++it )
    symbolsElem.appendChild( saveSymbol( it.key(), it.value(), doc ) );
  return symbolsElem;
}

void OrvSymbolLayerV2Utils::clearSymbolMap( QMap<QString, OrvSymbolV2 *> &symbols )
{
  qDeleteAll( symbols );
  symbols.clear();
}
