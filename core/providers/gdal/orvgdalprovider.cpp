/*
 * Gives access to rasters through GDAL: it opens them, reads and writes cells, draws, identifies,
 * describes and builds pyramids. Both constructors lead to initFromDataset(), which keeps the
 * size, geotransform and per-band types and no-data values, and puts a north-up warped view in
 * front of rotated or flipped data. Cell requests by extent pass through window(), which turns map
 * coordinates into source cells, and are then served by a direct block read, the cell reader or
 * readWindow(). Cell reads, writes and close() take mMutex, so reload(), which calls close(), must
 * run without it. Writing, no-data changes and pyramids work on mDataset and are refused for a
 * warped view.
 */
#include "providers/gdal/orvgdalprovider.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdalwarper.h>

#include "auth/orvauthmanager.h"
#include "providers/orvgdalthreadoptions.h"

namespace
{
  // GDAL calls this during the reads of readWindow(), with the feedback object as its data. FALSE
  // makes GDAL break off the read with an error, which readWindow() then has to tell from a real
  // failure.
  int progressCallback( double, const char *, void *data )
  {
    auto *feedback = static_cast<OrvRasterBlockFeedback *>( data );
    return feedback && feedback->isCancelled() ? FALSE : TRUE;
  }
}

// Opening may fail and the object still exists, with the error recorded by open(). The closer is
// added in either case, as a later reload() may open the data set after all.
OrvGdalProvider::OrvGdalProvider( const QString &uri, bool update )
  : OrvRasterDataProvider( uri )
{
  open( update );
  addCloser();
}

// Takes over a data set that is already open: mDataset owns it from here, so the caller must not
// close it. It counts as opened for update, which allows write() and keeps the cell reader and the
// direct block read out of use.
OrvGdalProvider::OrvGdalProvider( const QString &uri, GDALDatasetH dataset )
  : OrvRasterDataProvider( uri )
  , mDataset( dataset )
  , mUpdate( true )
{
  initFromDataset();
  addCloser();
}

OrvGdalProvider::~OrvGdalProvider()
{
  // Off the list first, so that the closer can no longer be called with a pointer to a destroyed
  // provider.
  OrvLibraryClosers::remove( this );
  close();
}

void OrvGdalProvider::addCloser()
{
  // Closed by exitOrvo() if it still lives then: the cell reader goes with the data sets.
  OrvLibraryClosers::add( this, []( void *self ) { static_cast<OrvGdalProvider *>( self )->close(); } );
}

void OrvGdalProvider::close()
{
  // The cell reader and the warped view are built on mDataset, so they go before it. A second
  // call, such as the destructor's after remove(), finds empty pointers and changes nothing.
  QMutexLocker locker( &mMutex );
  mCellReader.reset();
  mWarped.reset();
  mDataset.reset();
}

void OrvGdalProvider::setLastError( const QString &title, const QString &message )
{
  mLastErrorTitle = title;
  mLastError = message;
  appendError( OrvErrorMessage( message, title ) );
}

// Each early return records an error; mValid becomes true only at the end of initFromDataset().
// When a data set is open already, close() has to come first, as in reload(), because the reader
// and the view depend on it.
void OrvGdalProvider::open( bool update )
{
  OrvOgrUtils::registerDrivers();
  OrvOgrErrorTrap trap;
  mUpdate = update;
  const QString uri = dataSourceUri( false );
  if ( uri.isEmpty() )
  {
    setLastError( tr( "Raster" ), tr( "no data source given" ) );
    return;
  }
  QString expanded = uri;
  // Only a source with an authcfg= part is expanded. The expanded text goes to GDAL, while the
  // messages here are built with the unexpanded uri.
  if ( expanded.contains( QLatin1String( "authcfg=" ) ) && !OrvAuthManager::instance()->expandConnectionString( expanded, QStringLiteral( "gdal" ) ) )
  {
    setLastError( tr( "Raster" ), tr( "the authentication configuration of %1 cannot be applied" ).arg( uri ) );
    return;
  }
  const QByteArray path = expanded.toUtf8();
  mDataset.reset( GDALOpenEx( path.constData(), GDAL_OF_RASTER | ( update ? GDAL_OF_UPDATE : GDAL_OF_READONLY ),
                              nullptr, nullptr, nullptr ) );
  if ( !mDataset )
  {
    const QString reason = trap.message();
    setLastError( tr( "Raster" ), tr( "cannot open %1 as a raster%2" ).arg( uri, reason.isEmpty() ? QString() : QStringLiteral( ": " ) + reason ) );
    return;
  }
  initFromDataset();
}

