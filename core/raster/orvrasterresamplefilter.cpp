/*
 * Sits behind an input that gives colours and changes the size at which it is read. block2()
 * compares the raster's cell size with the output pixel size, picks the resampler for the zoom
 * case, reads the input at another size over the same extent and lets the resampler fill an image
 * of the requested size. When no resampler or cell size applies, the request goes to the input
 * unchanged. The two resamplers are owned, so copying, setting, taking and destroying must leave
 * one owner for each.
 */
#include "raster/orvrasterresamplefilter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvbilinearrasterresampler.h"
#include "raster/orvcubicrasterresampler.h"
#include "raster/orvrasterblock.h"
#include "raster/orvrasterresampler.h"

OrvRasterResampleFilter::OrvRasterResampleFilter( OrvRasterInterface *input )
  : OrvRasterInterface( input )
{
}

// Both resamplers are cloned because each filter deletes its own.
OrvRasterResampleFilter::OrvRasterResampleFilter( const OrvRasterResampleFilter &other )
  : OrvRasterInterface( other )
  , mZoomedInResampler( other.mZoomedInResampler ? other.mZoomedInResampler->clone() : nullptr )
  , mZoomedOutResampler( other.mZoomedOutResampler ? other.mZoomedOutResampler->clone() : nullptr )
  , mMaxOversampling( other.mMaxOversampling )
{
}

OrvRasterResampleFilter &OrvRasterResampleFilter::operator=( const OrvRasterResampleFilter &other )
{
  if ( this == &other )
    return *this;
  OrvRasterInterface::operator=( other );
  setZoomedInResampler( other.mZoomedInResampler ? other.mZoomedInResampler->clone() : nullptr );
  setZoomedOutResampler( other.mZoomedOutResampler ? other.mZoomedOutResampler->clone() : nullptr );
  mMaxOversampling = other.mMaxOversampling;
  return *this;
}

OrvRasterResampleFilter::~OrvRasterResampleFilter()
{
  delete mZoomedInResampler;
  delete mZoomedOutResampler;
}

OrvRasterResampleFilter *OrvRasterResampleFilter::clone() const
{
  return new OrvRasterResampleFilter( *this );
}

int OrvRasterResampleFilter::bandCount() const
{
  return mInput ? mInput->bandCount() : 0;
}

Orvo::DataType OrvRasterResampleFilter::dataType( int bandNo ) const
{
  return mInput ? mInput->dataType( bandNo ) : Orvo::UnknownDataType;
}

bool OrvRasterResampleFilter::setInput( OrvRasterInterface *input )
{
  // Band 1 alone decides whether the input gives colours; a refused input leaves the earlier one
  // in place.
  if ( input && ( input->bandCount() < 1 || !OrvRasterBlock::typeIsColor( input->dataType( 1 ) ) ) )
    return false;
  mInput = input;
  return true;
}

void OrvRasterResampleFilter::setZoomedInResampler( OrvRasterResampler *resampler )
{
  // Handing back the resampler already held must not delete it.
  if ( resampler == mZoomedInResampler )
    return;
  delete mZoomedInResampler;
  mZoomedInResampler = resampler;
}

void OrvRasterResampleFilter::setZoomedOutResampler( OrvRasterResampler *resampler )
{
  if ( resampler == mZoomedOutResampler )
    return;
  delete mZoomedOutResampler;
  mZoomedOutResampler = resampler;
}

OrvRasterResampler *OrvRasterResampleFilter::takeZoomedInResampler()
{
  OrvRasterResampler *r = mZoomedInResampler;
  // From here on the destructor no longer deletes it.
  mZoomedInResampler = nullptr;
  return r;
}

OrvRasterResampler *OrvRasterResampleFilter::takeZoomedOutResampler()
{
  OrvRasterResampler *r = mZoomedOutResampler;
  mZoomedOutResampler = nullptr;
  return r;
}

