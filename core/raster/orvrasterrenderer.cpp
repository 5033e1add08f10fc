/*
 * Holds what the raster renderers share: the input check, the opacity, alpha band and transparency
 * rules, their XML form, and the helpers that turn them into a cell's alpha. While drawing,
 * outputBlock() supplies the colour block, alphaBlock() reads the alpha band at the requested
 * size, and alphaFor() combines it with the opacity and the rules for one cell. The rules object
 * has one owner at a time, so the methods that set, take, copy or delete it depend on each other.
 */
#include "raster/orvrasterrenderer.h"

#include <cmath>

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>

#include "raster/orvrasterblock.h"
#include "raster/orvrastertransparency.h"

const QRgb OrvRasterRenderer::NODATA_COLOR = qRgba( 0, 0, 0, 0 );

OrvRasterRenderer::OrvRasterRenderer( OrvRasterInterface *input, const QString &type )
  : OrvRasterInterface( input )
  , mType( type )
{
}

OrvRasterRenderer::~OrvRasterRenderer()
{
  delete mRasterTransparency;
}

int OrvRasterRenderer::bandCount() const
{
  return 1;
}

Orvo::DataType OrvRasterRenderer::dataType( int bandNo ) const
{
  return bandNo == 1 ? Orvo::ARGB32_Premultiplied : Orvo::UnknownDataType;
}

bool OrvRasterRenderer::setInput( OrvRasterInterface *input )
{
  if ( input )
  {
    // Bands count from 1. A refusal returns before mInput is touched, so the earlier input stays.
    for ( int band = 1; band <= input->bandCount(); ++band )
    {
      if ( !OrvRasterBlock::typeIsNumeric( input->dataType( band ) ) )
        return false;
    }
  }
  mInput = input;
  return true;
}

void OrvRasterRenderer::legendSymbologyItems( OrvRasterLegendItemList &items ) const
{
  Q_UNUSED( items );
}

void OrvRasterRenderer::setRasterTransparency( OrvRasterTransparency *transparency )
{
  // Setting the object already held must do nothing; otherwise it would be deleted and the member
  // left pointing at freed memory.
  if ( transparency == mRasterTransparency )
    return;
  delete mRasterTransparency;
  mRasterTransparency = transparency;
}

OrvRasterTransparency *OrvRasterRenderer::takeRasterTransparency()
{
  OrvRasterTransparency *t = mRasterTransparency;
  // Clearing the member keeps the destructor from deleting an object the caller now owns.
  mRasterTransparency = nullptr;
  return t;
}

bool OrvRasterRenderer::usesTransparency() const
{
  return mAlphaBand > 0 || ( mRasterTransparency && !mRasterTransparency->isEmpty() ) || std::fabs( mOpacity - 1.0 ) > 1e-9;
}

void OrvRasterRenderer::copyCommonProperties( const OrvRasterRenderer *other )
{
  if ( !other || other == this )
    return;
  mOpacity = other->mOpacity;
  mAlphaBand = other->mAlphaBand;
  // Each renderer deletes its own rules, so they are copied rather than shared; null in other
  // clears them here.
  setRasterTransparency( other->mRasterTransparency ? new OrvRasterTransparency( *other->mRasterTransparency ) : nullptr );
}

namespace
{
  struct OriginPart
  {
    int flag;
    const char *name;
    const char *label;
  };

  // The table order fixes the order of the text: 146 (2 + 16 + 128) becomes the name
  // "MinMaxFullExtentExact" and the label "Min / max, full extent, exact".
  const OriginPart ORIGIN_PARTS[] = {
    { OrvRasterRenderer::MinMaxMinMax, "MinMax", "min / max" },
    { OrvRasterRenderer::MinMaxCumulativeCut, "CumulativeCut", "cumulative cut" },
    { OrvRasterRenderer::MinMaxStdDev, "StdDev", "standard deviation" },
    { OrvRasterRenderer::MinMaxFullExtent, "FullExtent", "full extent" },
    { OrvRasterRenderer::MinMaxSubExtent, "SubExtent", "sub extent" },
    { OrvRasterRenderer::MinMaxEstimated, "Estimated", "estimated" },
    { OrvRasterRenderer::MinMaxExact, "Exact", "exact" },
  };
}

QString OrvRasterRenderer::minMaxOriginName( int origin )
{
  if ( origin == MinMaxUnknown )
    return QStringLiteral( "Unknown" );
  if ( origin == MinMaxUser )
    return QStringLiteral( "User" );
  QString name;
  for ( const OriginPart &part : ORIGIN_PARTS )
  {
    if ( origin & part.flag )
      name += QLatin1String( part.name );
  }
  return name.isEmpty() ? QStringLiteral( "Unknown" ) : name;
}

