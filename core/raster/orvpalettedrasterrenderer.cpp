/*
 * Turns the cell values of one band into premultiplied colours by looking them up in a table
 * indexed by value. The table comes from the caller or, through create(), from XML, and writeXML()
 * stores it entry by entry. The constructor also prepares a premultiplied copy, which block2()
 * uses directly when no transparency settings apply; otherwise the alpha is worked out for each
 * cell. Colours and premultiplied colours share one index and are not changed after construction,
 * while labels can be.
 */
#include "raster/orvpalettedrasterrenderer.h"

#include <cmath>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvrasterblock.h"

OrvPalettedRasterRenderer::OrvPalettedRasterRenderer( OrvRasterInterface *input, int bandNumber, const QVector<QColor> &colors,
    const QVector<QString> &labels )
  : OrvRasterRenderer( input, QStringLiteral( "paletted" ) )
  , mBandNumber( bandNumber )
  , mColors( colors )
  , mNColors( colors.size() )
  , mLabels( labels )
{
  // Invalid colours get an entry too, so that an index into mColors also fits mPremultiplied. They
  // stand for gaps in the table and draw as NODATA_COLOR.
  mPremultiplied.reserve( mNColors );
  for ( const QColor &c : mColors )
    mPremultiplied << ( c.isValid() ? qPremultiply( c.rgba() ) : NODATA_COLOR );
}

// The copy gets its table through the constructor and reads from the same mInput. The state that
// is no constructor argument has to be carried over by hand.
OrvPalettedRasterRenderer *OrvPalettedRasterRenderer::clone() const
{
  OrvPalettedRasterRenderer *r = new OrvPalettedRasterRenderer( mInput, mBandNumber, mColors, mLabels );
  r->mOn = mOn;
  r->copyCommonProperties( this );
  return r;
}

OrvRasterRenderer *OrvPalettedRasterRenderer::create( const QDomElement &elem, OrvRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  QVector<QColor> colors;
  QVector<QString> labels;
  const QDomElement paletteElem = elem.firstChildElement( QStringLiteral( "colorPalette" ) );
  for ( QDomElement e = paletteElem.firstChildElement( QStringLiteral( "paletteEntry" ) ); !e.isNull();
        e = e.nextSiblingElement( QStringLiteral( "paletteEntry" ) ) )
  {
    bool ok = false;
    const int value = e.attribute( QStringLiteral( "value" ) ).toInt( &ok );
    // Entries by value; a table of a few ten thousand colours at most.
    if ( !ok || value < 0 || value > 65535 )
      continue;
    // Entries may come in any order and leave gaps: a first entry of value 5 makes a table of 6,
    // with invalid colours and empty labels at 0 to 4. A repeated value replaces the earlier
    // entry.
    if ( value >= colors.size() )
    {
      colors.resize( value + 1 );
      labels.resize( value + 1 );
    }
    QColor c( e.attribute( QStringLiteral( "color" ) ) );
    c.setAlpha( qBound( 0, e.attribute( QStringLiteral( "alpha" ), QStringLiteral( "255" ) ).toInt(), 255 ) );
    colors[value] = c;
    labels[value] = e.attribute( QStringLiteral( "label" ) );
  }
  OrvPalettedRasterRenderer *r = new OrvPalettedRasterRenderer( input, elem.attribute( QStringLiteral( "band" ), QStringLiteral( "-1" ) ).toInt(), colors, labels );
  r->readXML( elem );
  return r;
}

void OrvPalettedRasterRenderer::setLabel( int idx, const QString &label )
{
  if ( idx < 0 || idx >= mNColors )
    return;
  // The constructor accepts fewer labels than colours, so the list grows only when a label is set.
  if ( idx >= mLabels.size() )
    mLabels.resize( idx + 1 );
  mLabels[idx] = label;
}

OrvRasterBlock *OrvPalettedRasterRenderer::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return OrvPalettedRasterRenderer::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvPalettedRasterRenderer::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo );
  // Asked once per block and captured, as the answer is the same for each cell.
  const bool plain = !usesTransparency();
  return singleBandBlock( mBandNumber, extent, width, height, feedback, [this, plain]( double v, quint64 i, const OrvRasterBlock *alpha ) {
    if ( std::isnan( v ) || v < -0.5 || v >= mNColors - 0.5 )
      return NODATA_COLOR;
    const int idx = static_cast<int>( std::lround( v ) );
    if ( plain )
      return mPremultiplied.at( idx );
    const QColor &c = mColors.at( idx );
    if ( !c.isValid() )
      return NODATA_COLOR;
    // The colour's own alpha scales the one from the transparency settings: 128 with 128 gives
    // 64.25, rounded to 64.
    const int a = static_cast<int>( std::lround( c.alpha() * alphaFor( v, i, alpha ) / 255.0 ) );
    return qPremultiply( qRgba( c.red(), c.green(), c.blue(), a ) );
  } );
}

void OrvPalettedRasterRenderer::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement rendererElem = rendererElement( doc, parentElem );
  rendererElem.setAttribute( QStringLiteral( "band" ), mBandNumber );
  QDomElement paletteElem = doc.createElement( QStringLiteral( "colorPalette" ) );
  for ( int i = 0; i < mNColors; ++i )
  {
    QDomElement e = doc.createElement( QStringLiteral( "paletteEntry" ) );
    e.setAttribute( QStringLiteral( "value" ), i );
    e.setAttribute( QStringLiteral( "color" ), mColors.at( i ).name() );
    // Written apart because name() gives only the red, green and blue parts; create() joins them
    // again.
    e.setAttribute( QStringLiteral( "alpha" ), mColors.at( i ).alpha() );
    e.setAttribute( QStringLiteral( "label" ), label( i ) );
    paletteElem.appendChild( e );
  }
  rendererElem.appendChild( paletteElem );
}

void OrvPalettedRasterRenderer::legendSymbologyItems( OrvRasterLegendItemList &items ) const
{
  for ( int i = 0; i < mNColors; ++i )
  {
    const QString l = label( i );
    items << OrvRasterLegendItem( l.isEmpty() ? QString::number( i ) : l, mColors.at( i ) );
  }
}

QList<int> OrvPalettedRasterRenderer::usesBands() const
{
  QList<int> bands;
  if ( mBandNumber != -1 )
    bands << mBandNumber;
  return bands;
}
