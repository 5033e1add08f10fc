/*
 * Turns a provider's raw reads into blocks of any extent and size. block() and identify() go
 * through block2(), which reads the cells inside the raster with readBlock(), or from native
 * blocks with readByBlocks(), and then applies user no-data ranges and scaling. readFloats() is a
 * shortcut for requests that need neither of these two steps. Per-band settings sit in lists that
 * may be shorter than the band count; a missing entry reads as a default.
 */
#include "raster/orvrasterdataprovider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "providers/orvproviderregistry.h"

OrvRasterDataProvider::OrvRasterDataProvider()
  : OrvDataProvider( QString() )
  , OrvRasterInterface( nullptr )
{
}

OrvRasterDataProvider::OrvRasterDataProvider( const QString &uri )
  : OrvDataProvider( uri )
  , OrvRasterInterface( nullptr )
{
}

OrvRasterDataProvider::~OrvRasterDataProvider() = default;

QString OrvRasterDataProvider::colorName( int colorInterpretation ) const
{
  // The value indexes the table directly, so the names must stay in the order of the enumeration
  // and reach up to YCbCr_CrBand, the highest value let through.
  static const char *const names[] = {
    "Undefined", "Gray", "Palette", "Red", "Green", "Blue", "Alpha", "Hue", "Saturation", "Lightness",
    "Cyan", "Magenta", "Yellow", "Black", "YCbCr_Y", "YCbCr_Cb", "YCbCr_Cr" };
  if ( colorInterpretation < 0 || colorInterpretation > OrvRaster::YCbCr_CrBand )
    return QStringLiteral( "Unknown" );
  return QString::fromLatin1( names[colorInterpretation] );
}

OrvRasterBlock *OrvRasterDataProvider::block( int bandNo, const OrvRectangle &extent, int width, int height )
{
  return block2( bandNo, extent, width, height, nullptr );
}