// mValid stays false until the last step, so a return on the way makes band() give null. The
// per-band lists are cleared first because the loop over the bands appends to them: entry b - 1
// belongs to band b.
void OrvGdalProvider::initFromDataset()
{
  OrvOgrErrorTrap trap;
  mValid = false;
  mSubLayers.clear();
  mDataTypes.clear();
  mSrcNoDataValue.clear();
  mSrcHasNoDataValue.clear();
  mUseSrcNoDataValue.clear();
  GDALDatasetH ds = mDataset.get();

  // Sub-datasets: a container lists them; each is opened by its own name.
  char **subs = GDALGetMetadata( ds, "SUBDATASETS" );
  // The metadata has a _NAME and a _DESC item for each sub-dataset, and only the names are kept.
  // SUBDATASET_1_NAME=NETCDF:a.nc:temp gives NETCDF:a.nc:temp; cutting at the first equals sign
  // leaves any later one in the name.
  for ( int i = 0; subs && subs[i]; ++i )
  {
    const QString item = QString::fromUtf8( subs[i] );
    if ( item.contains( QLatin1String( "_NAME=" ) ) )
      mSubLayers << item.mid( item.indexOf( '=' ) + 1 );
  }

  mBandCount = GDALGetRasterCount( ds );
  mWidth = GDALGetRasterXSize( ds );
  mHeight = GDALGetRasterYSize( ds );
  // A container of sub-datasets often has no bands of its own. It stays invalid, but mSubLayers is
  // already filled, so a caller can still pick one of them to open.
  if ( mBandCount < 1 || mWidth < 1 || mHeight < 1 )
  {
    setLastError( tr( "Raster" ), mSubLayers.isEmpty() ? tr( "%1 has no raster bands" ).arg( dataSourceUri( false ) )
                  : tr( "%1 holds %2 sub-datasets; open one of them" ).arg( dataSourceUri( false ) ).arg( mSubLayers.size() ) );
    mBandCount = 0;
    return;
  }

  const OGRSpatialReferenceH srs = GDALGetSpatialRef( ds );
  mCrs = OrvOgrUtils::readCrs( srs );

  double gt[6];
  const bool hasGeoTransform = GDALGetGeoTransform( ds, gt ) == CE_None;
  if ( !hasGeoTransform )
  {
    // Without georeferencing: one unit per cell, rows going down from y = 0.
    gt[0] = 0;
    gt[1] = 1;
    gt[2] = 0;
    gt[3] = 0;
    gt[4] = 0;
    gt[5] = -1;
  }
  mCellReader.reset();
  mWarped.reset();
  if ( hasGeoTransform && ( gt[2] != 0 || gt[4] != 0 || gt[5] > 0 || gt[1] < 0 ) )
  {
    // Rotated or flipped: read through a north-up warped view in the same CRS.
    GDALWarpOptions *options = GDALCreateWarpOptions();
    options->eResampleAlg = GRA_NearestNeighbour;
    const char *wkt = GDALGetProjectionRef( ds );
    // Source and target get the same WKT, so the view only turns the grid north-up and does not
    // reproject. An empty WKT is passed as null. GDAL copies the options into the view, which is
    // why they can be destroyed right after, also when the call fails.
    mWarped.reset( GDALAutoCreateWarpedVRT( ds, wkt && *wkt ? wkt : nullptr, wkt && *wkt ? wkt : nullptr, GRA_NearestNeighbour, 0.0, options ) );
    GDALDestroyWarpOptions( options );
    if ( !mWarped )
    {
      setLastError( tr( "Raster" ), tr( "cannot read the rotated raster %1: %2" ).arg( dataSourceUri( false ), trap.message() ) );
      return;
    }
    // From here on, size and geotransform are those of the view, so window() counts in cells of
    // the view and not in cells of the file.
    GDALGetGeoTransform( mWarped.get(), gt );
    mWidth = GDALGetRasterXSize( mWarped.get() );
    mHeight = GDALGetRasterYSize( mWarped.get() );
  }
  std::copy( gt, gt + 6, mGeoTransform );
  // The cell height gt[5] is negative, so the lower edge is the origin plus all rows. With origin
  // (100, 50), cells of 2 x -2 and 10 x 5 cells, the extent is x 100 to 120 and y 50 - 10 = 40 to
  // 50.
  mExtent = OrvRectangle( gt[0], gt[3] + mHeight * gt[5], gt[0] + mWidth * gt[1], gt[3] );

  for ( int b = 1; b <= mBandCount; ++b )
  {
    GDALRasterBandH h = GDALGetRasterBand( readDataset(), b );
    mDataTypes << toOrvoType( GDALGetRasterDataType( h ) );
    int has = FALSE;
    // NaN needs its own test because it never equals itself in the comparison. A value of -9999 on
    // a Byte band cannot come back unchanged from the conversion, so the band counts as having no
    // no-data value, and NaN is stored in its place.
    const double nd = GDALGetRasterNoDataValue( h, &has );
    // A no-data value the band's type cannot hold matches no cell.
    const bool usable = has && ( std::isnan( nd ) || OrvRaster::representableValue( nd, mDataTypes.last() ) == nd );
    mSrcHasNoDataValue << usable;
    mSrcNoDataValue << ( usable ? nd : std::numeric_limits<double>::quiet_NaN() );
    mUseSrcNoDataValue << usable;
  }
  // The reader takes cells straight from the file. For a warped view the file's cells lie on
  // another grid, and in update mode written cells may still wait in GDAL's block cache, so
  // neither case gets a reader. A null from create() simply leaves all reads to GDAL.
  if ( !mWarped && !mUpdate )
    mCellReader.reset( OrvGdalCellReader::create( ds, dataSourceUri( false ) ) );
  const QFileInfo info( dataSourceUri( false ) );
  mTimestamp = QDateTime::currentDateTime();
  mValid = true;
}

// The copy opens the source again and has its own GDAL handle, since one data set handle must not
// be used by two threads at once. It is read-only even if this provider is open for update. The
// caller owns it.
OrvRasterInterface *OrvGdalProvider::clone() const
{
  auto *provider = new OrvGdalProvider( dataSourceUri( false ), false );
  provider->copyBaseSettings( *this );
  return provider;
}

OrvCoordinateReferenceSystem OrvGdalProvider::crs()
{
  return mCrs;
}

OrvRectangle OrvGdalProvider::extent()
{
  return mExtent;
}

QDateTime OrvGdalProvider::dataTimestamp() const
{
  const QFileInfo info( dataSourceUri( false ) );
  return info.exists() ? info.lastModified() : QDateTime();
}

void OrvGdalProvider::reloadData()
{
  reload();
}