OrvRasterBlock *OrvRasterResampleFilter::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  // The qualified name calls this class's block2() directly, without virtual dispatch.
  return OrvRasterResampleFilter::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvRasterResampleFilter::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  if ( !mInput )
  {
    // Without input the caller still gets a block to own, marked invalid, not null.
    OrvRasterBlock *empty = new OrvRasterBlock();
    empty->setValid( false );
    return empty;
  }
  if ( ( !mZoomedInResampler && !mZoomedOutResampler ) || width <= 0 || height <= 0 || extent.width() <= 0 || extent.height() <= 0 )
    return mInput->block2( bandNo, extent, width, height, feedback );

  // Raster cells per output pixel, from the source's size; unknown sizes pass through.
  OrvRasterInterface *src = mInput->srcInput();
  const OrvRectangle srcExtent = src ? src->extent() : OrvRectangle();
  const int xs = src ? src->xSize() : 0;
  const int ys = src ? src->ySize() : 0;
  // The tests for positive sizes and extents also guard the divisions that follow.
  if ( !src || !( src->capabilities() & Size ) || xs <= 0 || ys <= 0 || srcExtent.width() <= 0 || srcExtent.height() <= 0 )
    return mInput->block2( bandNo, extent, width, height, feedback );
  const double cellX = srcExtent.width() / xs;
  const double cellY = srcExtent.height() / ys;
  const double pixelX = extent.width() / width;
  const double pixelY = extent.height() / height;
  // Above 1: a cell covers more than one output pixel (zoomed in).
  const double ratio = std::max( cellX / pixelX, cellY / pixelY );

  // A resampler still null after the choice means pass through, which covers a ratio of exactly 1.
  OrvRasterResampler *resampler = nullptr;
  int inWidth = width;
  int inHeight = height;
  if ( ratio > 1.0 && mZoomedInResampler )
  {
    resampler = mZoomedInResampler;
    // Cells 10 wide under an extent of 95 give ceil( 9.5 ) + 1 = 11 columns, however many output
    // pixels are asked for.
    inWidth = std::max( 2, static_cast<int>( std::ceil( extent.width() / cellX ) ) + 1 );
    inHeight = std::max( 2, static_cast<int>( std::ceil( extent.height() / cellY ) ) + 1 );
  }
  else if ( ratio < 1.0 && mZoomedOutResampler && mMaxOversampling > 1.0 )
  {
    resampler = mZoomedOutResampler;
    // The cap bounds the size of the read: cells of 1 under pixels of 5 give ratio 0.2 and a
    // wanted factor of 5, so with a cap of 2 an output 200 wide is read 400 wide.
    const double factor = std::min( 1.0 / ratio, mMaxOversampling );
    inWidth = static_cast<int>( std::ceil( width * factor ) );
    inHeight = static_cast<int>( std::ceil( height * factor ) );
  }
  // Equal sizes leave nothing to resample, and a read of 1000 or more times the output size in
  // either direction is declined.
  if ( !resampler || ( inWidth == width && inHeight == height ) || inWidth >= width * 1000 || inHeight >= height * 1000 )
    return mInput->block2( bandNo, extent, width, height, feedback );

  std::unique_ptr<OrvRasterBlock> in( mInput->block2( bandNo, extent, inWidth, inHeight, feedback ) );
  if ( !in || in->isEmpty() || !OrvRasterBlock::typeIsColor( in->dataType() ) )
    return in.release();
  const QImage src2 = in->image();
  QImage dst( width, height, QImage::Format_ARGB32_Premultiplied );
  // A new QImage has uninitialised pixels; clearing makes those the resampler leaves alone
  // transparent.
  dst.fill( 0 );
  resampler->resample( src2, dst );
  OrvRasterBlock *out = new OrvRasterBlock();
  if ( !out->setImage( &dst ) )
    out->setValid( false );
  return out;
}

void OrvRasterResampleFilter::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement e = doc.createElement( QStringLiteral( "rasterresampler" ) );
  e.setAttribute( QStringLiteral( "maxOversampling" ), QString::number( mMaxOversampling, 'g', 17 ) );
  // A missing resampler writes no attribute, which readXML() turns back into null.
  if ( mZoomedInResampler )
    e.setAttribute( QStringLiteral( "zoomedInResampler" ), mZoomedInResampler->type() );
  if ( mZoomedOutResampler )
    e.setAttribute( QStringLiteral( "zoomedOutResampler" ), mZoomedOutResampler->type() );
  parentElem.appendChild( e );
}

namespace
{
  OrvRasterResampler *resamplerOfType( const QString &type )
  {
    // Another name, or a missing attribute, gives null, so blocks pass through in that zoom case
    // after loading.
    if ( type == QLatin1String( "bilinear" ) )
      return new OrvBilinearRasterResampler();
    if ( type == QLatin1String( "cubic" ) )
      return new OrvCubicRasterResampler();
    return nullptr;
  }
}

void OrvRasterResampleFilter::readXML( const QDomElement &filterElem )
{
  QDomElement e = filterElem;
  if ( e.tagName() != QLatin1String( "rasterresampler" ) )
    e = filterElem.firstChildElement( QStringLiteral( "rasterresampler" ) );
  if ( e.isNull() )
    return;
  // A limit that does not parse keeps the present one, whereas both resamplers below are replaced,
  // so a missing name drops the one held.
  bool ok = false;
  const double os = e.attribute( QStringLiteral( "maxOversampling" ) ).toDouble( &ok );
  if ( ok )
    mMaxOversampling = os;
  setZoomedInResampler( resamplerOfType( e.attribute( QStringLiteral( "zoomedInResampler" ) ) ) );
  setZoomedOutResampler( resamplerOfType( e.attribute( QStringLiteral( "zoomedOutResampler" ) ) ) );
}
