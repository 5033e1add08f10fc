/*
 * Loads a raster through a data provider and draws it by a pipe of provider, renderer, filters and
 * projector. setDataProvider() rebuilds the pipe from nothing and picks a raster type, from which
 * setDefaultRenderer() chooses a renderer and, for gray and multiband ones, a contrast
 * enhancement. readSymbology() lays a saved style over that default, so a provider has to be set
 * first. The pipe owns its elements; mDataProvider is a plain pointer to one of them and is
 * cleared when the pipe is emptied.
 */
#include "raster/orvrasterlayer.h"

#include <cmath>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPainter>

#include <gdal.h>

#include "raster/orvbrightnesscontrastfilter.h"
#include "raster/orvcolorrampshader.h"
#include "raster/orvhillshaderenderer.h"
#include "raster/orvhuesaturationfilter.h"
#include "rendering/orvmaptopixel.h"
#include "raster/orvmultibandcolorrenderer.h"
#include "raster/orvpalettedrasterrenderer.h"
#include "layers/orvprojectfiletransform.h"
#include "providers/orvproviderregistry.h"
#include "raster/orvpseudocolorshader.h"
#include "raster/orvrasterbandstats.h"
#include "raster/orvrasterdrawer.h"
#include "raster/orvrasteriterator.h"
#include "raster/orvrasterlayerrenderer.h"
#include "raster/orvrasterprojector.h"
#include "raster/orvrasterrenderer.h"
#include "raster/orvrasterresamplefilter.h"
#include "raster/orvrastershader.h"
#include "raster/orvrasterviewport.h"
#include "raster/orvsinglebandcolordatarenderer.h"
#include "raster/orvsinglebandgrayrenderer.h"
#include "raster/orvsinglebandpseudocolorrenderer.h"

namespace
{
  //! A renderer of a "rasterrenderer" element, by its type.
  OrvRasterRenderer *rendererFromElement( const QDomElement &elem, OrvRasterInterface *input )
  {
    // A type absent from this table gives null, which readSymbology() reports as an error, so a
    // new kind of renderer needs an entry here before it can be loaded from a style.
    typedef OrvRasterRenderer *( *Create )( const QDomElement &, OrvRasterInterface * );
    static const QMap<QString, Create> kinds {
      { QStringLiteral( "singlebandgray" ), &OrvSingleBandGrayRenderer::create },
      { QStringLiteral( "singlebandpseudocolor" ), &OrvSingleBandPseudoColorRenderer::create },
      { QStringLiteral( "singlebandcolordata" ), &OrvSingleBandColorDataRenderer::create },
      { QStringLiteral( "multibandcolor" ), &OrvMultiBandColorRenderer::create },
      { QStringLiteral( "paletted" ), &OrvPalettedRasterRenderer::create },
      { QStringLiteral( "hillshade" ), &OrvHillshadeRenderer::create },
    };
    const Create create = kinds.value( elem.attribute( QStringLiteral( "type" ) ), nullptr );
    return create ? create( elem, input ) : nullptr;
  }
}

// Fractions of the valid cells handed to cumulativeCut(): of 1000 valid cells about 20 lie below
// the lower limit and about 20 above the upper one, so a few outliers do not set the stretch.
const double OrvRasterLayer::CUMULATIVE_CUT_LOWER = 0.02;
const double OrvRasterLayer::CUMULATIVE_CUT_UPPER = 0.98;
// A number of cells, kept as a double and cast to int where a sample size is passed.
const double OrvRasterLayer::SAMPLE_SIZE = 250000;

OrvRasterLayer::OrvRasterLayer()
  : OrvMapLayer( RasterLayer )
{
  init();
}

OrvRasterLayer::OrvRasterLayer( const QString &path, const QString &baseName, bool loadDefaultStyleFlag )
  : OrvRasterLayer( path, baseName, QStringLiteral( "gdal" ), loadDefaultStyleFlag )
{
}

OrvRasterLayer::OrvRasterLayer( const QString &uri, const QString &baseName, const QString &providerKey, bool loadDefaultStyleFlag )
  : OrvMapLayer( RasterLayer, baseName, uri )
  , mProviderKey( providerKey )
{
  init();
  if ( !baseName.isNull() )
    setName( baseName );
  setDataProvider( providerKey );
  // The ok flag is not looked at, so a layer without a default style is still valid and keeps the
  // renderer that setDataProvider() chose from the data.
  if ( isValid() && loadDefaultStyleFlag )
  {
    bool ok = false;
    loadDefaultStyle( ok );
  }
}

OrvRasterLayer::~OrvRasterLayer()
{
  closeDataProvider();
}

void OrvRasterLayer::init()
{
  mRasterType = GrayOrUndefined;
}

void OrvRasterLayer::closeDataProvider()
{
  // The pipe owns the provider; the elements go from the last one.
  while ( mPipe.size() > 0 )
  {
    // If the pipe refuses to remove an element its size does not change, and without the break the
    // loop would not end.
    if ( !mPipe.remove( mPipe.size() - 1 ) )
      break;
  }
  // The object went with the pipe, so the pointer has to be cleared too; the other methods test it
  // to tell whether there is a provider.
  mDataProvider = nullptr;
}