bool OrvGdalProvider::reload()
{
  close();
  // open() refills this list with every usable no-data value switched on, so the earlier choices
  // are saved and put back below. A value switched off stays off, and one that the band no longer
  // has cannot be switched on. Bands beyond the saved list keep what open() set.
  const QList<bool> use = mUseSrcNoDataValue;
  open( mUpdate );
  for ( int i = 0; i < use.size() && i < mUseSrcNoDataValue.size(); ++i )
    mUseSrcNoDataValue[i] = use.at( i ) && mSrcHasNoDataValue.at( i );
  return mValid;
}

// Describes the present state, so it can change after reload() or remove(). BuildPyramids is left
// out for a warped view, which buildPyramids() refuses, and Remove needs a source that exists as a
// file.
int OrvGdalProvider::capabilities() const
{
  int caps = Size | Identify | IdentifyValue | IdentifyText | IdentifyHtml;
  if ( mDataset )
  {
    GDALDriverH driver = GDALGetDatasetDriver( mDataset.get() );
    if ( driver && GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) )
      caps |= Create;
    if ( !mWarped )
      caps |= BuildPyramids;
    if ( QFileInfo::exists( dataSourceUri( false ) ) )
      caps |= Remove;
  }
  return caps;
}

// A type without a case here becomes UnknownDataType unless it is real and 8 bytes wide. Callers
// that need GDAL's own type have to ask the band, as readBlock() does before its direct read.
Orvo::DataType OrvGdalProvider::toOrvoType( GDALDataType type )
{
  switch ( type )
  {
    case GDT_Byte:
      return Orvo::Byte;
    case GDT_UInt16:
      return Orvo::UInt16;
    case GDT_Int16:
      return Orvo::Int16;
    case GDT_UInt32:
      return Orvo::UInt32;
    case GDT_Int32:
      return Orvo::Int32;
    case GDT_Float32:
      return Orvo::Float32;
    case GDT_Float64:
      return Orvo::Float64;
    case GDT_CInt16:
      return Orvo::CInt16;
    case GDT_CInt32:
      return Orvo::CInt32;
    case GDT_CFloat32:
      return Orvo::CFloat32;
    case GDT_CFloat64:
      return Orvo::CFloat64;
    default:
      // 64-bit integers have no cell type of their own: read as doubles.
      return GDALGetDataTypeSizeBytes( type ) == 8 && !GDALDataTypeIsComplex( type ) ? Orvo::Float64 : Orvo::UnknownDataType;
  }
}

// Not a full inverse of toOrvoType(): a 64-bit integer band is reported as Float64 and comes back
// as GDT_Float64, which makes GDAL convert on reading. The ARGB32 types map to the type of a
// single channel, not of a whole pixel.
GDALDataType OrvGdalProvider::toGdalType( Orvo::DataType type )
{
  switch ( type )
  {
    case Orvo::Byte:
      return GDT_Byte;
    case Orvo::UInt16:
      return GDT_UInt16;
    case Orvo::Int16:
      return GDT_Int16;
    case Orvo::UInt32:
      return GDT_UInt32;
    case Orvo::Int32:
      return GDT_Int32;
    case Orvo::Float32:
      return GDT_Float32;
    case Orvo::Float64:
      return GDT_Float64;
    case Orvo::CInt16:
      return GDT_CInt16;
    case Orvo::CInt32:
      return GDT_CInt32;
    case Orvo::CFloat32:
      return GDT_CFloat32;
    case Orvo::CFloat64:
      return GDT_CFloat64;
    case Orvo::ARGB32:
    case Orvo::ARGB32_Premultiplied:
      return GDT_Byte;
    default:
      return GDT_Unknown;
  }
}

// Bands count from 1 and the list from 0; a number outside the list gives UnknownDataType instead
// of an invalid access.
Orvo::DataType OrvGdalProvider::dataType( int bandNo ) const
{
  return bandNo >= 1 && bandNo <= mDataTypes.size() ? mDataTypes.at( bandNo - 1 ) : Orvo::UnknownDataType;
}

Orvo::DataType OrvGdalProvider::srcDataType( int bandNo ) const
{
  return dataType( bandNo );
}

// Null for an invalid provider or a band number out of range, so callers test the handle before
// they pass it to GDAL. The handle belongs to the data set and must not be kept across close() or
// reload().
GDALRasterBandH OrvGdalProvider::band( int bandNo ) const
{
  if ( !mValid || bandNo < 1 || bandNo > mBandCount )
    return nullptr;
  return GDALGetRasterBand( readDataset(), bandNo );
}

// Band 1 stands for the whole raster. Without a band the size is 0, so a caller has to check
// before dividing by it.
int OrvGdalProvider::xBlockSize() const
{
  int x = 0, y = 0;
  if ( GDALRasterBandH h = band( 1 ) )
    GDALGetBlockSize( h, &x, &y );
  return x;
}

int OrvGdalProvider::yBlockSize() const
{
  int x = 0, y = 0;
  if ( GDALRasterBandH h = band( 1 ) )
    GDALGetBlockSize( h, &x, &y );
  return y;
}

QString OrvGdalProvider::generateBandName( int bandNumber ) const
{
  QString name = OrvRasterDataProvider::generateBandName( bandNumber );
  if ( GDALRasterBandH h = band( bandNumber ) )
  {
    const QString desc = QString::fromUtf8( GDALGetDescription( h ) );
    if ( !desc.isEmpty() )
      name += QStringLiteral( ": " ) + desc;
  }
  return name;
}

// Numbers above YCbCr_CrBand have no counterpart here and come back as undefined, as does a
// missing band.
int OrvGdalProvider::colorInterpretation( int bandNo ) const
{
  GDALRasterBandH h = band( bandNo );
  if ( !h )
    return OrvRaster::UndefinedColorInterpretation;
  const int gci = GDALGetRasterColorInterpretation( h );
  // GDAL's interpretations up to YCbCr Cr have the same numbers.
  return gci >= 0 && gci <= OrvRaster::YCbCr_CrBand ? gci : OrvRaster::UndefinedColorInterpretation;
}

