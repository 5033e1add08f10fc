#include "raster/orvrasterinterface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <QCoreApplication>
#include <QStringList>

#include "runtime/orvobjectwatch.h"

OrvRasterInterface::OrvRasterInterface( OrvRasterInterface *input )
  : mInput( input )
{
}

OrvRasterInterface::~OrvRasterInterface()
{
  OrvObjectWatch::destroyed( this );
}

QString OrvRasterInterface::capabilitiesString() const
{
  const int caps = capabilities();
  QStringList names;
  const QList<QPair<int, const char *>> table = {
    { Size, "Size" }, { Create, "Create" }, { Remove, "Remove" }, { BuildPyramids, "BuildPyramids" },
    { Identify, "Identify" }, { IdentifyValue, "IdentifyValue" }, { IdentifyText, "IdentifyText" },
    { IdentifyHtml, "IdentifyHtml" }, { IdentifyFeature, "IdentifyFeature" } };
  for ( const auto &entry : table )
  {
    if ( caps & entry.first )
      names << QString::fromLatin1( entry.second );
  }
  return names.join( ' ' );
}

Orvo::DataType OrvRasterInterface::srcDataType( int bandNo ) const
{
  return mInput ? mInput->srcDataType( bandNo ) : Orvo::UnknownDataType;
}

OrvRectangle OrvRasterInterface::extent()
{
  return mInput ? mInput->extent() : OrvRectangle();
}

int OrvRasterInterface::dataTypeSize( int bandNo )
{
  return OrvRasterBlock::typeSize( dataType( bandNo ) );
}

int OrvRasterInterface::xBlockSize() const
{
  return mInput ? mInput->xBlockSize() : 0;
}

int OrvRasterInterface::yBlockSize() const
{
  return mInput ? mInput->yBlockSize() : 0;
}

int OrvRasterInterface::xSize() const
{
  return mInput ? mInput->xSize() : 0;
}

int OrvRasterInterface::ySize() const
{
  return mInput ? mInput->ySize() : 0;
}

QString OrvRasterInterface::generateBandName( int bandNumber ) const
{
  const int count = bandCount();
  // The number of digits of the band count; one for an interface without bands.
  const int width = count >= 1 ? static_cast<int>( std::log10( static_cast<double>( count ) ) ) + 1 : 1;
  return QCoreApplication::translate( "OrvRasterInterface", "Band" ) + QStringLiteral( " %1" ).arg( bandNumber, width, 10, QChar( '0' ) );
}

OrvRasterBlock *OrvRasterInterface::block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback )
{
  return block( bandNo, extent, width, height );
}

bool OrvRasterInterface::readFloats( int bandNo, const OrvRectangle &extent, int width, int height, float *out, size_t lineStride,
                                     OrvRasterBlockFeedback *feedback )
{
  std::unique_ptr<OrvRasterBlock> in( block2( bandNo, extent, width, height, feedback ) );
  if ( !in || in->isEmpty() || in->width() != width || in->height() != height || !out )
    return false;
  for ( int row = 0; row < height; ++row )
  {
    float *line = out + static_cast<size_t>( row ) * lineStride;
    if ( !in->valuesAsFloats( static_cast<quint64>( row ) * width, static_cast<quint64>( width ), line ) )
      std::fill_n( line, width, std::numeric_limits<float>::quiet_NaN() );
  }
  return true;
}

bool OrvRasterInterface::setInput( OrvRasterInterface *input )
{
  mInput = input;
  return true;
}

const OrvRasterInterface *OrvRasterInterface::srcInput() const
{
  return mInput ? mInput->srcInput() : this;
}

OrvRasterInterface *OrvRasterInterface::srcInput()
{
  return mInput ? mInput->srcInput() : this;
}

namespace
{
  //! The request's size in cells: the raster's own resolution when known, thinned to \a sampleSize cells.
  void requestSize( OrvRasterInterface *iface, const OrvRectangle &extent, int sampleSize, int &width, int &height )
  {
    const OrvRectangle full = iface->extent();
    const int xs = iface->xSize();
    const int ys = iface->ySize();
    // Sizes are known to interfaces with the Size capability and to those
    // that take them from their input.
    if ( xs > 0 && ys > 0 && full.width() > 0 && full.height() > 0 )
    {
      const double xRes = full.width() / xs;
      const double yRes = full.height() / ys;
      width = std::max( 1, static_cast<int>( std::lround( extent.width() / xRes ) ) );
      height = std::max( 1, static_cast<int>( std::lround( extent.height() / yRes ) ) );
    }
    else
    {
      // Without a cell size: a square grid of a million cells at most.
      width = 1000;
      height = 1000;
      if ( extent.width() > 0 && extent.height() > 0 )
      {
        const double ratio = extent.width() / extent.height();
        width = std::max( 1, static_cast<int>( std::lround( 1000 * std::sqrt( ratio ) ) ) );
        height = std::max( 1, static_cast<int>( std::lround( 1000 / std::sqrt( ratio ) ) ) );
      }
    }
    if ( sampleSize > 0 && static_cast<double>( width ) * height > sampleSize )
    {
      const double factor = std::sqrt( static_cast<double>( width ) * height / sampleSize );
      width = std::max( 1, static_cast<int>( width / factor ) );
      height = std::max( 1, static_cast<int>( height / factor ) );
    }
  }