// The caller owns the returned block, which is never null. Bad arguments and failed allocations
// give an invalid block with an error. A failed read gives no-data cells with an error but no
// setValid( false ) here, so callers have to look at error() as well as isValid(). A request
// wholly outside the raster is no error.
OrvRasterBlock *OrvRasterDataProvider::block2( int bandNo, const OrvRectangle &boundingBox, int width, int height, OrvRasterBlockFeedback *feedback )
{
  auto blk = std::make_unique<OrvRasterBlock>();
  // Releases blk, so the result has to be returned at once; blk is null afterwards.
  auto fail = [&]( const QString &message ) {
    blk->setValid( false );
    blk->setError( OrvError( message, QStringLiteral( "Raster" ) ) );
    return blk.release();
  };
  if ( bandNo < 1 || bandNo > bandCount() )
    return fail( tr( "band %1 out of range: the raster has %2 bands" ).arg( bandNo ).arg( bandCount() ) );
  if ( width <= 0 || height <= 0 )
    return fail( tr( "empty block size %1 x %2" ).arg( width ).arg( height ) );
  if ( boundingBox.isEmpty() || !boundingBox.isFinite() )
    return fail( tr( "empty block extent" ) );
  const Orvo::DataType type = dataType( bandNo );
  if ( OrvRasterBlock::typeSize( type ) == 0 )
    return fail( tr( "unknown data type of band %1" ).arg( bandNo ) );
  // Without the source value on the block, cells equal to it are plain data; this is how switching
  // it off takes effect.
  const bool ok = srcHasNoDataValue( bandNo ) && useSrcNoDataValue( bandNo )
                  ? blk->reset( type, width, height, srcNoDataValue( bandNo ) )
                  : blk->reset( type, width, height );
  if ( !ok || blk->isEmpty() )
    return fail( tr( "cannot allocate a block of %1 x %2 cells" ).arg( width ).arg( height ) );

  const OrvRectangle full = extent();
  if ( !full.intersects( boundingBox ) )
  {
    blk->setIsNoData();
    return blk.release();
  }

  if ( full.contains( boundingBox ) )
  {
    // Either read writes straight into the block's buffer. readByBlocks() is tried only when
    // readBlock() fails and the provider allows it.
    if ( !readBlock( bandNo, boundingBox, width, height, blk->bits(), feedback )
         && !( readsExtentsByBlocks() && readByBlocks( bandNo, boundingBox, width, height, blk->bits(), feedback ) ) )
    {
      blk->setIsNoData();
      blk->setError( OrvError( tr( "cannot read band %1" ).arg( bandNo ), QStringLiteral( "Raster" ) ) );
    }
  }
  else
  {
    // Part of the request lies outside the raster: read the part inside at
    // the requested resolution and place it; the rest is no-data.
    const OrvRectangle inside = full.intersect( &boundingBox );
    const QRect cells = OrvRasterBlock::subRect( boundingBox, width, height, inside ).intersected( QRect( 0, 0, width, height ) );
    if ( cells.isEmpty() )
    {
      blk->setIsNoData();
      return blk.release();
    }
    // The part covers whole cells of the requested grid, so its cells fall on those of the block.
    // For 10 columns over x 0 to 100, xRes is 10 and cells 3 to 9 give x 30 to 100; right() and
    // bottom() are the last cells themselves, hence the + 1.
    const double xRes = boundingBox.width() / width;
    const double yRes = boundingBox.height() / height;
    const OrvRectangle partExtent( boundingBox.xMinimum() + cells.left() * xRes,
                                   boundingBox.yMaximum() - ( cells.bottom() + 1 ) * yRes,
                                   boundingBox.xMinimum() + ( cells.right() + 1 ) * xRes,
                                   boundingBox.yMaximum() - cells.top() * yRes );
    OrvRasterBlock part( type, cells.width(), cells.height() );
    if ( part.isEmpty() )
      return fail( tr( "cannot allocate a block of %1 x %2 cells" ).arg( cells.width() ).arg( cells.height() ) );
    if ( !readBlock( bandNo, partExtent, cells.width(), cells.height(), part.bits(), feedback )
         && !( readsExtentsByBlocks() && readByBlocks( bandNo, partExtent, cells.width(), cells.height(), part.bits(), feedback ) ) )
    {
      blk->setIsNoData();
      blk->setError( OrvError( tr( "cannot read band %1" ).arg( bandNo ), QStringLiteral( "Raster" ) ) );
      return blk.release();
    }
    const int size = OrvRasterBlock::typeSize( type );
    for ( int row = 0; row < cells.height(); ++row )
    {
      std::memcpy( blk->bits( cells.top() + row, cells.left() ),
                   part.bits( row, 0 ), static_cast<size_t>( cells.width() ) * size );
    }
    // The cells around the part still hold the zeros from reset() and would pass for data.
    blk->setIsNoDataExcept( cells );
  }

  // The ranges are matched against stored values, so they come before the scaling. With a range of
  // 0 to 10 and a scale of 0.1, a stored 5 becomes no-data; in the other order a stored 50, scaled
  // to 5, would be lost too.
  blk->applyNoDataValues( userNoDataValues( bandNo ) );
  const double scale = bandScale( bandNo );
  const double offset = bandOffset( bandNo );
  if ( scale != 1.0 || offset != 0.0 )
    blk->applyScaleOffset( scale, offset );
  return blk.release();
}

bool OrvRasterDataProvider::readFloats( int bandNo, const OrvRectangle &extent, int width, int height, float *out, size_t lineStride,
                                        OrvRasterBlockFeedback *feedback )
{
  // Requests that need edge handling, user ranges or scaling go to the inherited version, as do
  // bad arguments. lineStride counts floats, not bytes, and may exceed width.
  if ( bandNo < 1 || bandNo > bandCount() || width <= 0 || height <= 0 || !out || lineStride < static_cast<size_t>( width )
       || !this->extent().contains( extent ) || !userNoDataValues( bandNo ).isEmpty() || bandScale( bandNo ) != 1.0 || bandOffset( bandNo ) != 0.0 )
    return OrvRasterInterface::readFloats( bandNo, extent, width, height, out, lineStride, feedback );
  // A no-data value is found among the floats only where a float holds
  // every value of the type (and the value itself) exactly.
  const Orvo::DataType type = dataType( bandNo );
  const bool noData = srcHasNoDataValue( bandNo ) && useSrcNoDataValue( bandNo );
  // Floats hold every whole number only up to 16777216. An Int32 no-data value of 16777217 would
  // round to 16777216 and take real cells of that value with it, so wider types use the shortcut
  // only without a no-data value.
  const bool exact = type == Orvo::Byte || type == Orvo::UInt16 || type == Orvo::Int16 || type == Orvo::Float32;
  const bool real = exact || type == Orvo::UInt32 || type == Orvo::Int32 || type == Orvo::Float64;
  if ( !real || ( noData && !exact ) || !readFloatBlock( bandNo, extent, width, height, out, lineStride, feedback ) )
    return OrvRasterInterface::readFloats( bandNo, extent, width, height, out, lineStride, feedback );
  const double value = srcNoDataValue( bandNo );
  const float mark = static_cast<float>( value );
  // A value that no float equals, such as 0.1, cannot occur in the cells, so there is nothing to
  // mark. A NaN value fails the test too, and its cells are NaN already.
  if ( noData && static_cast<double>( mark ) == value )
  {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for ( int row = 0; row < height; ++row )
    {
      float *line = out + static_cast<size_t>( row ) * lineStride;
      for ( int col = 0; col < width; ++col )
        line[col] = line[col] == mark ? nan : line[col];
    }
  }
  return true;
}

