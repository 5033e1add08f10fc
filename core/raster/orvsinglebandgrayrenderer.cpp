/*
 * Turns the values of one band into premultiplied gray pixels. block2() gives singleBandBlock() a
 * function that colours one cell: the contrast enhancement or a plain clamp yields the gray, the
 * gradient may invert it, and alpha is applied last. The enhancement belongs to one renderer at a
 * time, so replacing, taking and cloning it each have to keep that ownership single.
 */
#include "raster/orvsinglebandgrayrenderer.h"

#include <cmath>
#include <memory>

#include <QDomDocument>
#include <QDomElement>

#include "raster/orvcontrastenhancement.h"
#include "raster/orvrasterblock.h"
#include "raster/orvrastertransparency.h"

OrvSingleBandGrayRenderer::OrvSingleBandGrayRenderer( OrvRasterInterface *input, int grayBand )
  : OrvRasterRenderer( input, QStringLiteral( "singlebandgray" ) )
  , mGrayBand( grayBand )
{
}

OrvSingleBandGrayRenderer::~OrvSingleBandGrayRenderer()
{
  delete mContrastEnhancement;
}

OrvSingleBandGrayRenderer *OrvSingleBandGrayRenderer::clone() const
{
  OrvSingleBandGrayRenderer *r = new OrvSingleBandGrayRenderer( nullptr, mGrayBand );
  r->mInput = mInput;
  r->mOn = mOn;
  r->copyCommonProperties( this );
  r->mGradient = mGradient;
  // The enhancement is copied because each renderer deletes its own; a shared pointer would be
  // freed twice.
  if ( mContrastEnhancement )
    r->setContrastEnhancement( new OrvContrastEnhancement( *mContrastEnhancement ) );
  return r;
}

OrvRasterRenderer *OrvSingleBandGrayRenderer::create( const QDomElement &elem, OrvRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  const int band = elem.attribute( QStringLiteral( "grayBand" ), QStringLiteral( "-1" ) ).toInt();
  OrvSingleBandGrayRenderer *r = new OrvSingleBandGrayRenderer( input, band );
  r->readXML( elem );
  // Any other text, or none, leaves the default BlackToWhite.
  if ( elem.attribute( QStringLiteral( "gradient" ) ) == QLatin1String( "WhiteToBlack" ) )
    r->setGradient( WhiteToBlack );
  const QDomElement ceElem = elem.firstChildElement( QStringLiteral( "contrastEnhancement" ) );
  if ( !ceElem.isNull() )
  {
    // The enhancement is built for the band's data type; without an input to ask, Float64 is used.
    OrvContrastEnhancement *ce = new OrvContrastEnhancement( input ? input->dataType( band ) : Orvo::Float64 );
    ce->readXML( ceElem );
    r->setContrastEnhancement( ce );
  }
  return r;
}

void OrvSingleBandGrayRenderer::setContrastEnhancement( OrvContrastEnhancement *enhancement )
{
  // Without this test, setting the enhancement already held would delete it and keep the freed
  // pointer.
  if ( enhancement == mContrastEnhancement )
    return;
  delete mContrastEnhancement;
  mContrastEnhancement = enhancement;
}

OrvContrastEnhancement *OrvSingleBandGrayRenderer::takeContrastEnhancement()
{
  OrvContrastEnhancement *e = mContrastEnhancement;
  // Once cleared, the member no longer leads the destructor to the object handed out.
  mContrastEnhancement = nullptr;
  return e;
}

OrvRasterBlock *OrvSingleBandGrayRenderer::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return OrvSingleBandGrayRenderer::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvSingleBandGrayRenderer::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo );
  return singleBandBlock( mGrayBand, extent, width, height, feedback, [this]( double v, quint64 i, const OrvRasterBlock *alpha ) {
    int gray;
    if ( mContrastEnhancement )
    {
      // Hidden values leave before the gradient step, so inversion cannot touch their no-data
      // colour.
      if ( !mContrastEnhancement->isValueInDisplayableRange( v ) )
        return NODATA_COLOR;
      gray = mContrastEnhancement->enhanceContrast( v );
    }
    else
    {
      // NaN is tested before the conversion, as casting it to int is undefined. Other values are
      // rounded and clamped: -3.2 gives 0, 99.6 gives 100 and 300 gives 255.
      gray = std::isnan( v ) ? 0 : static_cast<int>( qBound( 0.0, std::round( v ), 255.0 ) );
    }
    // Inverting the finished gray, not the cell value, keeps the enhancement independent of the
    // gradient: gray 30 becomes 225.
    if ( mGradient == WhiteToBlack )
      gray = 255 - gray;
    // The alpha lookup gets the cell value v, not the gray derived from it. Premultiplying then
    // turns gray 200 at alpha 51 into 40.
    return qPremultiply( qRgba( gray, gray, gray, alphaFor( v, i, alpha ) ) );
  } );
}

void OrvSingleBandGrayRenderer::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement rendererElem = rendererElement( doc, parentElem );
  rendererElem.setAttribute( QStringLiteral( "grayBand" ), mGrayBand );
  rendererElem.setAttribute( QStringLiteral( "gradient" ), mGradient == WhiteToBlack ? QStringLiteral( "WhiteToBlack" ) : QStringLiteral( "BlackToWhite" ) );
  if ( mContrastEnhancement )
  {
    QDomElement ceElem = doc.createElement( QStringLiteral( "contrastEnhancement" ) );
    // The enhancement fills an element whose tag name create() looks for, so the two names must
    // stay the same.
    mContrastEnhancement->writeXML( doc, ceElem );
    rendererElem.appendChild( ceElem );
  }
}

void OrvSingleBandGrayRenderer::legendSymbologyItems( OrvRasterLegendItemList &items ) const
{
  // Without a stretch there are no two values that stand for the ends of the gradient, so no
  // entries are added.
  if ( !mContrastEnhancement || mContrastEnhancement->contrastEnhancementAlgorithm() == OrvContrastEnhancement::NoEnhancement )
    return;
  // The colours swap with the gradient: under WhiteToBlack the minimum is shown white and the
  // maximum black.
  const QColor low = mGradient == BlackToWhite ? QColor( 0, 0, 0 ) : QColor( 255, 255, 255 );
  const QColor high = mGradient == BlackToWhite ? QColor( 255, 255, 255 ) : QColor( 0, 0, 0 );
  // Twelve digits keep the label readable: 0.1 prints as 0.1, where 17 digits would show
  // 0.10000000000000001.
  items << OrvRasterLegendItem( QString::number( mContrastEnhancement->minimumValue(), 'g', 12 ), low );
  items << OrvRasterLegendItem( QString::number( mContrastEnhancement->maximumValue(), 'g', 12 ), high );
}

QList<int> OrvSingleBandGrayRenderer::usesBands() const
{
  QList<int> bands;
  // Band -1, which create() sets when the attribute is missing, is reported as no band.
  if ( mGrayBand != -1 )
    bands << mGrayBand;
  return bands;
}
