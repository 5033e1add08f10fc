#include "orvhillshaderenderer.h"

#include <cmath>
#include <memory>
#include <vector>

#include <QDomDocument>
#include <QDomElement>

#include "orvrasterblock.h"

OrvHillshadeRenderer::OrvHillshadeRenderer( OrvRasterInterface *input, int band, double lightAzimuth, double lightAltitude )
  : OrvRasterRenderer( input, QStringLiteral( "hillshade" ) )
  , mBand( band )
  , mLightAngle( lightAltitude )
  , mLightAzimuth( lightAzimuth )
{
}

OrvHillshadeRenderer *OrvHillshadeRenderer::clone() const
{
  OrvHillshadeRenderer *r = new OrvHillshadeRenderer( mInput, mBand, mLightAzimuth, mLightAngle );
  r->mOn = mOn;
  r->copyCommonProperties( this );
  r->mZFactor = mZFactor;
  r->mMultiDirectional = mMultiDirectional;
  return r;
}

OrvRasterRenderer *OrvHillshadeRenderer::create( const QDomElement &elem, OrvRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  auto number = [&elem]( const char *name, double fallback ) {
    bool ok = false;
    const double v = elem.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok ? v : fallback;
  };
  OrvHillshadeRenderer *r = new OrvHillshadeRenderer( input, elem.attribute( QStringLiteral( "band" ), QStringLiteral( "1" ) ).toInt(),
      number( "azimuth", 315.0 ), number( "angle", 45.0 ) );
  r->readXML( elem );
  r->mZFactor = number( "zfactor", 1.0 );
  r->mMultiDirectional = elem.attribute( QStringLiteral( "multidirection" ), QStringLiteral( "0" ) ).toInt() != 0;
  return r;
}

void OrvHillshadeRenderer::setBand( int band )
{
  if ( mInput && ( band < 1 || band > mInput->bandCount() ) )
    return;
  mBand = band;
}

OrvRasterBlock *OrvHillshadeRenderer::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return OrvHillshadeRenderer::block2( bandNo, extent, width, height, nullptr );
}

OrvRasterBlock *OrvHillshadeRenderer::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo );
  OrvRasterBlock *out = outputBlock( width, height );
  if ( !out->isValid() || !mInput )
    return out;

  // One more cell on every side, so that border cells have their neighbours.
  const double cellX = extent.width() / width;
  const double cellY = extent.height() / height;
  const OrvRectangle grown( extent.xMinimum() - cellX, extent.yMinimum() - cellY, extent.xMaximum() + cellX, extent.yMaximum() + cellY );
  const int w = width + 2;
  const int h = height + 2;
  std::unique_ptr<OrvRasterBlock> in( mInput->block2( mBand, grown, w, h, feedback ) );
  if ( !in || in->isEmpty() || in->width() != w || in->height() != h || cellX <= 0 || cellY <= 0 )
  {
    out->setValid( false );
    return out;
  }
  std::unique_ptr<OrvRasterBlock> alpha = alphaBlock( extent, width, height, feedback );

  std::vector<double> z( static_cast<size_t>( w ) * h );
  for ( quint64 i = 0; i < z.size(); ++i )
    z[i] = in->isNoData( i ) ? std::nan( "" ) : in->value( i );

  const double deg = M_PI / 180.0;
  const double zenith = ( 90.0 - mLightAngle ) * deg;
  const double cosZenith = std::cos( zenith );
  const double sinZenith = std::sin( zenith );
  // Light directions as the downhill gradient they light best, in map axes (x east, y north).
  const double azimuths[4] = { 225.0, 270.0, 315.0, 360.0 };
  double lightX[4], lightY[4];
  const int lights = mMultiDirectional ? 4 : 1;
  for ( int k = 0; k < lights; ++k )
  {
    const double az = ( mMultiDirectional ? azimuths[k] : mLightAzimuth ) * deg;
    lightX[k] = std::sin( az );
    lightY[k] = std::cos( az );
  }
  const double xScale = mZFactor / ( 8.0 * cellX );
  const double yScale = mZFactor / ( 8.0 * cellY );

  QRgb *pixels = reinterpret_cast<QRgb *>( out->bits() );
  for ( int row = 0; row < height; ++row )
  {
    const double *up = z.data() + static_cast<size_t>( row ) * w;
    const double *mid = up + w;
    const double *down = mid + w;
    for ( int col = 0; col < width; ++col )
    {
      const quint64 index = static_cast<quint64>( row ) * width + col;
      const double e = mid[col + 1];
      if ( std::isnan( e ) )
      {
        pixels[index] = NODATA_COLOR;
        continue;
      }
      auto at = [e]( double v ) { return std::isnan( v ) ? e : v; };
      const double a = at( up[col] ), b = at( up[col + 1] ), c = at( up[col + 2] );
      const double d = at( mid[col] ), f = at( mid[col + 2] );
      const double g = at( down[col] ), hh = at( down[col + 1] ), i = at( down[col + 2] );
      // Rates of rise to the east and to the north (rows run southwards).
      const double dzdx = ( ( c + 2 * f + i ) - ( a + 2 * d + g ) ) * xScale;
      const double dzdy = ( ( a + 2 * b + c ) - ( g + 2 * hh + i ) ) * yScale;
      const double slopeSq = dzdx * dzdx + dzdy * dzdy;
      const double cosSlope = 1.0 / std::sqrt( 1.0 + slopeSq );
      // cos(incidence) = cos(zenith) cos(slope) + sin(zenith) sin(slope) cos(direction of light - aspect),
      // where sin(slope) cos(...) = -(gradient . light) cos(slope).
      double shade;
      if ( !mMultiDirectional )
      {
        shade = cosSlope * ( cosZenith - sinZenith * ( dzdx * lightX[0] + dzdy * lightY[0] ) );
      }
      else if ( slopeSq == 0 )
      {
        shade = cosZenith;
      }
      else
      {
        double sum = 0, weights = 0;
        for ( int k = 0; k < 4; ++k )
        {
          const double along = dzdx * lightX[k] + dzdy * lightY[k];
          const double weight = along * along / slopeSq;
          sum += weight * cosSlope * ( cosZenith - sinZenith * along );
          weights += weight;
        }
        shade = sum / weights;
      }
      const int gray = static_cast<int>( std::lround( 255.0 * qBound( 0.0, shade, 1.0 ) ) );
      const int alphaValue = alphaFor( e, index, alpha.get() );
      pixels[index] = qPremultiply( qRgba( gray, gray, gray, alphaValue ) );
    }
  }
  return out;
}

void OrvHillshadeRenderer::writeXML( QDomDocument &doc, QDomElement &parentElem )
{
  if ( parentElem.isNull() )
    return;
  QDomElement rendererElem = rendererElement( doc, parentElem );
  rendererElem.setAttribute( QStringLiteral( "band" ), mBand );
  rendererElem.setAttribute( QStringLiteral( "azimuth" ), QString::number( mLightAzimuth, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "angle" ), QString::number( mLightAngle, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "zfactor" ), QString::number( mZFactor, 'g', 17 ) );
  rendererElem.setAttribute( QStringLiteral( "multidirection" ), mMultiDirectional ? 1 : 0 );
}

QList<int> OrvHillshadeRenderer::usesBands() const
{
  QList<int> bands;
  if ( mBand != -1 )
    bands << mBand;
  return bands;
}
