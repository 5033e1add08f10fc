/*
 * Hands out one owned symbol for every feature and reads and writes it as project XML and SLD.
 * When a rotation or size field is active, startRender() makes a second symbol, which
 * symbolForFeature() adjusts per feature and stopRender() discards, so the stored symbol stays as
 * configured. The stored symbol may be null, and most methods check for that. In XML and in the
 * legend it goes by the key "0", which save(), create() and the legend methods must agree on.
 */
#include "symbology/renderers/orvsinglesymbolrendererv2.h"

#include <cmath>

#include "expressions/orvexpression.h"
#include "feature/orvfeature.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbollayers/orvsymbollayerv2.h"
#include "symbology/symbollayers/orvsymbollayerv2registry.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"

OrvSingleSymbolRendererV2::OrvSingleSymbolRendererV2( OrvSymbolV2 *symbol )
  : OrvFeatureRendererV2( QStringLiteral( "singleSymbol" ) )
  , mSymbol( symbol )
{
}

OrvSingleSymbolRendererV2::~OrvSingleSymbolRendererV2() = default;

OrvSymbolV2 *OrvSingleSymbolRendererV2::symbolForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  Q_UNUSED( context );
  // The copy exists only between startRender() and stopRender(), and only with an active field;
  // otherwise the stored symbol is drawn directly, or null is returned when there is none.
  if ( !mSymbol || !mTempSymbol )
    return mSymbol.get();
  mRotationAndSize.apply( mTempSymbol.get(), mSymbol.get(), mScaleMethod, feature );
  return mTempSymbol.get();
}

OrvSymbolV2 *OrvSingleSymbolRendererV2::originalSymbolForFeature( OrvFeature &, OrvRenderContext & )
{
  return mSymbol.get();
}

void OrvSingleSymbolRendererV2::startRender( OrvRenderContext &context, const OrvFields &fields )
{
  // stopRender() makes the same check, so starts and stops stay paired.
  if ( !mSymbol )
    return;
  mSymbol->startRender( context, &fields );
  if ( mRotationAndSize.isActive() )
  {
    mTempSymbol.reset( mSymbol->clone() );
    // The extra hints go in before the copy's own startRender(), so it starts with them; a clone
    // does not rely on mSymbol having been started.
    mTempSymbol->setRenderHints( mTempSymbol->renderHints() | mRotationAndSize.renderHints() );
    mTempSymbol->startRender( context, &fields );
    mRotationAndSize.prepare( fields );
  }
}

void OrvSingleSymbolRendererV2::stopRender( OrvRenderContext &context )
{
  if ( !mSymbol )
    return;
  mSymbol->stopRender( context );
  // Testing the copy rather than isActive() means a field cleared during the render still leaves
  // the copy stopped and freed.
  if ( mTempSymbol )
  {
    mTempSymbol->stopRender( context );
    mTempSymbol.reset();
  }
}

QStringList OrvSingleSymbolRendererV2::usedAttributes()
{
  // A set, so a field used by both the symbol and the rotation is listed once; the order of the
  // result is unspecified.
  QSet<QString> attributes;
  if ( mSymbol )
    attributes.unite( mSymbol->usedAttributes() );
  mRotationAndSize.addUsedAttributes( attributes );
  return QStringList( attributes.values() );
}

void OrvSingleSymbolRendererV2::setSymbol( OrvSymbolV2 *s )
{
  // Resetting the pointer to the symbol it already holds would delete that symbol and leave it
  // dangling, so passing symbol() back does nothing.
  if ( s == mSymbol.get() )
    return;
  mSymbol.reset( s );
}

void OrvSingleSymbolRendererV2::setRotationField( const QString &fieldOrExpression )
{
  mRotationAndSize.setRotationField( fieldOrExpression );
}

QString OrvSingleSymbolRendererV2::rotationField() const
{
  return mRotationAndSize.rotationField();
}

void OrvSingleSymbolRendererV2::setSizeScaleField( const QString &fieldOrExpression )
{
  mRotationAndSize.setSizeScaleField( fieldOrExpression );
}

QString OrvSingleSymbolRendererV2::sizeScaleField() const
{
  return mRotationAndSize.sizeScaleField();
}

void OrvSingleSymbolRendererV2::setScaleMethod( OrvSymbolV2::ScaleMethod scaleMethod )
{
  mScaleMethod = scaleMethod;
  setScaleMethodToSymbol( mSymbol.get(), scaleMethod );
}