  bool isIntegerType( Orvo::DataType type )
  {
    return type >= Orvo::Byte && type <= Orvo::Int32;
  }
}

void OrvRasterInterface::initStatistics( OrvRasterBandStats &statistics, int bandNo, int stats, const OrvRectangle &boundingBox, int binCount )
{
  const OrvRectangle full = extent();
  OrvRectangle area = boundingBox.isEmpty() ? full : full.intersect( &boundingBox );
  int width = 0;
  int height = 0;
  requestSize( this, area, binCount, width, height );
  statistics.bandNumber = bandNo;
  statistics.statsGathered = stats;
  statistics.extent = area;
  statistics.width = width;
  statistics.height = height;
}

void OrvRasterInterface::initHistogram( OrvRasterHistogram &histogram, int bandNo, int binCount, double minimum, double maximum,
                                        const OrvRectangle &boundingBox, int sampleSize, bool includeOutOfRange )
{
  histogram.bandNumber = bandNo;
  histogram.includeOutOfRange = includeOutOfRange;
  histogram.valid = false;
  histogram.nonNullCount = 0;
  histogram.histogramVector.clear();
  const Orvo::DataType type = dataType( bandNo );
  if ( std::isnan( minimum ) || std::isnan( maximum ) )
  {
    if ( type == Orvo::Byte )
    {
      minimum = std::isnan( minimum ) ? 0 : minimum;
      maximum = std::isnan( maximum ) ? 255 : maximum;
    }
    else
    {
      const OrvRasterBandStats stats = bandStatistics( bandNo, OrvRasterBandStats::Min | OrvRasterBandStats::Max, boundingBox, sampleSize );
      minimum = std::isnan( minimum ) ? stats.minimumValue : minimum;
      maximum = std::isnan( maximum ) ? stats.maximumValue : maximum;
    }
  }
  histogram.minimum = minimum;
  histogram.maximum = maximum;
  if ( binCount <= 0 )
  {
    if ( type == Orvo::Byte )
      binCount = 256;
    else if ( isIntegerType( type ) && maximum >= minimum && maximum - minimum < 1000 )
      binCount = static_cast<int>( maximum - minimum ) + 1;
    else
      binCount = 1000;
  }
  histogram.binCount = binCount;
  const OrvRectangle full = extent();
  const OrvRectangle area = boundingBox.isEmpty() ? full : full.intersect( &boundingBox );
  int width = 0;
  int height = 0;
  requestSize( this, area, sampleSize, width, height );
  histogram.extent = area;
  histogram.width = width;
  histogram.height = height;
}

template<typename F>
bool OrvRasterInterface::forEachValue( int bandNo, const OrvRectangle &extent, int width, int height, F visit )
{
  if ( width <= 0 || height <= 0 || extent.isEmpty() )
    return false;
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  const int tileWidth = std::min( width, 2048 );
  const int tileHeight = std::min( height, std::max( 1, ( 1 << 20 ) / tileWidth ) );
  for ( int row = 0; row < height; row += tileHeight )
  {
    const int th = std::min( tileHeight, height - row );
    for ( int col = 0; col < width; col += tileWidth )
    {
      const int tw = std::min( tileWidth, width - col );
      const OrvRectangle part( extent.xMinimum() + col * xRes, extent.yMaximum() - ( row + th ) * yRes,
                               extent.xMinimum() + ( col + tw ) * xRes, extent.yMaximum() - row * yRes );
      std::unique_ptr<OrvRasterBlock> blk( block( bandNo, part, tw, th ) );
      if ( !blk || blk->isEmpty() )
        return false;
      const quint64 n = blk->cellCount();
      for ( quint64 i = 0; i < n; ++i )
      {
        if ( blk->isNoData( i ) )
          continue;
        const double v = blk->value( i );
        if ( std::isnan( v ) )
          continue;
        visit( v );
      }
    }
  }
  return true;
}

bool OrvRasterInterface::hasStatistics( int bandNo, int stats, const OrvRectangle &extent, int sampleSize )
{
  OrvRasterBandStats request;
  initStatistics( request, bandNo, stats, extent, sampleSize );
  for ( const OrvRasterBandStats &s : qAsConst( mStatistics ) )
  {
    if ( s.contains( request ) )
      return true;
  }
  return false;
}

