#include "raster/orvhillshaderenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <QDomDocument>
#include <QDomElement>

#include "runtime/orvcpucount.h"
#include "raster/orvrasterblock.h"

namespace
{
  /**
   * Starts fn(firstRow, lastRow) over row ranges that together cover rows
   * 0 to rows - 1 on threads of their own and returns them, for the caller
   * to join while it does other work; a small range runs at once, before
   * the (then empty) list is returned.
   */
  template<typename F>
  std::vector<std::thread> startRowsInParallel( int rows, int cols, F fn )
  {
    std::vector<std::thread> workers;
    const int wanted = std::min( 8, OrvCpuCount::available() );
    const qint64 cells = static_cast<qint64>( rows ) * cols;
    const int threads = cells < 65536 ? 1 : std::min( wanted, rows );
    if ( threads <= 1 )
    {
      fn( 0, rows );
      return workers;
    }
    const int step = ( rows + threads - 1 ) / threads;
    for ( int first = 0; first < rows; first += step )
    {
      const int last = std::min( rows, first + step );
      try
      {
        workers.emplace_back( fn, first, last );
      }
      catch ( const std::system_error & )
      {
        // No thread to be had: this one shades the range (the threads
        // started are still joined by the caller).
        fn( first, last );
      }
    }
    return workers;
  }

  //! Horn's shade of a cell from the heights of its eight neighbours.
  struct Shading
  {
    double xScale = 0;
    double yScale = 0;
    double cosZenith = 0;
    double sinZenith = 0;
    double lightX[4] = { 0, 0, 0, 0 };
    double lightY[4] = { 0, 0, 0, 0 };
    bool multi = false;