QString OrvSingleSymbolRendererV2::dump() const
{
  return mSymbol ? QStringLiteral( "SINGLE: %1" ).arg( mSymbol->dump() ) : QStringLiteral( "SINGLE: NULL" );
}

OrvSingleSymbolRendererV2 *OrvSingleSymbolRendererV2::clone() const
{
  OrvSingleSymbolRendererV2 *r = new OrvSingleSymbolRendererV2( mSymbol ? mSymbol->clone() : nullptr );
  // Assigned directly, since setScaleMethod() would also push the method into the cloned symbol.
  // The per-feature copy is not carried over: a clone made during a render needs its own
  // startRender().
  r->mScaleMethod = mScaleMethod;
  r->mRotationAndSize = mRotationAndSize;
  copyRendererData( r );
  return r;
}

void OrvSingleSymbolRendererV2::toSld( QDomDocument &doc, QDomElement &element ) const
{
  toSld( doc, element, OrvStringMap() );
}

void OrvSingleSymbolRendererV2::toSld( QDomDocument &doc, QDomElement &element, const OrvStringMap &properties ) const
{
  OrvStringMap props = properties;
  // Rotation and size travel to the symbol's toSld() as properties, so without a symbol the rule
  // holds just its name.
  mRotationAndSize.addSldProperties( props );
  QDomElement rule = doc.createElement( QStringLiteral( "se:Rule" ) );
  QDomElement name = doc.createElement( QStringLiteral( "se:Name" ) );
  name.appendChild( doc.createTextNode( QStringLiteral( "Single symbol" ) ) );
  rule.appendChild( name );
  if ( mSymbol )
    mSymbol->toSld( doc, rule, props );
  element.appendChild( rule );
}

//! The symbol built from the symbolizers of an SLD rule (null when it has none that can be read).
OrvSymbolV2 *symbolFromSldRule( QDomElement &rule, Orvo::GeometryType geomType )
{
  OrvSymbolLayerV2List layers;
  for ( QDomElement child = rule.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    // Drops any namespace prefix: "se:LineSymbolizer" and "LineSymbolizer" both give
    // "LineSymbolizer".
    const QString tag = child.tagName().section( ':', -1 );
    OrvSymbolLayerV2 *layer = nullptr;
    // A symbolizer is read only where it suits the geometry: a line one also serves polygons,
    // while a point one on a polygon layer is skipped, as are elements such as the rule's name.
    if ( tag == QLatin1String( "PointSymbolizer" ) && geomType == Orvo::Point )
    {
      QDomElement graphic = child;
      layer = OrvSymbolLayerV2Utils::createMarkerLayerFromSld( graphic );
    }
    else if ( tag == QLatin1String( "LineSymbolizer" ) && ( geomType == Orvo::Line || geomType == Orvo::Polygon ) )
      layer = OrvSymbolLayerV2Registry::instance()->createSymbolLayerFromSld( QStringLiteral( "SimpleLine" ), child );
    else if ( tag == QLatin1String( "PolygonSymbolizer" ) && geomType == Orvo::Polygon )
      layer = OrvSymbolLayerV2Registry::instance()->createSymbolLayerFromSld( QStringLiteral( "SimpleFill" ), child );
    if ( layer )
      layers.append( layer );
  }
  if ( layers.isEmpty() )
    return nullptr;
  OrvSymbolV2 *symbol = nullptr;
  switch ( geomType )
  {
    case Orvo::Point:
      symbol = new OrvMarkerSymbolV2();
      break;
    case Orvo::Line:
      symbol = new OrvLineSymbolV2();
      break;
    // Only polygons get here: for other geometry types no layer was created, and the function has
    // returned already.
    default:
      symbol = new OrvFillSymbolV2();
      break;
  }
  for ( OrvSymbolLayerV2 *layer : layers )
  {
    // The symbol owns a layer only once it accepts it; a refused one must be deleted here.
    if ( !symbol->appendSymbolLayer( layer ) )
      delete layer;
  }
  if ( symbol->symbolLayerCount() == 0 )
  {
    delete symbol;
    return nullptr;
  }
  return symbol;
}