OrvRasterBandStats OrvRasterInterface::bandStatistics( int bandNo, int stats, const OrvRectangle &extent, int sampleSize )
{
  OrvRasterBandStats result;
  initStatistics( result, bandNo, stats, extent, sampleSize );
  for ( const OrvRasterBandStats &s : qAsConst( mStatistics ) )
  {
    if ( s.contains( result ) )
      return s;
  }
  if ( bandNo < 1 || bandNo > bandCount() )
    return result;

  // Welford's running mean and sum of squared deviations keep the standard
  // deviation accurate for values far from zero.
  quint64 count = 0;
  double mean = 0;
  double m2 = 0;
  double sum = 0;
  double sumOfSquares = 0;
  double minimum = std::numeric_limits<double>::max();
  double maximum = std::numeric_limits<double>::lowest();
  forEachValue( bandNo, result.extent, result.width, result.height, [&]( double v ) {
    ++count;
    const double delta = v - mean;
    mean += delta / count;
    m2 += delta * ( v - mean );
    sum += v;
    sumOfSquares += v * v;
    minimum = std::min( minimum, v );
    maximum = std::max( maximum, v );
  } );

  result.elementCount = count;
  result.statsGathered = OrvRasterBandStats::All;
  if ( count > 0 )
  {
    result.minimumValue = minimum;
    result.maximumValue = maximum;
    result.range = maximum - minimum;
    result.sum = sum;
    result.sumOfSquares = sumOfSquares;
    result.mean = mean;
    result.stdDev = std::sqrt( m2 / count );
  }
  mStatistics.append( result );
  return result;
}

bool OrvRasterInterface::hasHistogram( int bandNo, int binCount, double minimum, double maximum, const OrvRectangle &extent, int sampleSize, bool includeOutOfRange )
{
  OrvRasterHistogram request;
  initHistogram( request, bandNo, binCount, minimum, maximum, extent, sampleSize, includeOutOfRange );
  for ( const OrvRasterHistogram &h : qAsConst( mHistograms ) )
  {
    if ( h == request )
      return true;
  }
  return false;
}

OrvRasterHistogram OrvRasterInterface::histogram( int bandNo, int binCount, double minimum, double maximum, const OrvRectangle &extent, int sampleSize, bool includeOutOfRange )
{
  OrvRasterHistogram result;
  initHistogram( result, bandNo, binCount, minimum, maximum, extent, sampleSize, includeOutOfRange );
  for ( const OrvRasterHistogram &h : qAsConst( mHistograms ) )
  {
    if ( h == result )
      return h;
  }
  if ( bandNo < 1 || bandNo > bandCount() || result.binCount <= 0 )
    return result;

  const int bins = result.binCount;
  result.histogramVector.fill( 0, bins );
  const double lo = result.minimum;
  const double hi = result.maximum;
  const double span = hi - lo;
  int nonNull = 0;
  forEachValue( bandNo, result.extent, result.width, result.height, [&]( double v ) {
    int index;
    if ( span <= 0 )
      index = v == lo ? 0 : ( v < lo ? -1 : bins );
    else
      index = static_cast<int>( std::floor( ( v - lo ) / span * bins ) );
    if ( v == hi )
      index = bins - 1;
    if ( index < 0 || index >= bins )
    {
      if ( !result.includeOutOfRange )
        return;
      index = index < 0 ? 0 : bins - 1;
    }
    // With one bin per value (integer data) the last value falls past the
    // end before clamping; v == hi above covers it.
    result.histogramVector[index] += 1;
    ++nonNull;
  } );
  result.nonNullCount = nonNull;
  result.valid = true;
  mHistograms.append( result );
  return result;
}

void OrvRasterInterface::cumulativeCut( int bandNo, double lowerCount, double upperCount, double &lowerValue, double &upperValue, const OrvRectangle &extent, int sampleSize )
{
  const Orvo::DataType type = dataType( bandNo );
  const OrvRasterBandStats stats = bandStatistics( bandNo, OrvRasterBandStats::Min | OrvRasterBandStats::Max, extent, sampleSize );
  lowerValue = stats.minimumValue;
  upperValue = stats.maximumValue;
  if ( stats.elementCount == 0 )
  {
    lowerValue = upperValue = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double min = stats.minimumValue;
  const double max = stats.maximumValue;
  const bool perValue = isIntegerType( type ) && max - min < 100000;
  const int bins = perValue ? static_cast<int>( max - min ) + 1 : 1000;
  const OrvRasterHistogram h = histogram( bandNo, bins, min, max, extent, sampleSize, false );
  if ( !h.valid || h.nonNullCount == 0 )
    return;
  const double binWidth = perValue ? 1.0 : ( max - min ) / bins;
  const double lowerTarget = lowerCount * h.nonNullCount;
  const double upperTarget = upperCount * h.nonNullCount;
  // Integer data has one bin per value; floating point bins are
  // interpolated linearly within the bin where the count is reached.
  double cumulative = 0;
  bool lowerFound = false;
  for ( int i = 0; i < bins; ++i )
  {
    const double count = h.histogramVector.at( i );
    const double before = cumulative;
    cumulative += count;
    if ( !lowerFound && cumulative >= lowerTarget && count > 0 )
    {
      lowerValue = perValue ? min + i : min + ( i + ( lowerTarget - before ) / count ) * binWidth;
      lowerFound = true;
    }
    if ( cumulative >= upperTarget && count > 0 )
    {
      upperValue = perValue ? min + i : min + ( i + ( upperTarget - before ) / count ) * binWidth;
      break;
    }
  }
  if ( lowerValue > upperValue )
    std::swap( lowerValue, upperValue );
}