// Fills data with width x height cells in the band's type, each copied from the raster cell under
// its centre, without averaging. False means nothing was written. After a cancellation it returns
// true with the remaining rows untouched, so true does not prove that the buffer is complete.
bool OrvRasterDataProvider::readByBlocks( int bandNo, const OrvRectangle &viewExtent, int width, int height, void *data, OrvRasterBlockFeedback *feedback )
{
  const int xbs = xBlockSize();
  const int ybs = yBlockSize();
  const int xs = xSize();
  const int ys = ySize();
  const OrvRectangle full = extent();
  if ( !( capabilities() & Size ) || xbs <= 0 || ybs <= 0 || xs <= 0 || ys <= 0 || full.isEmpty() )
    return false;
  const int size = OrvRasterBlock::typeSize( dataType( bandNo ) );
  if ( size == 0 )
    return false;
  const double cellX = full.width() / xs;
  const double cellY = full.height() / ys;
  const double xRes = viewExtent.width() / width;
  const double yRes = viewExtent.height() / height;
  const size_t blockBytes = static_cast<size_t>( xbs ) * ybs * size;
  std::map<std::pair<int, int>, QByteArray> cache;
  char *out = static_cast<char *>( data );
  for ( int row = 0; row < height; ++row )
  {
    if ( feedback && feedback->isCancelled() )
      return true;
    const double y = viewExtent.yMaximum() - ( row + 0.5 ) * yRes;
    const int srcRow = std::clamp( static_cast<int>( std::floor( ( full.yMaximum() - y ) / cellY ) ), 0, ys - 1 );
    for ( int col = 0; col < width; ++col )
    {
      const double x = viewExtent.xMinimum() + ( col + 0.5 ) * xRes;
      // With raster cells 10 wide from x 0, a view from x 200 with xRes 20 puts column 1 at x 230,
      // so srcCol is 23; with blocks of 16 columns that is column 7 of block column 1. The clamp
      // catches rounding at the edges.
      const int srcCol = std::clamp( static_cast<int>( std::floor( ( x - full.xMinimum() ) / cellX ) ), 0, xs - 1 );
      const std::pair<int, int> key( srcCol / xbs, srcRow / ybs );
      auto it = cache.find( key );
      if ( it == cache.end() )
      {
        QByteArray buffer( static_cast<int>( blockBytes ), '\0' );
        readBlock( bandNo, key.first, key.second, buffer.data() );
        it = cache.emplace( key, buffer ).first;
      }
      // Rows in the buffer are taken as xbs cells long in every block, so readBlock() has to keep
      // that stride for blocks at the right edge too.
      const size_t inBlock = static_cast<size_t>( srcRow % ybs ) * xbs + ( srcCol % xbs );
      std::memcpy( out + ( static_cast<size_t>( row ) * width + col ) * size, it->second.constData() + inBlock * size, size );
    }
  }
  return true;
}

bool OrvRasterDataProvider::srcHasNoDataValue( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mSrcHasNoDataValue.size() ? mSrcHasNoDataValue.at( bandNo - 1 ) : false;
}

bool OrvRasterDataProvider::useSrcNoDataValue( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mUseSrcNoDataValue.size() ? mUseSrcNoDataValue.at( bandNo - 1 ) : false;
}

void OrvRasterDataProvider::setUseSrcNoDataValue( int bandNo, bool use )
{
  // Only bands the provider has: a band number from outside must not size the list.
  if ( bandNo < 1 || bandNo > bandCount() )
    return;
  // Earlier bands get the value a missing entry reads as, so padding changes nothing for them.
  // Setting band 3 on an empty list appends three entries, then sets the third.
  while ( mUseSrcNoDataValue.size() < bandNo )
    mUseSrcNoDataValue.append( false );
  mUseSrcNoDataValue[bandNo - 1] = use;
}