OrvFeatureRendererV2 *OrvSingleSymbolRendererV2::createFromSld( QDomElement &element, Orvo::GeometryType geomType )
{
  for ( QDomElement rule = element.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement() )
  {
    // Elements before the first rule are passed over. That rule alone decides: if it gives no
    // symbol the result is null, and later rules are not tried.
    if ( rule.tagName().section( ':', -1 ) != QLatin1String( "Rule" ) )
      continue;
    if ( OrvSymbolV2 *symbol = symbolFromSldRule( rule, geomType ) )
      return new OrvSingleSymbolRendererV2( symbol );
    return nullptr;
  }
  return nullptr;
}

OrvSymbolV2List OrvSingleSymbolRendererV2::symbols( OrvRenderContext & )
{
  OrvSymbolV2List list;
  if ( mSymbol )
    list.append( mSymbol.get() );
  return list;
}

OrvFeatureRendererV2 *OrvSingleSymbolRendererV2::create( QDomElement &element )
{
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  if ( symbolsElem.isNull() )
    return nullptr;
  OrvSymbolV2Map symbolMap = OrvSymbolLayerV2Utils::loadSymbols( symbolsElem );
  if ( !symbolMap.contains( QStringLiteral( "0" ) ) )
  {
    OrvSymbolLayerV2Utils::clearSymbolMap( symbolMap );
    return nullptr;
  }
  // take() removes the symbol from the map before the map is cleared, leaving the renderer as its
  // sole owner.
  OrvSingleSymbolRendererV2 *r = new OrvSingleSymbolRendererV2( symbolMap.take( QStringLiteral( "0" ) ) );
  OrvSymbolLayerV2Utils::clearSymbolMap( symbolMap );

  OrvRotationAndSizeScale::readXml( element, r );
  return r;
}

QDomElement OrvSingleSymbolRendererV2::save( QDomDocument &doc )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  saveRendererData( doc, rendererElem );

  OrvSymbolV2Map symbols;
  // The map only borrows the symbol. Without one, no "0" entry is written, and create() returns
  // null for such an element.
  if ( mSymbol )
    symbols[QStringLiteral( "0" )] = mSymbol.get();
  rendererElem.appendChild( OrvSymbolLayerV2Utils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc ) );

  mRotationAndSize.writeXml( doc, rendererElem, mScaleMethod );
  return rendererElem;
}

OrvLegendSymbologyList OrvSingleSymbolRendererV2::legendSymbologyItems( QSize iconSize )
{
  return OrvFeatureRendererV2::legendSymbologyItems( iconSize );
}

OrvLegendSymbolList OrvSingleSymbolRendererV2::legendSymbolItems( double, const QString & )
{
  OrvLegendSymbolList list;
  // The entry is added even without a symbol, so callers must expect a null pointer in the pair.
  list.append( qMakePair( QString(), mSymbol.get() ) );
  return list;
}

OrvLegendSymbolListV2 OrvSingleSymbolRendererV2::legendSymbolItemsV2() const
{
  OrvLegendSymbolListV2 list;
  list.append( OrvLegendSymbolItemV2( mSymbol.get(), QString(), QStringLiteral( "0" ) ) );
  return list;
}

QSet<QString> OrvSingleSymbolRendererV2::legendKeysForFeature( OrvFeature &, OrvRenderContext & )
{
  // Every feature belongs to the single legend entry, whose key is the one given in
  // legendSymbolItemsV2().
  return QSet<QString>() << QStringLiteral( "0" );
}

void OrvSingleSymbolRendererV2::setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol )
{
  // With one entry there is nothing to choose by key; any key replaces the symbol, and ownership
  // passes to the renderer.
  Q_UNUSED( key );
  setSymbol( symbol );
}

OrvSingleSymbolRendererV2 *OrvSingleSymbolRendererV2::convertFromRenderer( const OrvFeatureRendererV2 *renderer )
{
  if ( !renderer )
    return nullptr;
  // The cast rests on the type string alone, so no other class may report "singleSymbol".
  if ( renderer->type() == QLatin1String( "singleSymbol" ) )
    return static_cast<const OrvSingleSymbolRendererV2 *>( renderer )->clone();
  // symbols() is not const, hence the cast.
  OrvFeatureRendererV2 *source = const_cast<OrvFeatureRendererV2 *>( renderer );
  OrvRenderContext context;
  const OrvSymbolV2List symbols = source->symbols( context );
  if ( symbols.isEmpty() || !symbols.first() )
    return nullptr;
  // The listed symbol still belongs to the source renderer, so the new one gets a clone.
  OrvSingleSymbolRendererV2 *r = new OrvSingleSymbolRendererV2( symbols.first()->clone() );
  copyRendererData( renderer, r );
  return r;
}