// Builds the whole pipe anew, so an earlier renderer and earlier filter settings are lost. The
// layer is marked invalid at the start and valid only in the last step; each early return
// therefore leaves it invalid, with an error appended.
void OrvRasterLayer::setDataProvider( const QString &provider )
{
  closeDataProvider();
  setValid( false );
  mProviderKey = provider;
  mRasterType = GrayOrUndefined;
  OrvDataProvider *p = OrvProviderRegistry::instance()->provider( provider, mDataSource );
  mDataProvider = qobject_cast<OrvRasterDataProvider *>( p );
  if ( !mDataProvider )
  {
    // Here p is either null, which delete accepts, or a provider that is not a raster one.
    delete p;
    appendError( OrvErrorMessage( tr( "Cannot instantiate the '%1' data provider" ).arg( provider ), tr( "Raster layer" ) ) );
    return;
  }
  if ( !mPipe.set( mDataProvider ) )
  {
    // The pipe did not take the provider, so it is still this method's to delete.
    delete mDataProvider;
    mDataProvider = nullptr;
    appendError( OrvErrorMessage( tr( "The '%1' data provider cannot start a raster pipe" ).arg( provider ), tr( "Raster layer" ) ) );
    return;
  }
  if ( !mDataProvider->isValid() )
  {
    // The invalid provider stays in the pipe and in mDataProvider, so a non-null pointer does not
    // mean a valid layer; isValid() tells that.
    setSourceError( provider, mDataProvider->error() );
    appendError( OrvErrorMessage( tr( "Provider is not valid (provider: %1, URI: %2)" ).arg( provider, mDataSource ), tr( "Raster layer" ) ) );
    return;
  }
  connect( mDataProvider, &OrvRasterDataProvider::progress, this, &OrvRasterLayer::onProgress );
  connect( mDataProvider, &OrvRasterDataProvider::statusChanged, this, &OrvRasterLayer::statusChanged );
  connect( mDataProvider, static_cast<void ( OrvDataProvider::* )()>( &OrvDataProvider::dataChanged ), this, &OrvMapLayer::dataChanged );

  setExtent( mDataProvider->extent() );
  setCrs( mDataProvider->crs(), false );
  mLastModified = lastModified( mDataSource );

  const int bands = mDataProvider->bandCount();
  // Band 1 alone decides between colour data and palette, before the band count is looked at:
  // three bands with a palette on the first make a Palette layer, not a Multiband one. A single
  // plain band keeps GrayOrUndefined.
  if ( OrvRasterBlock::typeIsColor( mDataProvider->dataType( 1 ) ) )
    mRasterType = ColorLayer;
  else if ( mDataProvider->colorInterpretation( 1 ) == OrvRaster::PaletteIndex )
    mRasterType = Palette;
  else if ( mDataProvider->colorInterpretation( 1 ) == OrvRaster::ContinuousPalette )
    mRasterType = Palette;
  else if ( bands > 1 )
    mRasterType = Multiband;

  // The choice depends on mRasterType, so it has to come after the tests above.
  setDefaultRenderer();
  mPipe.set( new OrvBrightnessContrastFilter() );
  mPipe.set( new OrvHueSaturationFilter() );
  mPipe.set( new OrvRasterResampleFilter() );
  mPipe.set( new OrvRasterProjector() );
  setValid( true );
}

// The extent is read again because the reloaded data may cover another area. The renderer and its
// contrast limits stay as they were.
void OrvRasterLayer::reload()
{
  if ( mDataProvider )
  {
    mDataProvider->reloadData();
    setExtent( mDataProvider->extent() );
  }
}

