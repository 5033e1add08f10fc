#include "raster/orvhillshaderenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <QDomDocument>
#include <QDomElement>

#include "runtime/orvcpucount.h"
#include "runtime/orvworkhandover.h"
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
    const OrvWorkHandOver handed;
    for ( int first = 0; first < rows; first += step )
    {
      const int last = std::min( rows, first + step );
      try
      {
        workers.emplace_back( [fn, handed, first, last] {
          const OrvWorkHandOver::Scope scope( handed );
          fn( first, last );
        } );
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

  //! What Horn's shade of a cell needs besides heights: scales to rates of rise and the light.
  struct Shading
  {
    float xScale = 0;
    float yScale = 0;
    float cosZenith = 0;
    float sinZenith = 0;
    float lightX[4] = { 0, 0, 0, 0 };
    float lightY[4] = { 0, 0, 0, 0 };
  };

  /**
   * Horn's shade (cosine of the light's incidence, not yet clamped to 0..1)
   * of the cell at up[1] - mid[1] - down[1] in three consecutive rows of
   * heights, from one light or four (\a Multi); NaN when the cell or a
   * neighbour has no height. Arithmetic only, so that a loop over a row's
   * cells becomes vector code.
   */
  template<bool Multi>
  Q_ALWAYS_INLINE float shadeOf( const Shading &s, const float *up, const float *mid, const float *down )
  {
    const float a = up[0], b = up[1], c = up[2];
    const float d = mid[0], e = mid[1], f = mid[2];
    const float g = down[0], h = down[1], i = down[2];
    // Rates of rise to the east and to the north (rows run southwards); the
    // cell's own height adds nothing but its NaN when it has none.
    const float dzdx = ( ( c + 2 * f + i ) - ( a + 2 * d + g ) ) * s.xScale + ( e - e );
    const float dzdy = ( ( a + 2 * b + c ) - ( g + 2 * h + i ) ) * s.yScale;
    // Square roots of at least one (or NaN): no error to report, hence the builtin.
    const float cosSlope = 1.0f / __builtin_sqrtf( 1.0f + dzdx * dzdx + dzdy * dzdy );
    // cos(incidence) = cos(zenith) cos(slope) + sin(zenith) sin(slope) cos(direction of light - aspect),
    // where sin(slope) cos(...) = -(gradient . light) cos(slope).
    if ( !Multi )
      return cosSlope * ( s.cosZenith - s.sinZenith * ( dzdx * s.lightX[0] + dzdy * s.lightY[0] ) );
    // Four lights, each weighted by the square of the gradient along it.
    float sum = 0, weights = 0;
    for ( int k = 0; k < 4; ++k )
    {
      const float along = dzdx * s.lightX[k] + dzdy * s.lightY[k];
      sum += along * along * ( s.cosZenith - s.sinZenith * along );
      weights += along * along;
    }
    return weights == 0 ? s.cosZenith : cosSlope * sum / weights;
  }

  //! The shades of a row's \a count cells, three rows of heights framed by a cell each side.
  template<bool Multi>
  void shadeRow( const Shading &s, const float *__restrict up, const float *__restrict mid, const float *__restrict down,
                 int count, float *__restrict out )
  {
    // Runs of 8 cells, a whole number of vector registers: compiled as
    // vector code without a scalar epilogue, then the cells left over.
    int col = 0;
    for ( ; col + 8 <= count; col += 8 )
    {
      for ( int k = 0; k < 8; ++k )
        out[col + k] = shadeOf<Multi>( s, up + col + k, mid + col + k, down + col + k );
    }
    for ( ; col < count; ++col )
      out[col] = shadeOf<Multi>( s, up + col, mid + col, down + col );
  }

  //! The gray (0 to 255) of a shade that is not NaN, rounded half up.
  Q_ALWAYS_INLINE int grayOf( float shade )
  {
    return static_cast<int>( 255.0f * std::min( 1.0f, std::max( 0.0f, shade ) ) + 0.5f );
  }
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
  double lightX[4] = { 0, 0, 0, 0 }, lightY[4] = { 0, 0, 0, 0 };
  const int lights = mMultiDirectional ? 4 : 1;
  for ( int k = 0; k < lights; ++k )
  {
    const double az = ( mMultiDirectional ? azimuths[k] : mLightAzimuth ) * deg;
    lightX[k] = std::sin( az );
    lightY[k] = std::cos( az );
  }
  Shading shading;
  shading.xScale = static_cast<float>( mZFactor / ( 8.0 * cellX ) );
  shading.yScale = static_cast<float>( mZFactor / ( 8.0 * cellY ) );
  shading.cosZenith = static_cast<float>( cosZenith );
  shading.sinZenith = static_cast<float>( sinZenith );
  for ( int k = 0; k < 4; ++k )
  {
    shading.lightX[k] = static_cast<float>( lightX[k] );
    shading.lightY[k] = static_cast<float>( lightY[k] );
  }
  const bool multi = mMultiDirectional;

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
  const size_t w = static_cast<size_t>( width ) + 2;
  const int colOffset = 1 - left;
  const float nan = std::numeric_limits<float>::quiet_NaN();

  // Stripes of rows, each read with a row more above and below: little
  // memory at a time, and while the threads shade a stripe the calling
  // thread (which alone asks the input for blocks) reads the next one.
  const int stripeRows = 256;
  const size_t stripeCells = w * ( stripeRows + 2 );
  // Heights of a stripe as floats (enough for the differences of
  // neighbours), NaN where there are none, framed by a cell all round. The
  // input writes them in place; only the frame is written here.
  std::unique_ptr<float[]> z( new ( std::nothrow ) float[stripeCells] );
  std::unique_ptr<float[]> zNext( height > stripeRows ? new ( std::nothrow ) float[stripeCells] : nullptr );
  if ( !z || ( height > stripeRows && !zNext ) )
  {
    out->setValid( false );
    return out;
  }
  auto readStripe = [&]( int firstRow, float *zBuf ) -> bool {
    const int rows = std::min( stripeRows, height - firstRow );
    const double yMax = extent.yMaximum() - firstRow * cellY;
    const double yMin = extent.yMaximum() - ( firstRow + rows ) * cellY;
    const int top = !known || yMax + cellY <= inputExtent.yMaximum() + tolY ? 1 : 0;
    const int bottom = !known || yMin - cellY >= inputExtent.yMinimum() - tolY ? 1 : 0;
    const OrvRectangle grown( extent.xMinimum() - left * cellX, yMin - bottom * cellY,
                              extent.xMaximum() + right * cellX, yMax + top * cellY );
    const int readHeight = rows + top + bottom;
    const int rowOffset = 1 - top;
    // The frame: rows above and below that are not read, and the columns
    // left and right of what is.
    if ( rowOffset )
      std::fill_n( zBuf, w, nan );
    if ( rowOffset + readHeight < rows + 2 )
      std::fill_n( zBuf + static_cast<size_t>( rows + 1 ) * w, w, nan );
    for ( int row = rowOffset; row < rowOffset + readHeight; ++row )
    {
      float *zRow = zBuf + static_cast<size_t>( row ) * w;
      if ( colOffset )
        zRow[0] = nan;
      if ( colOffset + readWidth < static_cast<int>( w ) )
        zRow[w - 1] = nan;
    }
    return mInput->readFloats( mBand, grown, readWidth, readHeight, zBuf + static_cast<size_t>( rowOffset ) * w + colOffset, w, feedback );
  };

  if ( !readStripe( 0, z.get() ) )
  {
    out->setValid( false );
    return out;
  }
  for ( int firstRow = 0; firstRow < height; firstRow += stripeRows )
  {
    const int rows = std::min( stripeRows, height - firstRow );
    const float *zStripe = z.get();
    std::vector<std::thread> workers = startRowsInParallel( rows, width, [&, firstRow, zStripe]( int first, int last ) {
      std::vector<float> shades( static_cast<size_t>( width ) );
      for ( int stripeRow = first; stripeRow < last; ++stripeRow )
      {
        const int row = firstRow + stripeRow;
        const float *up = zStripe + static_cast<size_t>( stripeRow ) * w;
        const float *mid = up + w;
        const float *down = mid + w;
        if ( multi )
          shadeRow<true>( shading, up, mid, down, width, shades.data() );
        else
          shadeRow<false>( shading, up, mid, down, width, shades.data() );
        QRgb *line = pixels + static_cast<size_t>( row ) * width;
        for ( int col = 0; col < width; ++col )
        {
          float shade = shades[col];
          const float e = mid[col + 1];
          if ( std::isnan( shade ) )
          {
            // The cell or a neighbour has no height: none for the cell, or
            // its own height for each missing neighbour.
            if ( std::isnan( e ) )
            {
              line[col] = NODATA_COLOR;
              continue;
            }
            float cells[9];
            for ( int k = 0; k < 3; ++k )
            {
              cells[k] = std::isnan( up[col + k] ) ? e : up[col + k];
              cells[3 + k] = std::isnan( mid[col + k] ) ? e : mid[col + k];
              cells[6 + k] = std::isnan( down[col + k] ) ? e : down[col + k];
            }
            shade = multi ? shadeOf<true>( shading, cells, cells + 3, cells + 6 ) : shadeOf<false>( shading, cells, cells + 3, cells + 6 );
            if ( std::isnan( shade ) )
            {
              line[col] = NODATA_COLOR;
              continue;
            }
          }
          const int gray = grayOf( shade );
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
      read = more && readStripe( next, zNext.get() );
    }
    if ( more && !read )
    {
      out->setValid( false );
      return out;
    }
    if ( !more )
      break;
    std::swap( z, zNext );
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