    //! The gray (0 to 255) of the cell whose neighbours, row by row from north-west, have heights a, b, c, d, f, g, h and i.
    Q_ALWAYS_INLINE int operator()( double a, double b, double c, double d, double f, double g, double h, double i ) const
    {
      // Rates of rise to the east and to the north (rows run southwards).
      const double dzdx = ( ( c + 2 * f + i ) - ( a + 2 * d + g ) ) * xScale;
      const double dzdy = ( ( a + 2 * b + c ) - ( g + 2 * h + i ) ) * yScale;
      const double slopeSq = dzdx * dzdx + dzdy * dzdy;
      const double cosSlope = 1.0 / std::sqrt( 1.0 + slopeSq );
      // cos(incidence) = cos(zenith) cos(slope) + sin(zenith) sin(slope) cos(direction of light - aspect),
      // where sin(slope) cos(...) = -(gradient . light) cos(slope).
      double shade;
      if ( !multi )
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
      // Rounded half away from zero, as std::lround (the value is not negative).
      return static_cast<int>( 255.0 * qBound( 0.0, shade, 1.0 ) + 0.5 );
    }
  };
}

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

  const double cellX = extent.width() / width;
  const double cellY = extent.height() / height;
  if ( cellX <= 0 || cellY <= 0 )
  {
    out->setValid( false );
    return out;
  }
  std::unique_ptr<OrvRasterBlock> alpha = alphaBlock( extent, width, height, feedback );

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
  Shading shading;
  shading.xScale = mZFactor / ( 8.0 * cellX );
  shading.yScale = mZFactor / ( 8.0 * cellY );
  shading.cosZenith = cosZenith;
  shading.sinZenith = sinZenith;
  shading.multi = mMultiDirectional;
  std::copy( lightX, lightX + 4, shading.lightX );
  std::copy( lightY, lightY + 4, shading.lightY );

  // Without an alpha band or transparency rules every cell has the same
  // alpha: its 256 premultiplied grays are worked out once.
  const bool sameAlpha = !alpha && !mRasterTransparency;
  QRgb grays[256];
  if ( sameAlpha )
  {
    const int a = alphaFor( 0.0, 0, nullptr );
    for ( int g = 0; g < 256; ++g )
      grays[g] = qPremultiply( qRgba( g, g, g, a ) );
  }
  const OrvRasterBlock *alphaBand = alpha.get();

  QRgb *pixels = reinterpret_cast<QRgb *>( out->bits() );
  const OrvRectangle inputExtent = mInput->extent();
  const bool known = !inputExtent.isEmpty();
  const double tolX = cellX * 1e-6, tolY = cellY * 1e-6;
  // Left and right: one more cell on each side, so that border cells have
  // their neighbours; only where the input has cells, so that reads stay
  // within its extent (neighbours beyond it are missing anyway).
  const int left = !known || extent.xMinimum() - cellX >= inputExtent.xMinimum() - tolX ? 1 : 0;
  const int right = !known || extent.xMaximum() + cellX <= inputExtent.xMaximum() + tolX ? 1 : 0;
  const int readWidth = width + left + right;
  const int w = width + 2;
  const int colOffset = 1 - left;

  // Stripes of rows, each read with a row more above and below: little
  // memory at a time, and while the threads shade a stripe the calling
  // thread (which alone asks the input for blocks) reads the next one.
  const int stripeRows = 256;
  // Reads the stripe from firstRow on into zBuf: heights as floats (enough
  // for the differences of neighbours), NaN where there are none, framed
  // by a cell all round.
  auto readStripe = [&]( int firstRow, std::vector<float> &zBuf, std::vector<char> &gapsBuf ) -> bool {
    const int rows = std::min( stripeRows, height - firstRow );
    const double yMax = extent.yMaximum() - firstRow * cellY;
    const double yMin = extent.yMaximum() - ( firstRow + rows ) * cellY;
    const int top = !known || yMax + cellY <= inputExtent.yMaximum() + tolY ? 1 : 0;
    const int bottom = !known || yMin - cellY >= inputExtent.yMinimum() - tolY ? 1 : 0;
    const OrvRectangle grown( extent.xMinimum() - left * cellX, yMin - bottom * cellY,
                              extent.xMaximum() + right * cellX, yMax + top * cellY );
    const int readHeight = rows + top + bottom;
    std::unique_ptr<OrvRasterBlock> in( mInput->block2( mBand, grown, readWidth, readHeight, feedback ) );
    if ( !in || in->isEmpty() || in->width() != readWidth || in->height() != readHeight )
      return false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    zBuf.resize( static_cast<size_t>( w ) * ( rows + 2 ) );
    gapsBuf.assign( rows + 2, 1 );
    const int rowOffset = 1 - top;
    // The frame: rows above and below that were not read, and the columns
    // left and right of what was read.
    if ( rowOffset )
      std::fill_n( zBuf.data(), w, nan );
    if ( rowOffset + readHeight < rows + 2 )
      std::fill_n( zBuf.data() + static_cast<size_t>( rows + 1 ) * w, w, nan );
    for ( int row = 0; row < readHeight; ++row )
    {
      float *zRow = zBuf.data() + static_cast<size_t>( row + rowOffset ) * w;
      if ( colOffset )
        zRow[0] = nan;
      if ( colOffset + readWidth < w )
        zRow[w - 1] = nan;
      // Cells without a single value (complex ones) have no height.
      if ( !in->valuesAsFloats( static_cast<quint64>( row ) * readWidth, static_cast<quint64>( readWidth ), zRow + colOffset ) )
        std::fill_n( zRow + colOffset, readWidth, nan );
    }
    // Which rows have a gap between their first and last cell of the request.
    for ( int zRow = 0; zRow < rows + 2; ++zRow )
    {
      const float *inside = zBuf.data() + static_cast<size_t>( zRow ) * w + 1;
      gapsBuf[zRow] = std::any_of( inside, inside + width, []( float v ) { return std::isnan( v ); } ) ? 1 : 0;
    }
    return true;
  };

  std::vector<float> z, zNext;
  std::vector<char> gaps, gapsNext;
  if ( !readStripe( 0, z, gaps ) )
  {
    out->setValid( false );
    return out;
  }
  for ( int firstRow = 0; firstRow < height; firstRow += stripeRows )
  {
    const int rows = std::min( stripeRows, height - firstRow );
    std::vector<std::thread> workers = startRowsInParallel( rows, width, [&, firstRow]( int first, int last ) {
      for ( int stripeRow = first; stripeRow < last; ++stripeRow )
      {
        const int row = firstRow + stripeRow;
        const float *up = z.data() + static_cast<size_t>( stripeRow ) * w;
        const float *mid = up + w;
        const float *down = mid + w;
        QRgb *line = pixels + static_cast<size_t>( row ) * width;
        // Cells whose neighbours all have heights (the inside of rows
        // without gaps) need no checks; the others take their own height
        // for a missing neighbour.
        const bool whole = sameAlpha && !gaps[stripeRow] && !gaps[stripeRow + 1] && !gaps[stripeRow + 2];
        const int fastFrom = whole ? 1 : width;
        const int fastTo = whole ? width - 1 : width;
        for ( int col = fastFrom; col < fastTo; ++col )
          line[col] = grays[shading( up[col], up[col + 1], up[col + 2], mid[col], mid[col + 2], down[col], down[col + 1], down[col + 2] )];
        for ( int col = 0; col < width; ++col )
        {
          if ( col == fastFrom && fastTo > fastFrom )
            col = fastTo;
          if ( col >= width )
            break;
          const double e = mid[col + 1];
          if ( std::isnan( e ) )
          {
            line[col] = NODATA_COLOR;
            continue;
          }
          auto at = [e]( double v ) { return std::isnan( v ) ? e : v; };
          const int gray = shading( at( up[col] ), at( up[col + 1] ), at( up[col + 2] ), at( mid[col] ), at( mid[col + 2] ),
                                    at( down[col] ), at( down[col + 1] ), at( down[col + 2] ) );
          if ( sameAlpha )
            line[col] = grays[gray];
          else
            line[col] = qPremultiply( qRgba( gray, gray, gray, alphaFor( e, static_cast<quint64>( row ) * width + col, alphaBand ) ) );
        }
      }
    } );
    // The threads are joined however the read ends.
    struct Joiner
    {
      std::vector<std::thread> &threads;
      ~Joiner()
      {
        for ( std::thread &t : threads )
        {
          if ( t.joinable() )
            t.join();
        }
      }
    };
    const int next = firstRow + stripeRows;
    const bool more = next < height && !( feedback && feedback->isCancelled() );
    bool read = false;
    {
      Joiner joiner { workers };
      read = more && readStripe( next, zNext, gapsNext );
    }
    if ( more && !read )
    {
      out->setValid( false );
      return out;
    }
    if ( !more )
      break;
    std::swap( z, zNext );
    std::swap( gaps, gapsNext );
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