// 0.0 also comes back for a band without a value and can be a real no-data value, so ask
// srcHasNoDataValue() first.
double OrvRasterDataProvider::srcNoDataValue( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mSrcNoDataValue.size() ? mSrcNoDataValue.at( bandNo - 1 ) : 0.0;
}

void OrvRasterDataProvider::setUserNoDataValue( int bandNo, const OrvRasterRangeList &noData )
{
  // Only bands the provider has: a band number from outside must not size the list.
  if ( bandNo < 1 || bandNo > bandCount() )
    return;
  while ( mUserNoDataValue.size() < bandNo )
    mUserNoDataValue.append( OrvRasterRangeList() );
  mUserNoDataValue[bandNo - 1] = noData;
}

OrvRasterRangeList OrvRasterDataProvider::userNoDataValues( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mUserNoDataValue.size() ? mUserNoDataValue.at( bandNo - 1 ) : OrvRasterRangeList();
}

bool OrvRasterDataProvider::userNoDataValuesContains( int bandNo, double value ) const
{
  return OrvRasterRange::contains( value, userNoDataValues( bandNo ) );
}

// The source no-data values and their presence flags are not copied; they stay those of this
// provider.
void OrvRasterDataProvider::copyBaseSettings( const OrvRasterDataProvider &other )
{
  mDpi = other.mDpi;
  mUseSrcNoDataValue = other.mUseSrcNoDataValue;
  mUserNoDataValue = other.mUserNoDataValue;
}

// The list can hold levels that do not exist, so its length alone says nothing.
bool OrvRasterDataProvider::hasPyramids()
{
  const QList<OrvRasterPyramid> pyramids = buildPyramidList();
  for ( const OrvRasterPyramid &p : pyramids )
  {
    if ( p.exists )
      return true;
  }
  return false;
}

// Reads a block of one cell per band, so user no-data ranges and scaling apply to the values.
// Results are keyed by band number; an invalid QVariant stands for no-data or a point outside the
// raster.
OrvRasterIdentifyResult OrvRasterDataProvider::identify( const OrvPoint &point, OrvRaster::IdentifyFormat format,
    const OrvRectangle &boundingBox, int width, int height, int dpi )
{
  if ( format != OrvRaster::IdentifyFormatValue )
    return OrvRasterIdentifyResult( OrvError( tr( "Format not supported" ), tr( "Identify" ) ) );
  QMap<int, QVariant> results;
  const OrvRectangle full = extent();
  const int bands = bandCount();
  if ( !full.contains( point ) )
  {
    for ( int band = 1; band <= bands; ++band )
      results.insert( band, QVariant() );
    return OrvRasterIdentifyResult( format, results );
  }
  // The cell under the point: the raster's own cell when its size is known,
  // else the cell of the given view.
  double xRes = full.width() / 1000;
  double yRes = full.height() / 1000;
  if ( ( capabilities() & Size ) && xSize() > 0 && ySize() > 0 )
  {
    xRes = full.width() / xSize();
    yRes = full.height() / ySize();
  }
  else if ( !boundingBox.isEmpty() && width > 0 && height > 0 )
  {
    xRes = boundingBox.width() / width;
    yRes = boundingBox.height() / height;
  }
  // The point is snapped to the cell grid: with cells 10 wide from x 0, x 37 gives col 3 and a
  // cell from 30 to 40. Rows count from the top.
  const double col = std::floor( ( point.x() - full.xMinimum() ) / xRes );
  const double row = std::floor( ( full.yMaximum() - point.y() ) / yRes );
  const OrvRectangle cell( full.xMinimum() + col * xRes, full.yMaximum() - ( row + 1 ) * yRes,
                           full.xMinimum() + ( col + 1 ) * xRes, full.yMaximum() - row * yRes );
  for ( int band = 1; band <= bands; ++band )
  {
    std::unique_ptr<OrvRasterBlock> blk( block( band, cell, 1, 1 ) );
    // value() returns NaN for colour and complex types even where the cell is not no-data, so NaN
    // is tested on its own.
    if ( !blk || blk->isEmpty() || blk->isNoData( quint64( 0 ) ) || std::isnan( blk->value( quint64( 0 ) ) ) )
      results.insert( band, QVariant() );
    else
      results.insert( band, blk->value( quint64( 0 ) ) );
  }
  return OrvRasterIdentifyResult( format, results );
}

