/*
 * Copies a band of ready-made colours into the output block, premultiplying them where the input
 * has not done so and scaling them where opacity or an alpha band asks for it. block() forwards to
 * block2(), which does the work cell by cell. The input's block is held in a smart pointer and
 * freed on every return path, while the output block goes to the caller as a raw pointer.
 */
#include "raster/orvsinglebandcolordatarenderer.h"

#include <cmath>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvrasterblock.h"

OrvSingleBandColorDataRenderer::OrvSingleBandColorDataRenderer( OrvRasterInterface *input, int band )
  : OrvRasterRenderer( input, QStringLiteral( "singlebandcolordata" ) )
  , mBand( band )
{
}

OrvSingleBandColorDataRenderer *OrvSingleBandColorDataRenderer::clone() const
{
  OrvSingleBandColorDataRenderer *r = new OrvSingleBandColorDataRenderer( mInput, mBand );
  r->mOn = mOn;
  r->copyCommonProperties( this );
  return r;
}

OrvRasterRenderer *OrvSingleBandColorDataRenderer::create( const QDomElement &elem, OrvRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  // A missing attribute gives band -1, which usesBands() treats as no band.
  OrvSingleBandColorDataRenderer *r = new OrvSingleBandColorDataRenderer( input, elem.attribute( QStringLiteral( "band" ), QStringLiteral( "-1" ) ).toInt() );
  r->readXML( elem );
  return r;
}

bool OrvSingleBandColorDataRenderer::setInput( OrvRasterInterface *input )
{
  // A refused input leaves the present one in place. Null is accepted and detaches the renderer,
  // after which block2() returns its output block without reading anything.
  if ( input && !OrvRasterBlock::typeIsColor( input->dataType( mBand ) ) )
    return false;
  mInput = input;
  return true;
}

OrvRasterBlock *OrvSingleBandColorDataRenderer::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  // The qualified name bypasses virtual dispatch, so a block2() overridden further down is not
  // reached from here.
  return OrvSingleBandColorDataRenderer::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvSingleBandColorDataRenderer::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo );
  OrvRasterBlock *out = outputBlock( width, height );
  if ( !out->isValid() || !mInput )
    return out;
  std::unique_ptr<OrvRasterBlock> in( mInput->block2( mBand, extent, width, height, feedback ) );
  // One index addresses both blocks below, so their sizes must agree; any mismatch marks the
  // output invalid before a cell is read.
  if ( !in || in->isEmpty() || in->width() != width || in->height() != height || !OrvRasterBlock::typeIsColor( in->dataType() ) )
  {
    out->setValid( false );
    return out;
  }
  // Premultiplying twice would darken translucent pixels: red 255 at alpha 128 becomes 128, and a
  // second pass would make it 64.
  const bool premultiplied = in->dataType() == Orvo::ARGB32_Premultiplied;
  std::unique_ptr<OrvRasterBlock> alpha = alphaBlock( extent, width, height, feedback );
  // With full opacity and no alpha band, colours are stored without scaling or rounding.
  const bool plain = !alpha && std::fabs( mOpacity - 1.0 ) < 1e-9;
  QRgb *pixels = reinterpret_cast<QRgb *>( out->bits() );
  const quint64 n = out->cellCount();
  for ( quint64 i = 0; i < n; ++i )
  {
    if ( in->isNoData( i ) )
    {
      pixels[i] = NODATA_COLOR;
      continue;
    }
    QRgb c = in->color( i );
    if ( !premultiplied )
      c = qPremultiply( c );
    if ( plain )
    {
      pixels[i] = c;
      continue;
    }
    // Scale every premultiplied channel by the renderer's alpha.
    const double f = alphaFor( std::nan( "" ), i, alpha.get() ) / 255.0;
    // Alpha is scaled along with the colours, which keeps the pixel premultiplied: at a factor of
    // 0.2, 100, 50, 0 with alpha 200 becomes 20, 10, 0 with alpha 40.
    auto scaled = [f]( int v ) { return static_cast<int>( std::lround( v * f ) ); };
    pixels[i] = qRgba( scaled( qRed( c ) ), scaled( qGreen( c ) ), scaled( qBlue( c ) ), scaled( qAlpha( c ) ) );
  }
  return out;
}

void OrvSingleBandColorDataRenderer::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement rendererElem = rendererElement( doc, parentElem );
  rendererElem.setAttribute( QStringLiteral( "band" ), mBand );
}

QList<int> OrvSingleBandColorDataRenderer::usesBands() const
{
  QList<int> bands;
  if ( mBand != -1 )
    bands << mBand;
  return bands;
}