QList<OrvColorRampShader::ColorRampItem> OrvGdalProvider::colorTable( int bandNo ) const
{
  QList<OrvColorRampShader::ColorRampItem> items;
  GDALRasterBandH h = band( bandNo );
  GDALColorTableH table = h ? GDALGetRasterColorTable( h ) : nullptr;
  if ( !table )
    return items;
  // Category names label the entries where the band has them.
  char **names = GDALGetRasterCategoryNames( h );
  const int nNames = names ? CSLCount( names ) : 0;
  const int count = GDALGetColorEntryCount( table );
  // The entry's index is the cell value it colours. A missing or empty category name falls back to
  // that number: with the names "Water" and "" and three entries, the labels are "Water", "1" and
  // "2".
  for ( int i = 0; i < count; ++i )
  {
    GDALColorEntry rgb;
    if ( !GDALGetColorEntryAsRGB( table, i, &rgb ) )
      continue;
    QString label = i < nNames ? QString::fromUtf8( names[i] ) : QString();
    if ( label.isEmpty() )
      label = QString::number( i );
    const int alpha = GDALGetPaletteInterpretation( table ) == GPI_RGB ? rgb.c4 : 255;
    items << OrvColorRampShader::ColorRampItem( i, QColor( rgb.c1, rgb.c2, rgb.c3, alpha ), label );
  }
  return items;
}

// A scale of 0 would turn every cell into the same value, so it counts as not set, like a missing
// band or scale, and gives the neutral 1.
double OrvGdalProvider::bandScale( int bandNo ) const
{
  GDALRasterBandH h = band( bandNo );
  int ok = FALSE;
  const double v = h ? GDALGetRasterScale( h, &ok ) : 1.0;
  return ok && v != 0 ? v : 1.0;
}

double OrvGdalProvider::bandOffset( int bandNo ) const
{
  GDALRasterBandH h = band( bandNo );
  int ok = FALSE;
  const double v = h ? GDALGetRasterOffset( h, &ok ) : 0.0;
  return ok ? v : 0.0;
}

bool OrvGdalProvider::setNoDataValue( int bandNo, double noDataValue )
{
  QMutexLocker locker( &mMutex );
  if ( !mValid || mWarped || bandNo < 1 || bandNo > mBandCount )
    return false;
  OrvOgrErrorTrap trap;
  // Taken from mDataset directly, as the value has to be stored in the source itself; a warped
  // view was refused above.
  GDALRasterBandH h = GDALGetRasterBand( mDataset.get(), bandNo );
  if ( GDALSetRasterNoDataValue( h, noDataValue ) != CE_None )
  {
    setLastError( tr( "Raster" ), tr( "cannot set the no-data value: %1" ).arg( trap.message() ) );
    return false;
  }
  // The lists change only after GDAL has accepted the value, so a failed call leaves the provider
  // as it was. Setting a value also switches its use on.
  mSrcHasNoDataValue[bandNo - 1] = true;
  mSrcNoDataValue[bandNo - 1] = noDataValue;
  mUseSrcNoDataValue[bandNo - 1] = true;
  return true;
}

// Expects a north-up geotransform with a positive cell width, which initFromDataset() provides by
// warping where needed. Returns false when the extent does not overlap the raster; the whole-cell
// members of w are then not set.
bool OrvGdalProvider::window( const OrvRectangle &viewExtent, Window &w ) const
{
  // The window of source cells under the request, as GDAL takes it: in
  // fractional cells, so that resampling to the buffer size is exact.
  const double x0 = ( viewExtent.xMinimum() - mGeoTransform[0] ) / mGeoTransform[1];
  const double x1 = ( viewExtent.xMaximum() - mGeoTransform[0] ) / mGeoTransform[1];
  // Rows count downwards while y grows upwards, so the top edge gives the first row. With an
  // origin of y = 1000 and a cell height of -10, a request from y 950 to 980 covers rows 2 to 5.
  const double y0 = ( viewExtent.yMaximum() - mGeoTransform[3] ) / mGeoTransform[5];
  const double y1 = ( viewExtent.yMinimum() - mGeoTransform[3] ) / mGeoTransform[5];
  // Parts beyond the raster are cut off, so the window may cover less than the extent: a left edge
  // at column -2 becomes 0.
  w.x0 = std::max( 0.0, x0 );
  w.y0 = std::max( 0.0, y0 );
  w.x1 = std::min<double>( mWidth, x1 );
  w.y1 = std::min<double>( mHeight, y1 );
  if ( w.x1 <= w.x0 || w.y1 <= w.y0 )
    return false;
  // The whole-cell window encloses the fractional one: x0 = 2.5 and x1 = 7.5 give xOff = 2 and
  // xSize = 8 - 2 = 6. The tolerance of 1e-6 absorbs rounding in the division: 2.9999999 starts at
  // column 3, and an end at 7.0000001 does not pull in another column.
  w.xOff = static_cast<int>( std::floor( w.x0 + 1e-6 ) );
  w.yOff = static_cast<int>( std::floor( w.y0 + 1e-6 ) );
  w.xSize = std::max( 1, std::min( mWidth - w.xOff, static_cast<int>( std::ceil( w.x1 - 1e-6 ) ) - w.xOff ) );
  w.ySize = std::max( 1, std::min( mHeight - w.yOff, static_cast<int>( std::ceil( w.y1 - 1e-6 ) ) - w.yOff ) );
  return true;
}

