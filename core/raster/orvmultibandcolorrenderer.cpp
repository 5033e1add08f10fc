/*
 * Draws a colour image from up to three bands, one each for red, green and blue. block2() reads
 * the needed bands, turns each cell's raw values into channel levels through the optional contrast
 * enhancements, works out an alpha and stores a premultiplied pixel. A cell is drawn only if every
 * assigned channel has displayable data. The renderer owns its enhancements: the setters delete
 * what they replace, the take methods give ownership away, and clone() makes deep copies. create()
 * and writeXML() use the same attribute and element names and must stay in step.
 */
#include "raster/orvmultibandcolorrenderer.h"

#include <cmath>
#include <map>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvcontrastenhancement.h"
#include "raster/orvrasterblock.h"
#include "raster/orvrastertransparency.h"

// Takes ownership of the enhancements. Each may be null, but the same object must not be passed
// twice, as the destructor deletes all three separately.
OrvMultiBandColorRenderer::OrvMultiBandColorRenderer( OrvRasterInterface *input, int redBand, int greenBand, int blueBand,
    OrvContrastEnhancement *redEnhancement, OrvContrastEnhancement *greenEnhancement, OrvContrastEnhancement *blueEnhancement )
  : OrvRasterRenderer( input, QStringLiteral( "multibandcolor" ) )
  , mRedBand( redBand )
  , mGreenBand( greenBand )
  , mBlueBand( blueBand )
  , mRedContrastEnhancement( redEnhancement )
  , mGreenContrastEnhancement( greenEnhancement )
  , mBlueContrastEnhancement( blueEnhancement )
{
}

OrvMultiBandColorRenderer::~OrvMultiBandColorRenderer()
{
  delete mRedContrastEnhancement;
  delete mGreenContrastEnhancement;
  delete mBlueContrastEnhancement;
}

namespace
{
  OrvContrastEnhancement *copyOf( const OrvContrastEnhancement *e )
  {
    // A deep copy, so that a clone and its source never delete the same enhancement.
    return e ? new OrvContrastEnhancement( *e ) : nullptr;
  }

  void replace( OrvContrastEnhancement *&slot, OrvContrastEnhancement *e )
  {
    // Setting the enhancement already held must not delete it, or the slot would be left dangling.
    if ( slot == e )
      return;
    delete slot;
    slot = e;
  }

  OrvContrastEnhancement *take( OrvContrastEnhancement *&slot )
  {
    OrvContrastEnhancement *e = slot;
    // Clearing the slot keeps the destructor from deleting what the caller now owns. Until a new
    // enhancement is set, the channel is drawn from its rounded raw values.
    slot = nullptr;
    return e;
  }
}

OrvMultiBandColorRenderer *OrvMultiBandColorRenderer::clone() const
{
  OrvMultiBandColorRenderer *r = new OrvMultiBandColorRenderer( mInput, mRedBand, mGreenBand, mBlueBand, copyOf( mRedContrastEnhancement ),
      copyOf( mGreenContrastEnhancement ), copyOf( mBlueContrastEnhancement ) );
  // The constructor covers only the input, bands and enhancements, so the remaining state is
  // copied here. The input pointer itself is shared with the clone.
  r->mOn = mOn;
  r->copyCommonProperties( this );
  return r;
}

void OrvMultiBandColorRenderer::setRedContrastEnhancement( OrvContrastEnhancement *e ) { replace( mRedContrastEnhancement, e ); }
void OrvMultiBandColorRenderer::setGreenContrastEnhancement( OrvContrastEnhancement *e ) { replace( mGreenContrastEnhancement, e ); }
void OrvMultiBandColorRenderer::setBlueContrastEnhancement( OrvContrastEnhancement *e ) { replace( mBlueContrastEnhancement, e ); }
OrvContrastEnhancement *OrvMultiBandColorRenderer::takeRedContrastEnhancement() { return take( mRedContrastEnhancement ); }
OrvContrastEnhancement *OrvMultiBandColorRenderer::takeGreenContrastEnhancement() { return take( mGreenContrastEnhancement ); }
OrvContrastEnhancement *OrvMultiBandColorRenderer::takeBlueContrastEnhancement() { return take( mBlueContrastEnhancement ); }

OrvRasterRenderer *OrvMultiBandColorRenderer::create( const QDomElement &elem, OrvRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  // A missing attribute gives -1 and unreadable text gives 0; block2() treats both as a channel
  // without a band.
  const int bands[3] = { elem.attribute( QStringLiteral( "redBand" ), QStringLiteral( "-1" ) ).toInt(),
                         elem.attribute( QStringLiteral( "greenBand" ), QStringLiteral( "-1" ) ).toInt(),
                         elem.attribute( QStringLiteral( "blueBand" ), QStringLiteral( "-1" ) ).toInt() };
  const char *names[3] = { "redContrastEnhancement", "greenContrastEnhancement", "blueContrastEnhancement" };
  OrvContrastEnhancement *enhancements[3] = { nullptr, nullptr, nullptr };
  for ( int k = 0; k < 3; ++k )
  {
    const QDomElement ceElem = elem.firstChildElement( QLatin1String( names[k] ) );
    if ( ceElem.isNull() )
      continue;
    // The input is asked for a type only when there is one and the band number is positive;
    // otherwise Float64 is used.
    const Orvo::DataType type = input && bands[k] > 0 ? input->dataType( bands[k] ) : Orvo::Float64;
    enhancements[k] = new OrvContrastEnhancement( type );
    enhancements[k]->readXML( ceElem );
  }
  OrvMultiBandColorRenderer *r = new OrvMultiBandColorRenderer( input, bands[0], bands[1], bands[2], enhancements[0], enhancements[1], enhancements[2] );
  r->readXML( elem );
  return r;
}

