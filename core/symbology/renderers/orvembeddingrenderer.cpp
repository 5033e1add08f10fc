/*
 * Wraps one owned renderer, mEmbedded, and answers the calls made on a feature renderer by passing
 * them on to it. With no embedded renderer the answers fall back to empty lists, null symbols or
 * false, while legend entries count as checked. Two answers are adjusted on the way: capabilities
 * are masked, and the request filter is first compared with this object's own filter().
 * startRender(), stopRender() and clone() stay pure here, so a concrete subclass has to supply
 * them.
 */
#include "symbology/renderers/orvembeddingrenderer.h"

// A renderer that owned itself would be deleted a second time by its own unique_ptr and would
// forward calls to itself without end, so its own address is turned into null.
OrvEmbeddingRenderer::OrvEmbeddingRenderer( const QString &type, OrvFeatureRendererV2 *embedded )
  : OrvFeatureRendererV2( type )
  , mEmbedded( embedded != this ? embedded : nullptr )
{
}

OrvEmbeddingRenderer::~OrvEmbeddingRenderer() = default;

void OrvEmbeddingRenderer::setEmbeddedRenderer( OrvFeatureRendererV2 *renderer )
{
  // Passing the pointer already held must do nothing: reset() would delete that renderer and then
  // keep its dangling address.
  if ( renderer == this || renderer == mEmbedded.get() )
    return;
  // The previous embedded renderer is deleted here, so pointers obtained earlier from
  // embeddedRenderer() become invalid.
  mEmbedded.reset( renderer );
}

QStringList OrvEmbeddingRenderer::usedAttributes()
{
  return mEmbedded ? mEmbedded->usedAttributes() : QStringList();
}

int OrvEmbeddingRenderer::capabilities()
{
  // For example, an embedded renderer reporting SymbolLevels, Filter and ScaleDependent gives 1 +
  // 8 + 16 = 25; the mask is 24, so 24 is returned and SymbolLevels is dropped.
  return mEmbedded ? mEmbedded->capabilities() & ( Filter | ScaleDependent ) : 0;
}

QString OrvEmbeddingRenderer::filter( const OrvFields &fields )
{
  return mEmbedded ? mEmbedded->filter( fields ) : QString();
}

OrvExpression OrvEmbeddingRenderer::requestFilter( const OrvFields &fields )
{
  const QString text = filter( fields );
  // filter() is virtual, so a subclass may answer with another text. When the text is unchanged
  // the embedded renderer can hand over the expression it builds itself; otherwise the changed
  // text is parsed, as using the embedded expression would ignore the override.
  if ( mEmbedded && text == mEmbedded->filter( fields ) )
    return mEmbedded->requestFilter( fields );
  return requestFilterFromText( text );
}

OrvSymbolV2List OrvEmbeddingRenderer::symbols( OrvRenderContext &context )
{
  return mEmbedded ? mEmbedded->symbols( context ) : OrvSymbolV2List();
}

OrvSymbolV2 *OrvEmbeddingRenderer::symbolForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return mEmbedded ? mEmbedded->symbolForFeature( feature, context ) : nullptr;
}

OrvSymbolV2 *OrvEmbeddingRenderer::originalSymbolForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return mEmbedded ? mEmbedded->originalSymbolForFeature( feature, context ) : nullptr;
}

OrvSymbolV2List OrvEmbeddingRenderer::symbolsForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return mEmbedded ? mEmbedded->symbolsForFeature( feature, context ) : OrvSymbolV2List();
}

OrvSymbolV2List OrvEmbeddingRenderer::originalSymbolsForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return mEmbedded ? mEmbedded->originalSymbolsForFeature( feature, context ) : OrvSymbolV2List();
}

bool OrvEmbeddingRenderer::willRenderFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return mEmbedded && mEmbedded->willRenderFeature( feature, context );
}

QSet<QString> OrvEmbeddingRenderer::legendKeysForFeature( OrvFeature &feature, OrvRenderContext &context )
{
  return mEmbedded ? mEmbedded->legendKeysForFeature( feature, context ) : QSet<QString>();
}

OrvLegendSymbologyList OrvEmbeddingRenderer::legendSymbologyItems( QSize iconSize )
{
  return mEmbedded ? mEmbedded->legendSymbologyItems( iconSize ) : OrvLegendSymbologyList();
}

OrvLegendSymbolList OrvEmbeddingRenderer::legendSymbolItems( double scaleDenominator, const QString &rule )
{
  return mEmbedded ? mEmbedded->legendSymbolItems( scaleDenominator, rule ) : OrvLegendSymbolList();
}

OrvLegendSymbolListV2 OrvEmbeddingRenderer::legendSymbolItemsV2() const
{
  return mEmbedded ? mEmbedded->legendSymbolItemsV2() : OrvLegendSymbolListV2();
}

bool OrvEmbeddingRenderer::legendSymbolItemsCheckable() const
{
  return mEmbedded && mEmbedded->legendSymbolItemsCheckable();
}

bool OrvEmbeddingRenderer::legendSymbolItemChecked( const QString &key )
{
  // Without an embedded renderer a key counts as checked, which matches the default of the base
  // class.
  return !mEmbedded || mEmbedded->legendSymbolItemChecked( key );
}

void OrvEmbeddingRenderer::checkLegendSymbolItem( const QString &key, bool state )
{
  if ( mEmbedded )
    mEmbedded->checkLegendSymbolItem( key, state );
}

void OrvEmbeddingRenderer::setLegendSymbolItem( const QString &key, OrvSymbolV2 *symbol )
{
  // The symbol is taken over on both paths, so the caller must not delete it; with nothing to pass
  // it to, it is deleted here to avoid a leak.
  if ( mEmbedded )
    mEmbedded->setLegendSymbolItem( key, symbol );
  else
    delete symbol;
}