// Reads the window with nearest-cell resampling into rows of width cells of the given type. A
// lineSpace of 0 means rows without gaps, otherwise it is the distance between rows in bytes. The
// callers hold mMutex.
bool OrvGdalProvider::readWindow( GDALRasterBandH h, int bandNo, const Window &w, int width, int height, void *data, GDALDataType type,
                                  GSpacing lineSpace, OrvRasterBlockFeedback *feedback )
{
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG( extra );
  extra.eResampleAlg = GRIORA_NearestNeighbour;
  // Without this flag GDAL ignores the fractional window and samples from the whole-cell one,
  // which would shift the picked cells by up to a cell.
  extra.bFloatingPointWindowValidity = TRUE;
  extra.dfXOff = w.x0;
  extra.dfYOff = w.y0;
  extra.dfXSize = w.x1 - w.x0;
  extra.dfYSize = w.y1 - w.y0;
  if ( feedback )
  {
    extra.pfnProgress = progressCallback;
    extra.pProgressData = feedback;
  }
  OrvOgrErrorTrap trap;
  const CPLErr err = GDALRasterIOEx( h, GF_Read, w.xOff, w.yOff, w.xSize, w.ySize, data, width, height, type, 0, lineSpace, &extra );
  if ( err != CE_None )
  {
    // A read stopped by progressCallback() also ends in an error, but it is no failure: nothing is
    // recorded and the result is true. The buffer may then be filled only in part, so the caller
    // has to look at the feedback before using it.
    if ( feedback && feedback->isCancelled() )
      return true;
    setLastError( tr( "Raster" ), tr( "cannot read band %1: %2" ).arg( bandNo ).arg( trap.message() ) );
    return false;
  }
  return true;
}

// Tries the cheapest way first and falls through to the next one when it does not apply or fails,
// so each later way must fill the whole buffer again. The buffer has to hold width x height cells
// of dataType( bandNo ), rows without gaps.
bool OrvGdalProvider::readBlock( int bandNo, const OrvRectangle &viewExtent, int width, int height, void *data, OrvRasterBlockFeedback *feedback )
{
  QMutexLocker locker( &mMutex );
  GDALRasterBandH h = band( bandNo );
  Window w;
  if ( !h || !data || width <= 0 || height <= 0 || !window( viewExtent, w ) )
    return false;

  // Exactly one whole block of a band read as it is: straight into the
  // buffer, without a stop in GDAL's block cache (a copy, and memory that a
  // read of each block once does not need).
  if ( !mWarped && !mUpdate && width == w.xSize && height == w.ySize && std::fabs( w.x0 - w.xOff ) <= 1e-6 && std::fabs( w.y0 - w.yOff ) <= 1e-6
       && std::fabs( w.x1 - ( w.xOff + w.xSize ) ) <= 1e-6 && std::fabs( w.y1 - ( w.yOff + w.ySize ) ) <= 1e-6
       && GDALGetRasterDataType( h ) == toGdalType( dataType( bandNo ) ) )
  {
    // Reached only if the request maps one to one onto whole cells and the band's type needs no
    // conversion, since GDALReadBlock() neither resamples nor converts. Update mode is kept out
    // because this read passes by the block cache, where written cells may still wait.
    int blockWidth = 0, blockHeight = 0;
    GDALGetBlockSize( h, &blockWidth, &blockHeight );
    // With blocks of 256 x 256, a window at column 512 and row 256 is block (2, 1). GDAL fills a
    // whole block even at the raster's edge, so a part block does not qualify: in a raster 600
    // cells wide the last one has 600 - 512 = 88 columns and is left to readWindow().
    if ( blockWidth == width && blockHeight == height && w.xOff % blockWidth == 0 && w.yOff % blockHeight == 0 )
    {
      OrvOgrErrorTrap trap;
      if ( GDALReadBlock( h, w.xOff / blockWidth, w.yOff / blockHeight, data ) == CE_None )
        return true;
    }
  }

  // Much coarser than the data: only the rows that GDAL would sample.
  if ( mCellReader && w.y1 - w.y0 >= 2.0 * height
       && mCellReader->read( bandNo, w.x0, w.y0, w.x1 - w.x0, w.y1 - w.y0, width, height, data ) )
    return true;

  // Also the way for requests the cell reader turned down; whatever it left in the buffer is
  // overwritten. The row test before it needs at least two source rows per buffer row: 1000 rows
  // into 500 qualify, 1000 into 600 do not.
  return readWindow( h, bandNo, w, width, height, data, toGdalType( dataType( bandNo ) ), 0, feedback );
}

// False does not have to mean an error: it also sends strongly reduced requests back to the
// caller, to be read with readBlock(). lineStride counts floats, not bytes, and may exceed width
// when the caller's rows are longer; a stride of 300 becomes a line spacing of 1200 bytes.
bool OrvGdalProvider::readFloatBlock( int bandNo, const OrvRectangle &viewExtent, int width, int height, float *data, size_t lineStride,
                                      OrvRasterBlockFeedback *feedback )
{
  QMutexLocker locker( &mMutex );
  GDALRasterBandH h = band( bandNo );
  Window w;
  if ( !h || !data || width <= 0 || height <= 0 || lineStride < static_cast<size_t>( width ) || !window( viewExtent, w ) )
    return false;
  // Much coarser than the data: readBlock()'s sampling of rows does better.
  if ( mCellReader && w.y1 - w.y0 >= 2.0 * height )
    return false;
  // GDAL converts the cells as it reads them, into the caller's rows.
  return readWindow( h, bandNo, w, width, height, data, GDT_Float32, static_cast<GSpacing>( lineStride * sizeof( float ) ), feedback );
}

// Takes block numbers and not cell positions, and always reads through band(), so for a warped
// view they are blocks of the view. The buffer has to hold a full block, also at the raster's
// edge. Errors are not reported to the caller.
void OrvGdalProvider::readBlock( int bandNo, int xBlock, int yBlock, void *data )
{
  QMutexLocker locker( &mMutex );
  GDALRasterBandH h = band( bandNo );
  if ( !h || !data )
    return;
  OrvOgrErrorTrap trap;
  GDALReadBlock( h, xBlock, yBlock, data );
}