// Looked-up functions are cast to these types unchecked, so the signatures have to match the
// provider's functions exactly; calling through a different one is undefined behaviour.
typedef OrvRasterDataProvider *OrvRasterCreateFunction( const QString &uri, const QString &format, int nBands, Orvo::DataType type,
    int width, int height, double *geoTransform, const OrvCoordinateReferenceSystem &crs, const QStringList &createOptions );
typedef QList<QPair<QString, QString>> OrvPyramidResamplingMethodsFunction();

OrvRasterDataProvider *OrvRasterDataProvider::create( const QString &providerKey, const QString &uri, const QString &format, int nBands,
    Orvo::DataType type, int width, int height, double *geoTransform, const OrvCoordinateReferenceSystem &crs, const QStringList &createOptions )
{
  auto fn = reinterpret_cast<OrvRasterCreateFunction *>( OrvProviderRegistry::instance()->function( providerKey, QStringLiteral( "createRasterDataProvider" ) ) );
  if ( !fn )
    return nullptr;
  return fn( uri, format, nBands, type, width, height, geoTransform, crs, createOptions );
}

QList<QPair<QString, QString>> OrvRasterDataProvider::pyramidResamplingMethods( const QString &providerKey )
{
  auto fn = reinterpret_cast<OrvPyramidResamplingMethodsFunction *>( OrvProviderRegistry::instance()->function( providerKey, QStringLiteral( "pyramidResamplingMethods" ) ) );
  return fn ? fn() : QList<QPair<QString, QString>>();
}

// These names are untranslated so that identifyFormatFromName() can turn them back, whereas
// identifyFormatLabel() gives translated text for display. A new format needs an entry in each.
QString OrvRasterDataProvider::identifyFormatName( OrvRaster::IdentifyFormat format )
{
  switch ( format )
  {
    case OrvRaster::IdentifyFormatValue:
      return QStringLiteral( "Value" );
    case OrvRaster::IdentifyFormatText:
      return QStringLiteral( "Text" );
    case OrvRaster::IdentifyFormatHtml:
      return QStringLiteral( "Html" );
    case OrvRaster::IdentifyFormatFeature:
      return QStringLiteral( "Feature" );
    default:
      return QStringLiteral( "Undefined" );
  }
}

OrvRaster::IdentifyFormat OrvRasterDataProvider::identifyFormatFromName( const QString &formatName )
{
  if ( formatName == QLatin1String( "Value" ) )
    return OrvRaster::IdentifyFormatValue;
  if ( formatName == QLatin1String( "Text" ) )
    return OrvRaster::IdentifyFormatText;
  if ( formatName == QLatin1String( "Html" ) )
    return OrvRaster::IdentifyFormatHtml;
  if ( formatName == QLatin1String( "Feature" ) )
    return OrvRaster::IdentifyFormatFeature;
  return OrvRaster::IdentifyFormatUndefined;
}

QString OrvRasterDataProvider::identifyFormatLabel( OrvRaster::IdentifyFormat format )
{
  switch ( format )
  {
    case OrvRaster::IdentifyFormatValue:
      return tr( "Value" );
    case OrvRaster::IdentifyFormatText:
      return tr( "Text" );
    case OrvRaster::IdentifyFormatHtml:
      return tr( "Html" );
    case OrvRaster::IdentifyFormatFeature:
      return tr( "Feature" );
    default:
      return QStringLiteral( "Undefined" );
  }
}

OrvRasterInterface::Capability OrvRasterDataProvider::identifyFormatToCapability( OrvRaster::IdentifyFormat format )
{
  switch ( format )
  {
    case OrvRaster::IdentifyFormatValue:
      return IdentifyValue;
    case OrvRaster::IdentifyFormatText:
      return IdentifyText;
    case OrvRaster::IdentifyFormatHtml:
      return IdentifyHtml;
    case OrvRaster::IdentifyFormatFeature:
      return IdentifyFeature;
    default:
      return NoCapabilities;
  }
}

// The value is escaped, so it has to be plain text; markup in it would show as text.
QString OrvRasterDataProvider::makeTableCell( const QString &value )
{
  return QStringLiteral( "<td>%1</td>" ).arg( value.toHtmlEscaped() );
}

QString OrvRasterDataProvider::makeTableCells( const QStringList &values )
{
  QString cells;
  for ( const QString &value : values )
    cells += makeTableCell( value );
  return QStringLiteral( "<tr>%1</tr>" ).arg( cells );
}