OrvRasterBlock *OrvMultiBandColorRenderer::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return OrvMultiBandColorRenderer::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvMultiBandColorRenderer::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo );
  OrvRasterBlock *out = outputBlock( width, height );
  if ( !out->isValid() || !mInput )
    return out;

  // Each band read once, even when it feeds more than one channel.
  std::map<int, std::unique_ptr<OrvRasterBlock>> blocks;
  const int bands[3] = { mRedBand, mGreenBand, mBlueBand };
  OrvContrastEnhancement *enhancements[3] = { mRedContrastEnhancement, mGreenContrastEnhancement, mBlueContrastEnhancement };
  const OrvRasterBlock *channel[3] = { nullptr, nullptr, nullptr };
  for ( int k = 0; k < 3; ++k )
  {
    // A channel without a band keeps a null pointer and contributes 0 to its colour.
    if ( bands[k] <= 0 )
      continue;
    auto it = blocks.find( bands[k] );
    if ( it == blocks.end() )
    {
      std::unique_ptr<OrvRasterBlock> b( mInput->block2( bands[k], extent, width, height, feedback ) );
      // One failed or wrongly sized band invalidates the whole output, because the loop below uses
      // the same cell index in every block.
      if ( !b || b->isEmpty() || b->width() != width || b->height() != height )
      {
        out->setValid( false );
        return out;
      }
      it = blocks.emplace( bands[k], std::move( b ) ).first;
    }
    // The map keeps ownership and must outlive these pointers. With bands 3, 3 and 1 there are two
    // reads, and red and green share one block.
    channel[k] = it->second.get();
  }
  std::unique_ptr<OrvRasterBlock> alpha = alphaBlock( extent, width, height, feedback );
  const bool threeValueRules = mRasterTransparency && !mRasterTransparency->transparentThreeValuePixelList().isEmpty();

  QRgb *pixels = reinterpret_cast<QRgb *>( out->bits() );
  const quint64 n = out->cellCount();
  for ( quint64 i = 0; i < n; ++i )
  {
    double raw[3] = { 0, 0, 0 };
    int rgb[3] = { 0, 0, 0 };
    bool visible = true;
    // The first channel with no data or an undisplayable value ends the loop and hides the whole
    // cell, not just that colour.
    for ( int k = 0; k < 3 && visible; ++k )
    {
      if ( !channel[k] )
        continue;
      if ( channel[k]->isNoData( i ) )
      {
        visible = false;
        break;
      }
      raw[k] = channel[k]->value( i );
      if ( enhancements[k] )
      {
        if ( !enhancements[k]->isValueInDisplayableRange( raw[k] ) )
          visible = false;
        else
          rgb[k] = enhancements[k]->enhanceContrast( raw[k] );
      }
      else
      {
        // Without an enhancement the value is rounded and clamped: 99.5 gives 100, 300 gives 255
        // and -4 gives 0. NaN is caught first, since converting it to int is undefined.
        rgb[k] = std::isnan( raw[k] ) ? 0 : static_cast<int>( qBound( 0.0, std::round( raw[k] ), 255.0 ) );
      }
    }
    if ( !visible )
    {
      pixels[i] = NODATA_COLOR;
      continue;
    }
    // No single band value stands for the cell, so NaN is passed. The three-value rules then take
    // this alpha together with the raw values, not the stretched ones.
    int a = alphaFor( std::nan( "" ), i, alpha.get() );
    if ( threeValueRules )
      a = mRasterTransparency->alphaValue( raw[0], raw[1], raw[2], a );
    pixels[i] = qPremultiply( qRgba( rgb[0], rgb[1], rgb[2], a ) );
  }
  return out;
}

void OrvMultiBandColorRenderer::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement rendererElem = rendererElement( doc, parentElem );
  rendererElem.setAttribute( QStringLiteral( "redBand" ), mRedBand );
  rendererElem.setAttribute( QStringLiteral( "greenBand" ), mGreenBand );
  rendererElem.setAttribute( QStringLiteral( "blueBand" ), mBlueBand );
  const char *names[3] = { "redContrastEnhancement", "greenContrastEnhancement", "blueContrastEnhancement" };
  const OrvContrastEnhancement *enhancements[3] = { mRedContrastEnhancement, mGreenContrastEnhancement, mBlueContrastEnhancement };
  for ( int k = 0; k < 3; ++k )
  {
    // A channel without an enhancement writes no element, which create() reads back as null.
    if ( !enhancements[k] )
      continue;
    QDomElement ceElem = doc.createElement( QLatin1String( names[k] ) );
    enhancements[k]->writeXML( doc, ceElem );
    rendererElem.appendChild( ceElem );
  }
}

QList<int> OrvMultiBandColorRenderer::usesBands() const
{
  QList<int> bands;
  // Unset channels are skipped and repeats dropped: bands 3, 3 and 1 give the list 3, 1.
  for ( int b : { mRedBand, mGreenBand, mBlueBand } )
  {
    if ( b != -1 && !bands.contains( b ) )
      bands << b;
  }
  return bands;
}