// The caller owns the image, which is returned in every case: transparent for an invalid provider,
// null for a size of 0. A raster with two bands is drawn in grey from the first.
QImage *OrvGdalProvider::draw( const OrvRectangle &viewExtent, int pixelWidth, int pixelHeight )
{
  auto *image = new QImage( std::max( 0, pixelWidth ), std::max( 0, pixelHeight ), QImage::Format_ARGB32_Premultiplied );
  image->fill( Qt::transparent );
  if ( !mValid || image->isNull() )
    return image;
  // Grey from the first band, or red, green and blue from the first three,
  // each stretched over its values in view.
  const int channels = mBandCount >= 3 ? 3 : 1;
  std::unique_ptr<OrvRasterBlock> blocks[3];
  double lo[3], hi[3];
  for ( int c = 0; c < channels; ++c )
  {
    blocks[c].reset( block( c + 1, viewExtent, pixelWidth, pixelHeight ) );
    // Starting from the opposite extremes lets the first valid cell set both limits. If a band has
    // no valid cell in view they stay crossed, but then the no-data test below skips every pixel
    // before the span is used.
    lo[c] = std::numeric_limits<double>::max();
    hi[c] = std::numeric_limits<double>::lowest();
    for ( quint64 i = 0; i < blocks[c]->cellCount(); ++i )
    {
      if ( blocks[c]->isNoData( i ) )
        continue;
      lo[c] = std::min( lo[c], blocks[c]->value( i ) );
      hi[c] = std::max( hi[c], blocks[c]->value( i ) );
    }
  }
  for ( int row = 0; row < pixelHeight; ++row )
  {
    QRgb *line = reinterpret_cast<QRgb *>( image->scanLine( row ) );
    for ( int col = 0; col < pixelWidth; ++col )
    {
      int rgb[3] = { 0, 0, 0 };
      bool noData = false;
      for ( int c = 0; c < channels; ++c )
      {
        if ( blocks[c]->isEmpty() || blocks[c]->isNoData( row, col ) )
        {
          noData = true;
          break;
        }
        const double span = hi[c] - lo[c];
        // With limits of 10 and 60, a value of 35 gives 25 / 50 * 255 = 127.5, rounded to 128.
        // When all valid cells are equal the span is 0, and the channel is set to 255 instead of
        // dividing by it.
        rgb[c] = span > 0 ? static_cast<int>( std::lround( ( blocks[c]->value( row, col ) - lo[c] ) / span * 255 ) ) : 255;
      }
      if ( noData )
        continue;
      // qRgb() sets full opacity, for which premultiplied and plain colours are the same, so the
      // value fits the image format. Pixels without data in any used channel were skipped and stay
      // transparent.
      line[col] = channels == 3 ? qRgb( rgb[0], rgb[1], rgb[2] ) : qRgb( rgb[0], rgb[0], rgb[0] );
    }
  }
  return image;
}

// Driver and metadata items come from mDataset, whereas size, origin and pixel size are those of
// the warped view if there is one. Texts taken from the file are escaped, since they may contain
// characters that HTML would read as markup.
QString OrvGdalProvider::metadata()
{
  QString html;
  if ( !mDataset )
    return html;
  GDALDriverH driver = GDALGetDatasetDriver( mDataset.get() );
  html += QStringLiteral( "<p class=\"glossy\">%1</p>\n" ).arg( tr( "GDAL provider" ) );
  html += QStringLiteral( "<p>%1 (%2)</p>\n" ).arg( QString::fromUtf8( GDALGetDriverLongName( driver ) ).toHtmlEscaped(),
          QString::fromUtf8( GDALGetDriverShortName( driver ) ).toHtmlEscaped() );
  html += QStringLiteral( "<p>%1: %2 x %3 x %4</p>\n" ).arg( tr( "Dimensions" ) ).arg( mWidth ).arg( mHeight ).arg( mBandCount );
  html += QStringLiteral( "<p>%1: %2</p>\n" ).arg( tr( "Origin" ), QString::number( mGeoTransform[0], 'g', 15 ) + ',' + QString::number( mGeoTransform[3], 'g', 15 ) );
  html += QStringLiteral( "<p>%1: %2,%3</p>\n" ).arg( tr( "Pixel Size" ), QString::number( mGeoTransform[1], 'g', 15 ), QString::number( mGeoTransform[5], 'g', 15 ) );
  char **md = GDALGetMetadata( mDataset.get(), nullptr );
  for ( int i = 0; md && md[i]; ++i )
    html += QStringLiteral( "<p>%1</p>\n" ).arg( QString::fromUtf8( md[i] ).toHtmlEscaped() );
  for ( int b = 1; b <= mBandCount; ++b )
  {
    html += QStringLiteral( "<p class=\"glossy\">%1</p>\n" ).arg( generateBandName( b ).toHtmlEscaped() );
    if ( srcHasNoDataValue( b ) )
      html += QStringLiteral( "<p>%1: %2</p>\n" ).arg( tr( "No Data Value" ), OrvRasterBlock::printValue( srcNoDataValue( b ) ) );
    html += QStringLiteral( "<p>%1: %2</p>\n" ).arg( tr( "Data Type" ), QString::fromUtf8( GDALGetDataTypeName( toGdalType( dataType( b ) ) ) ) );
  }
  return html;
}