// Lets GDAL try to open the file and gives the reason in retError when the answer is false; on
// success retError is left untouched.
bool OrvRasterLayer::isValidRasterFileName( const QString &fileNameQString, QString &retError )
{
  if ( fileNameQString.isEmpty() )
  {
    retError = tr( "no file name given" );
    return false;
  }
  // GDAL can open nothing before its drivers are registered; when some are registered already,
  // this step is skipped.
  if ( GDALGetDriverCount() == 0 )
    GDALAllRegister();
  // The quiet handler stops GDAL from printing a failure but still lets it record the message, and
  // the reset drops an older message that could be taken for this one. The push needs its pop
  // before the first return below.
  CPLPushErrorHandler( CPLQuietErrorHandler );
  CPLErrorReset();
  GDALDatasetH ds = GDALOpenEx( fileNameQString.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  // The message sits in a buffer of GDAL's own, so it is copied before further GDAL calls can
  // change it.
  const QString message = QString::fromUtf8( CPLGetLastErrorMsg() );
  CPLPopErrorHandler();
  if ( !ds )
  {
    retError = message.isEmpty() ? tr( "not a raster GDAL can read" ) : message;
    return false;
  }
  // A container file may have no bands of its own and only list subdatasets; it is accepted too.
  const bool bands = GDALGetRasterCount( ds ) > 0 || GDALGetMetadata( ds, "SUBDATASETS" );
  GDALClose( ds );
  if ( !bands )
    retError = tr( "no raster bands" );
  return bands;
}

bool OrvRasterLayer::isValidRasterFileName( const QString &fileNameQString )
{
  QString retError;
  return isValidRasterFileName( fileNameQString, retError );
}

// The newest time among the file and its companions, or an invalid time when none of them exists.
QDateTime OrvRasterLayer::lastModified( const QString &name )
{
  const QFileInfo info( name );
  QDateTime t = info.exists() ? info.lastModified() : QDateTime();
  // Companion files (world file, overviews, auxiliary metadata) count too.
  const QString base = info.absolutePath() + '/' + info.completeBaseName();
  for ( const QString &suffix : { QStringLiteral( ".ovr" ), QStringLiteral( ".aux.xml" ), QStringLiteral( ".wld" ), QStringLiteral( ".tfw" ) } )
  {
    // Both ways of naming are tried: for /data/dem.tif these are /data/dem.tif.ovr and
    // /data/dem.ovr.
    for ( const QString &candidate : { info.absoluteFilePath() + suffix, base + suffix } )
    {
      const QFileInfo companion( candidate );
      if ( companion.exists() && ( !t.isValid() || companion.lastModified() > t ) )
        t = companion.lastModified();
    }
  }
  return t;
}

int OrvRasterLayer::bandCount() const
{
  return mDataProvider ? mDataProvider->bandCount() : 0;
}

QString OrvRasterLayer::bandName( int bandNoInt ) const
{
  return mDataProvider ? mDataProvider->generateBandName( bandNoInt ) : QString();
}

int OrvRasterLayer::width() const
{
  return mDataProvider ? mDataProvider->xSize() : 0;
}

int OrvRasterLayer::height() const
{
  return mDataProvider ? mDataProvider->ySize() : 0;
}

// The width of a cell in map units, or 1 when the provider reports no size. The test for zero
// columns keeps the division defined.
double OrvRasterLayer::rasterUnitsPerPixelX() const
{
  if ( !mDataProvider || !( mDataProvider->capabilities() & OrvRasterInterface::Size ) || mDataProvider->xSize() == 0 )
    return 1;
  return mDataProvider->extent().width() / mDataProvider->xSize();
}

double OrvRasterLayer::rasterUnitsPerPixelY() const
{
  if ( !mDataProvider || !( mDataProvider->capabilities() & OrvRasterInterface::Size ) || mDataProvider->ySize() == 0 )
    return 1;
  return mDataProvider->extent().height() / mDataProvider->ySize();
}

QString OrvRasterLayer::providerType() const
{
  return mProviderKey;
}

// Without a provider only the base class text is returned. The provider key, the CRS id and the
// extent are escaped because they are plain text, while the provider's own metadata is appended as
// it comes and so has to be HTML already.
QString OrvRasterLayer::metadata()
{
  QString html = OrvMapLayer::metadata();
  if ( !mDataProvider )
    return html;
  html += QStringLiteral( "<p class=\"glossy\">%1</p>\n<p>%2</p>\n" ).arg( tr( "Driver" ), mProviderKey.toHtmlEscaped() );
  html += mDataProvider->metadata();
  html += QStringLiteral( "<p class=\"glossy\">%1</p>\n<p>%2</p>\n" ).arg( tr( "Number of bands" ) ).arg( bandCount() );
  html += QStringLiteral( "<p class=\"glossy\">%1</p>\n<p>%2 x %3</p>\n" ).arg( tr( "Size" ) ).arg( width() ).arg( height() );
  html += QStringLiteral( "<p class=\"glossy\">%1</p>\n<p>%2</p>\n" ).arg( tr( "Layer Spatial Reference System" ), crs().authid().toHtmlEscaped() );
  html += QStringLiteral( "<p class=\"glossy\">%1</p>\n<p>%2</p>\n" ).arg( tr( "Layer Extent (layer original source projection)" ), extent().toString().toHtmlEscaped() );
  return html;
}

QDateTime OrvRasterLayer::timestamp() const
{
  return mDataProvider ? mDataProvider->timestamp() : QDateTime();
}

QStringList OrvRasterLayer::subLayers() const
{
  return mDataProvider ? mDataProvider->subLayers() : QStringList();
}

void OrvRasterLayer::setLayerOrder( const QStringList &layers )
{
  if ( mDataProvider )
    mDataProvider->setLayerOrder( layers );
}

void OrvRasterLayer::setSubLayerVisibility( const QString &name, bool vis )
{
  if ( mDataProvider )
    mDataProvider->setSubLayerVisibility( name, vis );
}

QPixmap OrvRasterLayer::paletteAsPixmap( int bandNumber )
{
  // Band numbers start at 1, and the range is tested before the provider is asked about the band.
  if ( !mDataProvider || bandNumber < 1 || bandNumber > bandCount()
       || mDataProvider->colorInterpretation( bandNumber ) != OrvRaster::PaletteIndex )
    return QPixmap();
  const QList<OrvColorRampShader::ColorRampItem> table = mDataProvider->colorTable( bandNumber );
  if ( table.isEmpty() )
    return QPixmap();
  // One cell per entry, in rows of a square.
  const int side = static_cast<int>( std::ceil( std::sqrt( static_cast<double>( table.size() ) ) ) );
  // The side is the square root rounded up: 10 entries give 4 x 4 cells, entry 9 goes to column 1
  // of row 2, and the last 6 cells stay transparent.
  QImage image( side, side, QImage::Format_ARGB32 );
  image.fill( Qt::transparent );
  for ( int i = 0; i < table.size(); ++i )
    image.setPixel( i % side, i / side, table.at( i ).color.rgba() );
  return QPixmap::fromImage( image );
}

OrvRasterRenderer *OrvRasterLayer::renderer() const
{
  return mPipe.renderer();
}

OrvBrightnessContrastFilter *OrvRasterLayer::brightnessFilter() const
{
  return mPipe.brightnessFilter();
}

OrvHueSaturationFilter *OrvRasterLayer::hueSaturationFilter() const
{
  return mPipe.hueSaturationFilter();
}

OrvRasterResampleFilter *OrvRasterLayer::resampleFilter() const
{
  return mPipe.resampleFilter();
}

// Takes over the renderer whatever the result: the pipe owns it on success and it is deleted on
// failure, so after false the caller must not use its pointer again. Null and the current renderer
// give true without a change or a signal.
bool OrvRasterLayer::setRenderer( OrvRasterRenderer *renderer )
{
  if ( !renderer || renderer == mPipe.renderer() )
    return true;
  if ( !mPipe.set( renderer ) )
  {
    delete renderer;
    return false;
  }
  emit rendererChanged();
  emit styleChanged();
  return true;
}

// Gives the first matching band, or 0 for none; since band numbers start at 1, callers can use the
// result as a condition. Without a provider bandCount() is 0 and the loop does not run.
int OrvRasterLayer::bandOfColor( int colorInterpretation ) const
{
  for ( int band = 1; band <= bandCount(); ++band )
  {
    if ( mDataProvider->colorInterpretation( band ) == colorInterpretation )
      return band;
  }
  return 0;
}

// Goes by the raster type first and the band count second. A Palette layer with an empty colour
// table falls through to the multiband or gray case, so the renderer need not match mRasterType.
void OrvRasterLayer::setDefaultRenderer()
{
  if ( !mDataProvider || bandCount() < 1 )
    return;
  OrvRasterRenderer *renderer = nullptr;
  bool enhance = false;
  const int red = bandOfColor( OrvRaster::RedBand );
  const int green = bandOfColor( OrvRaster::GreenBand );
  const int blue = bandOfColor( OrvRaster::BlueBand );
  if ( mRasterType == ColorLayer )
  {
    renderer = new OrvSingleBandColorDataRenderer( mDataProvider, 1 );
  }
  else if ( mRasterType == Palette && !mDataProvider->colorTable( 1 ).isEmpty() )
  {
    const QList<OrvColorRampShader::ColorRampItem> table = mDataProvider->colorTable( 1 );
    // The renderer's colours are indexed by cell value.
    int size = 0;
    // The vectors need a slot for the largest value: entries for 0, 5 and 12 give 13 slots, and
    // those without an entry keep an invalid colour and an empty label.
    for ( const OrvColorRampShader::ColorRampItem &item : table )
      size = std::max( size, static_cast<int>( item.value ) + 1 );
    QVector<QColor> colors( size );
    QVector<QString> labels( size );
    for ( const OrvColorRampShader::ColorRampItem &item : table )
    {
      const int index = static_cast<int>( item.value );
      // The index is the cell value itself, so an entry with a negative value has no slot.
      if ( index < 0 )
        continue;
      colors[index] = item.color;
      labels[index] = item.label;
    }
    renderer = new OrvPalettedRasterRenderer( mDataProvider, 1, colors, labels );
  }
  else if ( bandCount() >= 3 )
  {
    // Bands marked red, green and blue, or the first three.
    const bool marked = red && green && blue;
    // The marks count only together: with red and green marked but no blue, bands 1, 2 and 3 are
    // used in that order.
    auto *multi = new OrvMultiBandColorRenderer( mDataProvider, marked ? red : 1, marked ? green : 2, marked ? blue : 3 );
    if ( const int alpha = bandOfColor( OrvRaster::AlphaBand ) )
      multi->setAlphaBand( alpha );
    renderer = multi;
    enhance = true;
  }
  else
  {
    renderer = new OrvSingleBandGrayRenderer( mDataProvider, 1 );
    enhance = true;
  }
  if ( !mPipe.set( renderer ) )
  {
    delete renderer;
    return;
  }
  // Palettes and colour data already hold final colours, so they get no enhancement. This has to
  // follow mPipe.set(), because setDefaultContrastEnhancement() works on the renderer found in the
  // pipe.
  if ( enhance )
    setDefaultContrastEnhancement();
}

// Finds the value range for a contrast stretch. Even after false, min and max are usable: they
// start as the range of the data type and are replaced only by limits that were really found. The
// caller must make sure that there is a provider and that the band exists.
bool OrvRasterLayer::bandLimits( int band, OrvRaster::ContrastEnhancementLimits limits, const OrvRectangle &extent, int sampleSize,
                                 double &min, double &max ) const
{
  const Orvo::DataType type = mDataProvider->dataType( band );
  min = OrvContrastEnhancement::minimumValuePossible( type );
  max = OrvContrastEnhancement::maximumValuePossible( type );
  switch ( limits )
  {
    case OrvRaster::ContrastEnhancementMinMax:
    {
      const OrvRasterBandStats stats = mDataProvider->bandStatistics( band, OrvRasterBandStats::Min | OrvRasterBandStats::Max, extent, sampleSize );
      // Without a single valid cell the statistics say nothing, so the range of the type is kept.
      if ( stats.elementCount == 0 )
        return false;
      min = stats.minimumValue;
      max = stats.maximumValue;
      return true;
    }
    case OrvRaster::ContrastEnhancementStdDev:
    {
      const OrvRasterBandStats stats = mDataProvider->bandStatistics( band, OrvRasterBandStats::Mean | OrvRasterBandStats::StdDev, extent, sampleSize );
      if ( stats.elementCount == 0 )
        return false;
      // Two deviations to either side: a mean of 100 and a deviation of 15 give 70 to 130. The
      // result is not clipped to the data type, so a mean of 10 and a deviation of 20 give -30 to
      // 50.
      min = stats.mean - 2.0 * stats.stdDev;
      max = stats.mean + 2.0 * stats.stdDev;
      return true;
    }
    case OrvRaster::ContrastEnhancementCumulativeCut:
    {
      double lower = 0, upper = 0;
      mDataProvider->cumulativeCut( band, CUMULATIVE_CUT_LOWER, CUMULATIVE_CUT_UPPER, lower, upper, extent, sampleSize );
      // NaN in either limit is taken as no result. The cut goes into local variables first, so
      // that min and max still hold the range of the type in that case.
      if ( std::isnan( lower ) || std::isnan( upper ) )
        return false;
      min = lower;
      max = upper;
      return true;
    }
    default:
      // Other choices, such as ContrastEnhancementNone, use the full range of the type and read no
      // cells.
      return true;
  }
}

// Only gray and multiband renderers take an enhancement; with another renderer nothing is changed
// and no signal is sent.
void OrvRasterLayer::setContrastEnhancement( OrvContrastEnhancement::ContrastEnhancementAlgorithm algorithm,
    OrvRaster::ContrastEnhancementLimits limits, const OrvRectangle &extent, int sampleSize, bool generateLookupTableFlag )
{
  if ( !mDataProvider )
    return;
  OrvRasterRenderer *renderer = mPipe.renderer();
  auto *gray = dynamic_cast<OrvSingleBandGrayRenderer *>( renderer );
  auto *multi = dynamic_cast<OrvMultiBandColorRenderer *>( renderer );
  if ( !gray && !multi )
    return;

  auto enhancementFor = [&]( int band ) -> OrvContrastEnhancement * {
    // A channel of a multiband renderer may have no band; it then gets null in place of an
    // enhancement.
    if ( band < 1 || band > bandCount() )
      return nullptr;
    auto *ce = new OrvContrastEnhancement( mDataProvider->dataType( band ) );
    double min = 0, max = 0;
    // The result is not needed, as min and max hold the range of the type when no limits were
    // found.
    bandLimits( band, limits, extent, sampleSize, min, max );
    // Both limits go in with false, so that only the last call carries the caller's lookup table
    // flag, when the range is complete.
    ce->setMinimumValue( min, false );
    ce->setMaximumValue( max, false );
    ce->setContrastEnhancementAlgorithm( algorithm, generateLookupTableFlag );
    return ce;
  };
  if ( gray )
  {
    gray->setContrastEnhancement( enhancementFor( gray->grayBand() ) );
  }
  else
  {
    // Each channel gets the limits of its own band. With bands of 0 to 500 and 0 to 4000, one
    // shared range would leave the first channel dark.
    multi->setRedContrastEnhancement( enhancementFor( multi->redBand() ) );
    multi->setGreenContrastEnhancement( enhancementFor( multi->greenBand() ) );
    multi->setBlueContrastEnhancement( enhancementFor( multi->blueBand() ) );
  }
  emit styleChanged();
}

void OrvRasterLayer::setDefaultContrastEnhancement()
{
  if ( !mDataProvider )
    return;
  OrvRasterRenderer *renderer = mPipe.renderer();
  if ( auto *multi = dynamic_cast<OrvMultiBandColorRenderer *>( renderer ) )
  {
    // Multiband data is shown unstretched only if each band in use is Byte; one band of another
    // type is enough for all channels to be stretched.
    bool bytes = true;
    for ( int band : multi->usesBands() )
      bytes = bytes && mDataProvider->dataType( band ) == Orvo::Byte;
    if ( bytes )
    {
      setContrastEnhancement( OrvContrastEnhancement::NoEnhancement, OrvRaster::ContrastEnhancementNone );
      return;
    }
  }
  // Gray renderers come here for Byte data as well, since the exception above is for multiband
  // ones.
  setContrastEnhancement( OrvContrastEnhancement::StretchToMinimumMaximum, OrvRaster::ContrastEnhancementCumulativeCut );
}

// Style names are compared in lower case. An unknown name leaves the renderer null, and the layer
// keeps the one it has.
void OrvRasterLayer::setDrawingStyle( const QString &drawingStyle )
{
  if ( !mDataProvider )
    return;
  const QString style = drawingStyle.toLower();
  OrvRasterRenderer *renderer = nullptr;
  if ( style == QLatin1String( "singlebandgray" ) || style == QLatin1String( "multibandsinglebandgray" )
       || style == QLatin1String( "palettedsinglebandgray" ) )
  {
    renderer = new OrvSingleBandGrayRenderer( mDataProvider, 1 );
  }
  else if ( style == QLatin1String( "singlebandpseudocolor" ) || style == QLatin1String( "multibandsinglebandpseudocolor" )
            || style == QLatin1String( "palettedsinglebandpseudocolor" ) )
  {
    double min = 0, max = 0;
    // A band without valid cells still gets a usable shader, over the range of its data type. The
    // sample size limits how many cells are read for the range.
    bandLimits( 1, OrvRaster::ContrastEnhancementMinMax, OrvRectangle(), static_cast<int>( SAMPLE_SIZE ), min, max );
    auto *shader = new OrvRasterShader( min, max );
    shader->setRasterShaderFunction( new OrvPseudoColorShader( min, max ) );
    renderer = new OrvSingleBandPseudoColorRenderer( mDataProvider, 1, shader );
  }
  else if ( style == QLatin1String( "singlebandcolordatastyle" ) )
  {
    renderer = new OrvSingleBandColorDataRenderer( mDataProvider, 1 );
  }
  else if ( style == QLatin1String( "palettedcolor" ) || style == QLatin1String( "multibandcolor" )
            || style == QLatin1String( "palettedmultibandcolor" ) )
  {
    // setDefaultRenderer() chooses by mRasterType, so the wanted type is set for that call only
    // and then put back. It remains a wish: "multibandcolor" on a layer with two bands still ends
    // in a gray renderer.
    const LayerType type = mRasterType;
    mRasterType = style == QLatin1String( "palettedcolor" ) ? Palette : Multiband;
    setDefaultRenderer();
    mRasterType = type;
    return;
  }
  // The order of the conditions matters: a refused renderer has been deleted by setRenderer(), so
  // the cast must not be reached then. The pseudocolor renderer already has its range from above.
  if ( renderer && setRenderer( renderer ) && dynamic_cast<OrvSingleBandGrayRenderer *>( renderer ) )
    setDefaultContrastEnhancement();
}

OrvRasterLegendItemList OrvRasterLayer::legendSymbologyItems() const
{
  OrvRasterLegendItemList items;
  if ( const OrvRasterRenderer *renderer = mPipe.renderer() )
    renderer->legendSymbologyItems( items );
  return items;
}

OrvMapLayerRenderer *OrvRasterLayer::createMapRenderer( OrvRenderContext &rendererContext )
{
  return new OrvRasterLayerRenderer( this, rendererContext );
}

bool OrvRasterLayer::draw( OrvRenderContext &rendererContext )
{
  // The new renderer is owned here, and render() runs to its end before it is deleted.
  std::unique_ptr<OrvMapLayerRenderer> renderer( createMapRenderer( rendererContext ) );
  return renderer && renderer->render();
}

void OrvRasterLayer::draw( QPainter *theQPainter, OrvRasterViewPort *myRasterViewPort, const OrvMapToPixel *theQgsMapToPixel )
{
  if ( !theQPainter || !myRasterViewPort || !mPipe.last() || !mPipe.renderer() )
    return;
  // Reading starts at the end of the pipe: elements pull from their inputs, so the drawer gets
  // blocks that have passed the renderer and the filters.
  OrvRasterIterator iterator( mPipe.last() );
  OrvRasterDrawer drawer( &iterator );
  drawer.draw( theQPainter, myRasterViewPort, theQgsMapToPixel );
}

QImage OrvRasterLayer::previewAsImage( QSize size, const QColor &bgColor, QImage::Format format )
{
  QImage image( size, format );
  // A size with no width or height gives a null image, so this return also keeps zero out of the
  // divisions below.
  if ( image.isNull() )
    return image;
  image.fill( bgColor );
  const OrvRectangle ext = extent();
  if ( !mDataProvider || ext.isEmpty() )
    return image;

  // The whole raster at one scale for both axes, centred.
  const double scale = std::max( ext.width() / size.width(), ext.height() / size.height() );
  // The short side of a very long raster could round to 0 pixels, so at least one is kept.
  const int width = std::max( 1, static_cast<int>( std::lround( ext.width() / scale ) ) );
  const int height = std::max( 1, static_cast<int>( std::lround( ext.height() / scale ) ) );
  OrvRasterViewPort viewPort;
  viewPort.mTopLeftPoint = OrvPoint( ( size.width() - width ) / 2, ( size.height() - height ) / 2 );
  viewPort.mBottomRightPoint = OrvPoint( viewPort.mTopLeftPoint.x() + width, viewPort.mTopLeftPoint.y() + height );
  viewPort.mWidth = width;
  viewPort.mHeight = height;
  viewPort.mDrawnExtent = ext;
  // Source and destination are the same, so the preview shows the raster in its own coordinates.
  viewPort.mSrcCRS = crs();
  viewPort.mDestCRS = crs();

  QPainter painter( &image );
  draw( &painter, &viewPort );
  painter.end();
  return image;
}

QPixmap OrvRasterLayer::previewAsPixmap( QSize size, const QColor &bgColor )
{
  return QPixmap::fromImage( previewAsImage( size, bgColor ) );
}

void OrvRasterLayer::showProgress( int value )
{
  emit progressUpdate( value );
}

void OrvRasterLayer::showStatusMessage( const QString &message )
{
  emit statusChanged( message );
}

void OrvRasterLayer::onProgress( int type, double progress, const QString &message )
{
  Q_UNUSED( type )
  Q_UNUSED( message )
  emit progressUpdate( static_cast<int>( std::lround( progress ) ) );
}

void OrvRasterLayer::updateProgress( int progress, int total )
{
  // Without a positive total no signal is sent, so receivers can divide by it.
  if ( total > 0 )
    emit drawingProgress( progress, total );
}

// Applies the no-data settings, then the renderer, then the filters. What the style does not
// mention stays as it is, so a partial style is accepted. When the renderer part fails, the
// no-data settings have already been changed.
bool OrvRasterLayer::readSymbology( const QDomNode &node, QString &errorMessage )
{
  Q_UNUSED( errorMessage )
  if ( !mDataProvider )
    return false;
  // The no-data settings of each band.
  const QDomElement noData = node.firstChildElement( QStringLiteral( "noData" ) );
  for ( QDomElement list = noData.firstChildElement( QStringLiteral( "noDataList" ) ); !list.isNull(); list = list.nextSiblingElement( QStringLiteral( "noDataList" ) ) )
  {
    bool ok = false;
    const int band = list.attribute( QStringLiteral( "bandNo" ) ).toInt( &ok );
    // Entries with a missing or bad band number, or for bands this raster lacks, are skipped, so a
    // style from a raster with more bands can still be read.
    if ( !ok || band < 1 || band > bandCount() )
      continue;
    // A missing attribute reads as 0 and turns the source value off; it is turned on only where
    // the source has one.
    mDataProvider->setUseSrcNoDataValue( band, list.attribute( QStringLiteral( "useSrcNoData" ) ).toInt() && mDataProvider->srcHasNoDataValue( band ) );
    OrvRasterRangeList ranges;
    for ( QDomElement r = list.firstChildElement( QStringLiteral( "noDataRange" ) ); !r.isNull(); r = r.nextSiblingElement( QStringLiteral( "noDataRange" ) ) )
      ranges << OrvRasterRange( r.attribute( QStringLiteral( "min" ) ).toDouble(), r.attribute( QStringLiteral( "max" ) ).toDouble() );
    // Called for an empty list too, so that a band saved without ranges is passed on as such.
    mDataProvider->setUserNoDataValue( band, ranges );
  }

  // The pipe: a renderer of a known kind replaces the one chosen from the
  // data; the filters take their settings.
  QDomElement pipeElem = node.firstChildElement( QStringLiteral( "pipe" ) );
  QDomElement olderProperties = node.firstChildElement( QStringLiteral( "rasterproperties" ) );
  if ( pipeElem.isNull() && !olderProperties.isNull() )
  {
    // A layer written before raster pipes: its properties become a pipe first.
    QDomDocument doc = node.ownerDocument();
    // A QDomNode is a handle to shared data, so the conversion reaches the tree behind node
    // through this copy, and the pipe is looked up again afterwards.
    QDomNode parent = node;
    OrvProjectFileTransform::convertRasterProperties( doc, parent, olderProperties, this );
    pipeElem = node.firstChildElement( QStringLiteral( "pipe" ) );
  }
  // A style without a pipe is no error; the present renderer and filters are kept.
  if ( pipeElem.isNull() )
    return true;
  const QDomElement rendererElem = pipeElem.firstChildElement( QStringLiteral( "rasterrenderer" ) );
  if ( !rendererElem.isNull() )
  {
    OrvRasterRenderer *renderer = rendererFromElement( rendererElem, mDataProvider );
    if ( !renderer )
    {
      errorMessage = tr( "Unknown raster renderer type '%1'" ).arg( rendererElem.attribute( QStringLiteral( "type" ) ) );
      return false;
    }
    // setRenderer() deletes a renderer it cannot place, so there is nothing to free on this path.
    if ( !setRenderer( renderer ) )
    {
      errorMessage = tr( "The raster renderer '%1' cannot draw this layer's data" ).arg( rendererElem.attribute( QStringLiteral( "type" ) ) );
      return false;
    }
  }
  const struct
  {
    const char *name;
    OrvRasterInterface *filter;
  } filters[] = {
    { "brightnesscontrast", mPipe.brightnessFilter() },
    { "huesaturation", mPipe.hueSaturationFilter() },
    { "rasterresampler", mPipe.resampleFilter() },
  };
  for ( const auto &f : filters )
  {
    const QDomElement e = pipeElem.firstChildElement( QLatin1String( f.name ) );
    // A filter that is missing from the pipe or from the style is passed over.
    if ( f.filter && !e.isNull() )
      f.filter->readXML( e );
  }
  return true;
}

bool OrvRasterLayer::readStyle( const QDomNode &node, QString &errorMessage )
{
  return readSymbology( node, errorMessage );
}

// Writes the elements that readSymbology() looks for. Each band gets an entry, even without
// ranges, so that its source no-data switch is kept. Without a provider nothing is written and the
// result is still true.
bool OrvRasterLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const
{
  Q_UNUSED( errorMessage )
  if ( !mDataProvider )
    return true;
  QDomElement noData = doc.createElement( QStringLiteral( "noData" ) );
  for ( int band = 1; band <= bandCount(); ++band )
  {
    QDomElement list = doc.createElement( QStringLiteral( "noDataList" ) );
    list.setAttribute( QStringLiteral( "bandNo" ), band );
    list.setAttribute( QStringLiteral( "useSrcNoData" ), mDataProvider->useSrcNoDataValue( band ) ? 1 : 0 );
    for ( const OrvRasterRange &range : mDataProvider->userNoDataValues( band ) )
    {
      QDomElement r = doc.createElement( QStringLiteral( "noDataRange" ) );
      // Seventeen significant digits bring a double back exactly: 0.1 is written as
      // 0.10000000000000001.
      r.setAttribute( QStringLiteral( "min" ), QString::number( range.min(), 'g', 17 ) );
      r.setAttribute( QStringLiteral( "max" ), QString::number( range.max(), 'g', 17 ) );
      list.appendChild( r );
    }
    noData.appendChild( list );
  }
  node.appendChild( noData );

  QDomElement pipeElem = doc.createElement( QStringLiteral( "pipe" ) );
  for ( int i = 0; i < mPipe.size(); ++i )
  {
    OrvRasterInterface *iface = mPipe.at( i );
    // The provider is not part of the style; writeXml() stores its key in an element of its own.
    if ( iface && iface != mDataProvider )
      iface->writeXML( doc, pipeElem );
  }
  node.appendChild( pipeElem );
  return true;
}

bool OrvRasterLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const
{
  return writeSymbology( node, doc, errorMessage );
}

bool OrvRasterLayer::readXml( const QDomNode &layer_node )
{
  const QDomElement providerElem = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  const QString provider = providerElem.isNull() || providerElem.text().isEmpty() ? QStringLiteral( "gdal" ) : providerElem.text();
  // The CRS read from the layer's XML may be one the user chose over the provider's.
  const OrvCoordinateReferenceSystem savedCrs = crs();
  // setDataProvider() replaces the CRS with the provider's, so the saved one is copied before that
  // call and put back after it. Without an "srs" element or a valid CRS the provider's stays.
  const bool hasSavedCrs = !layer_node.firstChildElement( QStringLiteral( "srs" ) ).isNull() && savedCrs.isValid();
  if ( !mDataSource.isEmpty() )
    setDataProvider( provider );
  if ( !isValid() )
    return false;
  if ( hasSavedCrs )
    setCrs( savedCrs, false );
  QString error;
  // The result is not used: a style that cannot be read does not keep the layer from loading.
  readSymbology( layer_node, error );
  return true;
}

bool OrvRasterLayer::writeXml( QDomNode &layer_node, QDomDocument &document )
{
  QDomElement mapLayerNode = layer_node.toElement();
  // toElement() gives a null element for another kind of node, which could not carry the attribute
  // set below.
  if ( mapLayerNode.isNull() )
    return false;
  mapLayerNode.setAttribute( QStringLiteral( "type" ), QStringLiteral( "raster" ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  // readXml() takes the provider from this text and falls back to "gdal" when it is empty.
  provider.appendChild( document.createTextNode( mProviderKey ) );
  layer_node.appendChild( provider );
  QString error;
  return writeSymbology( layer_node, document, error );
}