QString OrvRasterRenderer::minMaxOriginLabel( int origin )
{
  if ( origin == MinMaxUnknown )
    return QStringLiteral( "Unknown" );
  if ( origin == MinMaxUser )
    return QStringLiteral( "User defined" );
  QStringList parts;
  for ( const OriginPart &part : ORIGIN_PARTS )
  {
    if ( origin & part.flag )
      parts << QLatin1String( part.label );
  }
  if ( parts.isEmpty() )
    return QStringLiteral( "Unknown" );
  QString label = parts.join( QStringLiteral( ", " ) );
  label[0] = label.at( 0 ).toUpper();
  return label;
}

int OrvRasterRenderer::minMaxOriginFromName( const QString &name )
{
  // User stands alone, so it wins over whatever else the name holds. "Unknown" matches no part and
  // yields MinMaxUnknown.
  if ( name.contains( QLatin1String( "User" ) ) )
    return MinMaxUser;
  int origin = MinMaxUnknown;
  for ( const OriginPart &part : ORIGIN_PARTS )
  {
    // "MinMax" is also the start of no other part's name, so a plain search is safe.
    if ( name.contains( QLatin1String( part.name ) ) )
      origin |= part.flag;
  }
  return origin;
}

void OrvRasterRenderer::_writeXML( QDomDocument &doc, QDomElement &rendererElem ) const
{
  if ( rendererElem.isNull() )
    return;
  rendererElem.setAttribute( QStringLiteral( "type" ), type() );
  // 17 significant digits let a double survive the trip through text unchanged.
  rendererElem.setAttribute( QStringLiteral( "opacity" ), QString::number( mOpacity, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "alphaBand" ), mAlphaBand );
  if ( mRasterTransparency )
    mRasterTransparency->writeXML( doc, rendererElem );
}

QDomElement OrvRasterRenderer::rendererElement( QDomDocument &doc, QDomElement &parentElem ) const
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "rasterrenderer" ) );
  _writeXML( doc, rendererElem );
  parentElem.appendChild( rendererElem );
  return rendererElem;
}

void OrvRasterRenderer::readXML( const QDomElement &rendererElem )
{
  if ( rendererElem.isNull() )
    return;
  // A missing or unparsable attribute leaves the present value alone, as a missing
  // rasterTransparency element leaves the present rules.
  bool ok = false;
  const double opacity = rendererElem.attribute( QStringLiteral( "opacity" ) ).toDouble( &ok );
  if ( ok )
    mOpacity = opacity;
  const int alphaBand = rendererElem.attribute( QStringLiteral( "alphaBand" ) ).toInt( &ok );
  if ( ok )
    mAlphaBand = alphaBand;
  const QDomElement transparencyElem = rendererElem.firstChildElement( QStringLiteral( "rasterTransparency" ) );
  if ( !transparencyElem.isNull() )
  {
    OrvRasterTransparency *t = new OrvRasterTransparency();
    t->readXML( transparencyElem );
    setRasterTransparency( t );
  }
}

std::unique_ptr<OrvRasterBlock> OrvRasterRenderer::alphaBlock( const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  // Null tells alphaFor() to skip the alpha band, so a failed read draws with opacity and rules
  // alone.
  if ( mAlphaBand <= 0 || !mInput || mAlphaBand > mInput->bandCount() )
    return nullptr;
  std::unique_ptr<OrvRasterBlock> block( mInput->block2( mAlphaBand, extent, width, height, feedback ) );
  // alphaFor() looks up alpha with the index of the value cell, which only fits when both blocks
  // have the same size.
  if ( !block || block->isEmpty() || block->width() != width || block->height() != height )
    return nullptr;
  return block;
}

int OrvRasterRenderer::alphaFor( double value, quint64 index, const OrvRasterBlock *alpha ) const
{
  double a = 255.0 * qBound( 0.0, mOpacity, 1.0 );
  if ( alpha )
  {
    // No-data and NaN alpha count as 0. With opacity 0.5 and alpha value 128 the result is 127.5 *
    // 128 / 255 = 64, which the rules may then change.
    const double av = alpha->isNoData( index ) ? 0.0 : alpha->value( index );
    a *= qBound( 0.0, std::isnan( av ) ? 0.0 : av, 255.0 ) / 255.0;
  }
  int result = static_cast<int>( std::lround( a ) );
  if ( mRasterTransparency )
    result = mRasterTransparency->alphaValue( value, result );
  return result;
}

OrvRasterBlock *OrvRasterRenderer::outputBlock( int width, int height )
{
  // The caller owns the block and gets an object even on failure, so it must test isValid() rather
  // than null.
  OrvRasterBlock *block = new OrvRasterBlock();
  if ( width <= 0 || height <= 0 || !block->reset( Orvo::ARGB32_Premultiplied, width, height ) )
    block->setValid( false );
  return block;
}