// The base class finds the values; this method only formats them as text or HTML. Those formats
// put all bands into one entry with key 1, so unlike in the value format the key is not a band
// number. A null value is shown as "no data".
OrvRasterIdentifyResult OrvGdalProvider::identify( const OrvPoint &point, OrvRaster::IdentifyFormat format,
    const OrvRectangle &boundingBox, int width, int height, int dpi )
{
  if ( format == OrvRaster::IdentifyFormatValue )
    return OrvRasterDataProvider::identify( point, format, boundingBox, width, height, dpi );
  if ( format != OrvRaster::IdentifyFormatText && format != OrvRaster::IdentifyFormatHtml )
    return OrvRasterIdentifyResult( OrvError( tr( "Format not supported" ), tr( "Identify" ) ) );
  // Text and HTML: one line (table row) a band, in a single result entry.
  const QMap<int, QVariant> values = OrvRasterDataProvider::identify( point, OrvRaster::IdentifyFormatValue, boundingBox, width, height, dpi ).results();
  QStringList lines;
  for ( auto it = values.constBegin(); it != values.constEnd(); ++it )
  {
    const QString value = it.value().isNull() ? tr( "no data" ) : OrvRasterBlock::printValue( it.value().toDouble() );
    lines << ( format == OrvRaster::IdentifyFormatHtml ? makeTableCells( QStringList() << generateBandName( it.key() ) << value )
               : generateBandName( it.key() ) + QStringLiteral( " = " ) + value );
  }
  QMap<int, QVariant> results;
  results.insert( 1, format == OrvRaster::IdentifyFormatHtml ? QStringLiteral( "<table>%1</table>" ).arg( lines.join( QString() ) ) : lines.join( '\n' ) );
  return OrvRasterIdentifyResult( format, results );
}

QList<OrvRasterPyramid> OrvGdalProvider::buildPyramidList( QList<int> overviewList )
{
  QList<OrvRasterPyramid> pyramids;
  if ( !mValid || mWarped )
    return pyramids;
  // For 2000 x 1000 cells the levels are 2, 4 and 8, as 2000 / 8 = 250 is the first width within
  // 256. The test comes after the append, so even a small raster gets level 2.
  if ( overviewList.isEmpty() )
  {
    // Halve the size until the raster fits 256 cells a side.
    for ( int level = 2; level < 1 << 20; level *= 2 )
    {
      overviewList << level;
      if ( mWidth / level <= 256 && mHeight / level <= 256 )
        break;
    }
  }
  QMutexLocker locker( &mMutex );
  GDALRasterBandH h = GDALGetRasterBand( mDataset.get(), 1 );
  const int existing = GDALGetOverviewCount( h );
  for ( int level : qAsConst( overviewList ) )
  {
    if ( level < 2 )
      continue;
    OrvRasterPyramid p;
    p.level = level;
    // Sizes are rounded up, so that a rest of cells still gets a place: 1001 columns at level 2
    // make 501. An existing overview of 500 columns still matches by the tolerance below.
    p.xDim = static_cast<int>( std::ceil( static_cast<double>( mWidth ) / level ) );
    p.yDim = static_cast<int>( std::ceil( static_cast<double>( mHeight ) / level ) );
    for ( int i = 0; i < existing; ++i )
    {
      GDALRasterBandH o = GDALGetOverview( h, i );
      // GDAL rounds overview sizes either way: a cell's difference still matches.
      if ( std::abs( GDALGetRasterBandXSize( o ) - p.xDim ) <= 1 && std::abs( GDALGetRasterBandYSize( o ) - p.yDim ) <= 1 )
        p.exists = true;
    }
    pyramids << p;
  }
  return pyramids;
}

// The first of each pair is the name buildPyramids() accepts, in any case, and hands to GDAL in
// upper case; the second is the translated text for display.
QList<QPair<QString, QString>> OrvGdalProvider::resamplingMethods()
{
  return {
    { QStringLiteral( "NEAREST" ), tr( "Nearest Neighbour" ) },
    { QStringLiteral( "AVERAGE" ), tr( "Average" ) },
    { QStringLiteral( "GAUSS" ), tr( "Gauss" ) },
    { QStringLiteral( "CUBIC" ), tr( "Cubic" ) },
    { QStringLiteral( "CUBICSPLINE" ), tr( "Cubic Spline" ) },
    { QStringLiteral( "LANCZOS" ), tr( "Lanczos" ) },
    { QStringLiteral( "MODE" ), tr( "Mode" ) },
    { QStringLiteral( "NONE" ), tr( "None" ) },
  };
}

