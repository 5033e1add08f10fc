/*
 * Paints one band of a raster by passing each value through the shader it holds and combining the
 * shader's alpha with the base renderer's. The shader pointer is shared by painting, legend and
 * XML output, each of which accepts a null one. Settings go out through writeXML() and come back
 * through create(), while clone() builds an independent copy with its own shader.
 */
#include "raster/orvsinglebandpseudocolorrenderer.h"

#include <cmath>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvcolorrampshader.h"
#include "raster/orvpseudocolorshader.h"
#include "raster/orvrasterblock.h"
#include "raster/orvrastershader.h"

OrvSingleBandPseudoColorRenderer::OrvSingleBandPseudoColorRenderer( OrvRasterInterface *input, int band, OrvRasterShader *shader )
  : OrvRasterRenderer( input, QStringLiteral( "singlebandpseudocolor" ) )
  , mShader( shader )
  , mBand( band )
  , mClassificationMin( std::nan( "" ) )
  , mClassificationMax( std::nan( "" ) )
{
}

OrvSingleBandPseudoColorRenderer::~OrvSingleBandPseudoColorRenderer()
{
  // Runs on whatever is still held; after takeShader() the pointer is null and the delete does
  // nothing.
  delete mShader;
}

OrvSingleBandPseudoColorRenderer *OrvSingleBandPseudoColorRenderer::clone() const
{
  OrvRasterShader *shader = nullptr;
  if ( mShader )
  {
    // The copy needs a shader of its own, since both renderers delete theirs on destruction.
    shader = new OrvRasterShader( mShader->minimumValue(), mShader->maximumValue() );
    const OrvRasterShaderFunction *f = mShader->rasterShaderFunction();
    // The concrete type is tested first because copying through OrvRasterShaderFunction would keep
    // only the base part.
    if ( const OrvColorRampShader *ramp = dynamic_cast<const OrvColorRampShader *>( f ) )
      shader->setRasterShaderFunction( new OrvColorRampShader( *ramp ) );
    else if ( const OrvPseudoColorShader *pseudo = dynamic_cast<const OrvPseudoColorShader *>( f ) )
      shader->setRasterShaderFunction( new OrvPseudoColorShader( *pseudo ) );
    else if ( f )
      shader->setRasterShaderFunction( new OrvRasterShaderFunction( *f ) );
  }
  OrvSingleBandPseudoColorRenderer *r = new OrvSingleBandPseudoColorRenderer( mInput, mBand, shader );
  r->mOn = mOn;
  r->copyCommonProperties( this );
  r->mClassificationMin = mClassificationMin;
  r->mClassificationMax = mClassificationMax;
  r->mClassificationMinMaxOrigin = mClassificationMinMaxOrigin;
  return r;
}

OrvRasterRenderer *OrvSingleBandPseudoColorRenderer::create( const QDomElement &elem, OrvRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  // A missing attribute gives -1, which usesBands() reports as no band.
  const int band = elem.attribute( QStringLiteral( "band" ), QStringLiteral( "-1" ) ).toInt();
  OrvRasterShader *shader = nullptr;
  const QDomElement shaderElem = elem.firstChildElement( QStringLiteral( "rastershader" ) );
  if ( !shaderElem.isNull() )
  {
    shader = new OrvRasterShader();
    shader->readXML( shaderElem );
  }
  OrvSingleBandPseudoColorRenderer *r = new OrvSingleBandPseudoColorRenderer( input, band, shader );
  r->readXML( elem );
  bool ok = false;
  // If the text does not parse, ok is false and the NaN set by the constructor stays.
  const double min = elem.attribute( QStringLiteral( "classificationMin" ) ).toDouble( &ok );
  if ( ok )
    r->mClassificationMin = min;
  const double max = elem.attribute( QStringLiteral( "classificationMax" ) ).toDouble( &ok );
  if ( ok )
    r->mClassificationMax = max;
  r->mClassificationMinMaxOrigin = minMaxOriginFromName( elem.attribute( QStringLiteral( "classificationMinMaxOrigin" ) ) );
  return r;
}

void OrvSingleBandPseudoColorRenderer::setShader( OrvRasterShader *shader )
{
  // Without this test, setting the shader already held would delete it and keep a dangling
  // pointer.
  if ( shader == mShader )
    return;
  delete mShader;
  mShader = shader;
}

OrvRasterShader *OrvSingleBandPseudoColorRenderer::takeShader()
{
  OrvRasterShader *s = mShader;
  mShader = nullptr;
  return s;
}

void OrvSingleBandPseudoColorRenderer::setBand( int band )
{
  // Bands count from 1: with three bands, 0 and 4 are ignored and the old band stays.
  if ( mInput && ( band < 1 || band > mInput->bandCount() ) )
    return;
  mBand = band;
}

OrvRasterBlock *OrvSingleBandPseudoColorRenderer::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  // The qualified call bypasses virtual dispatch, so a subclass's block2() is not reached from
  // here.
  return OrvSingleBandPseudoColorRenderer::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvSingleBandPseudoColorRenderer::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  // The band painted is mBand, whichever one the caller asks for.
  Q_UNUSED( bandNo );
  if ( !mShader )
    return outputBlock( width, height );
  return singleBandBlock( mBand, extent, width, height, feedback, [this]( double v, quint64 i, const OrvRasterBlock *alpha ) {
    int r = 0, g = 0, b = 0, a = 0;
    if ( !mShader->shade( v, &r, &g, &b, &a ) )
      return NODATA_COLOR;
    // The shader's alpha, scaled by the renderer's.
    const int alphaValue = static_cast<int>( std::lround( qBound( 0, a, 255 ) * alphaFor( v, i, alpha ) / 255.0 ) );
    // Premultiplying comes last, on clamped channels: shader alpha 128 with 128 from alphaFor()
    // gives 64, and red 200 is then stored as about 50.
    return qPremultiply( qRgba( qBound( 0, r, 255 ), qBound( 0, g, 255 ), qBound( 0, b, 255 ), alphaValue ) );
  } );
}

void OrvSingleBandPseudoColorRenderer::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement rendererElem = rendererElement( doc, parentElem );
  rendererElem.setAttribute( QStringLiteral( "band" ), mBand );
  // Seventeen significant digits let a double read back exactly: 0.1 is written as
  // 0.10000000000000001.
  rendererElem.setAttribute( QStringLiteral( "classificationMin" ), QString::number( mClassificationMin, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "classificationMax" ), QString::number( mClassificationMax, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "classificationMinMaxOrigin" ), minMaxOriginName( mClassificationMinMaxOrigin ) );
  if ( mShader )
    mShader->writeXML( doc, rendererElem );
}

void OrvSingleBandPseudoColorRenderer::legendSymbologyItems( OrvRasterLegendItemList &items ) const
{
  if ( mShader && mShader->rasterShaderFunction() )
    mShader->rasterShaderFunction()->legendSymbologyItems( items );
}

QList<int> OrvSingleBandPseudoColorRenderer::usesBands() const
{
  QList<int> bands;
  // Only -1 means unset; the list is then empty.
  if ( mBand != -1 )
    bands << mBand;
  return bands;
}