// Returns an empty string on success, and also when no entry is marked for building with a level
// of 2 or more; otherwise a fixed code that callers compare. All checks come before the lock and
// before anything is written.
QString OrvGdalProvider::buildPyramids( const QList<OrvRasterPyramid> &pyramidList, const QString &resamplingMethod,
                                        OrvRaster::RasterPyramidsFormat format, const QStringList &configOptions )
{
  if ( !mValid )
    return QStringLiteral( "FAILED_NOT_SUPPORTED" );
  if ( mWarped )
    return QStringLiteral( "ERROR_VIRTUAL" );
  bool known = false;
  for ( const auto &method : resamplingMethods() )
    known |= method.first.compare( resamplingMethod, Qt::CaseInsensitive ) == 0;
  if ( !known )
    return QStringLiteral( "ERROR_WRITE_FORMAT" );
  QList<int> levels;
  for ( const OrvRasterPyramid &p : pyramidList )
  {
    if ( p.build && p.level >= 2 )
      levels << p.level;
  }
  if ( levels.isEmpty() )
    return QString();

  const QString path = dataSourceUri( false );
  const QFileInfo info( path );
  // External overviews go beside the file; internal ones into it.
  if ( format == OrvRaster::PyramidsInternal )
  {
    if ( !info.exists() || !info.isWritable() )
      return QStringLiteral( "ERROR_WRITE_ACCESS" );
  }
  else if ( !info.exists() || !QFileInfo( info.absolutePath() ).isWritable() )
    return QStringLiteral( "ERROR_WRITE_ACCESS" );

  QStringList options = configOptions;
  if ( format == OrvRaster::PyramidsErdas )
    options << QStringLiteral( "USE_RRD=YES" );
  OrvGdalThreadOptions config( options );
  OrvOgrErrorTrap trap;
  QMutexLocker locker( &mMutex );
  OrvOgrDatasetH target;
  if ( format == OrvRaster::PyramidsInternal && !mUpdate )
  {
    // GDAL puts overviews into a GeoTIFF only through a handle opened for update; a read-only one
    // sends them to a separate file. So a second handle is opened for the build while mDataset
    // stays as it is.
    target.reset( GDALOpenEx( path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr ) );
    if ( !target )
      return QStringLiteral( "ERROR_WRITE_FORMAT" );
  }
  GDALDatasetH ds = target ? target.get() : mDataset.get();
  QVector<int> factors( levels.begin(), levels.end() );
  // A band count of 0 with a null list means all bands.
  const CPLErr err = GDALBuildOverviews( ds, resamplingMethod.toUpper().toUtf8().constData(), factors.size(), factors.data(),
                                         0, nullptr, nullptr, nullptr );
  if ( err != CE_None )
  {
    setLastError( tr( "Building pyramids failed." ), trap.message() );
    return trap.message().contains( QLatin1String( "permission" ), Qt::CaseInsensitive ) ? QStringLiteral( "ERROR_WRITE_ACCESS" )
           : QStringLiteral( "FAILED_NOT_SUPPORTED" );
  }
  // Closing the second handle writes the overviews out, so this has to come before the data set is
  // opened again. The lock is released next because reload() takes the mutex itself through
  // close().
  target.reset();
  locker.unlock();
  // Reopen so that reads see the new overviews.
  reload();
  return QString();
}

// Cells are written one to one, without resampling, and must be of the band's dataType(). A
// rectangle reaching outside the raster is refused as a whole, not clipped. GDAL may hold the
// cells in its block cache for a while before they reach the file.
bool OrvGdalProvider::write( void *data, int bandNo, int width, int height, int xOffset, int yOffset )
{
  QMutexLocker locker( &mMutex );
  if ( !mValid || !mUpdate || mWarped || !data || bandNo < 1 || bandNo > mBandCount || width <= 0 || height <= 0
       || xOffset < 0 || yOffset < 0 || xOffset + width > mWidth || yOffset + height > mHeight )
    return false;
  OrvOgrErrorTrap trap;
  GDALRasterBandH h = GDALGetRasterBand( mDataset.get(), bandNo );
  if ( GDALRasterIO( h, GF_Write, xOffset, yOffset, width, height, data, width, height, toGdalType( dataType( bandNo ) ), 0, 0 ) != CE_None )
  {
    setLastError( tr( "Raster" ), tr( "cannot write band %1: %2" ).arg( bandNo ).arg( trap.message() ) );
    return false;
  }
  return true;
}

bool OrvGdalProvider::remove()
{
  if ( !mDataset )
    return false;
  // Fetched while the data set is open, since it cannot be asked afterwards. The driver belongs to
  // GDAL and outlives the data set, which is closed before deletion because an open file cannot be
  // deleted on some platforms.
  GDALDriverH driver = GDALGetDatasetDriver( mDataset.get() );
  close();
  mValid = false;
  OrvOgrErrorTrap trap;
  return GDALDeleteDataset( driver, dataSourceUri( false ).toUtf8().constData() ) == CE_None;
}

// An empty string means the options are valid; anything else is a message for the user. The option
// list made for GDAL belongs to this method and is freed on the one path that creates it.
QString OrvGdalProvider::validateCreationOptions( const QStringList &createOptions, const QString &format )
{
  OrvOgrUtils::registerDrivers();
  GDALDriverH driver = GDALGetDriverByName( format.toUtf8().constData() );
  if ( !driver )
    return tr( "unknown format %1" ).arg( format );
  OrvOgrErrorTrap trap;
  char **options = OrvOgrUtils::toCsl( createOptions );
  const bool ok = GDALValidateCreationOptions( driver, options );
  CSLDestroy( options );
  if ( ok )
    return QString();
  const QString message = trap.message();
  return message.isEmpty() ? tr( "invalid creation options" ) : message;
}

// An empty string means valid, as in validateCreationOptions(). Only the first offending option is
// reported, and only keys are checked, not their values.
QString OrvGdalProvider::validatePyramidsConfigOptions( OrvRaster::RasterPyramidsFormat pyramidsFormat,
    const QStringList &configOptions, const QString &fileFormat )
{
  if ( pyramidsFormat == OrvRaster::PyramidsErdas )
  {
    if ( !configOptions.isEmpty() )
      return tr( "Erdas Imagine format does not support config options" );
    return QString();
  }
  if ( pyramidsFormat == OrvRaster::PyramidsInternal && fileFormat != QLatin1String( "GTiff" ) )
    return tr( "Internal pyramids format only supported for GTiff" );
  for ( const QString &option : configOptions )
  {
    // A position of 0 means an empty key and -1 no equals sign at all; both are refused.
    // COMPRESS_OVERVIEW=DEFLATE passes by its ending, while COMPRESS=DEFLATE is turned down
    // because its key does not name an overview setting.
    const int eq = option.indexOf( '=' );
    if ( eq <= 0 )
      return tr( "Invalid pyramids option %1: expected KEY=VALUE" ).arg( option );
    const QString key = option.left( eq ).trimmed();
    if ( !key.endsWith( QLatin1String( "_OVERVIEW" ) ) && !key.startsWith( QLatin1String( "GDAL_TIFF_OVR" ) ) && key != QLatin1String( "BIGTIFF_OVERVIEW" ) )
      return tr( "Invalid pyramids option %1" ).arg( key );
  }
  return QString();
}
