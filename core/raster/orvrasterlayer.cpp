#include "orvrasterlayer.h"

#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <gdal.h>

#include "orvproviderregistry.h"

const double OrvRasterLayer::CUMULATIVE_CUT_LOWER = 0.02;
const double OrvRasterLayer::CUMULATIVE_CUT_UPPER = 0.98;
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
  delete mDataProvider;
  mDataProvider = nullptr;
}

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
    delete p;
    appendError( OrvErrorMessage( tr( "Cannot instantiate the '%1' data provider" ).arg( provider ), tr( "Raster layer" ) ) );
    return;
  }
  if ( !mDataProvider->isValid() )
  {
    setError( mDataProvider->error() );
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
  if ( OrvRasterBlock::typeIsColor( mDataProvider->dataType( 1 ) ) )
    mRasterType = ColorLayer;
  else if ( mDataProvider->colorInterpretation( 1 ) == OrvRaster::PaletteIndex )
    mRasterType = Palette;
  else if ( mDataProvider->colorInterpretation( 1 ) == OrvRaster::ContinuousPalette )
    mRasterType = Palette;
  else if ( bands > 1 )
    mRasterType = Multiband;
  setValid( true );
}

void OrvRasterLayer::reload()
{
  if ( mDataProvider )
  {
    mDataProvider->reloadData();
    setExtent( mDataProvider->extent() );
  }
}

bool OrvRasterLayer::isValidRasterFileName( const QString &fileNameQString, QString &retError )
{
  if ( fileNameQString.isEmpty() )
  {
    retError = tr( "no file name given" );
    return false;
  }
  if ( GDALGetDriverCount() == 0 )
    GDALAllRegister();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  CPLErrorReset();
  GDALDatasetH ds = GDALOpenEx( fileNameQString.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  const QString message = QString::fromUtf8( CPLGetLastErrorMsg() );
  CPLPopErrorHandler();
  if ( !ds )
  {
    retError = message.isEmpty() ? tr( "not a raster GDAL can read" ) : message;
    return false;
  }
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

QDateTime OrvRasterLayer::lastModified( const QString &name )
{
  const QFileInfo info( name );
  QDateTime t = info.exists() ? info.lastModified() : QDateTime();
  // Companion files (world file, overviews, auxiliary metadata) count too.
  const QString base = info.absolutePath() + '/' + info.completeBaseName();
  for ( const QString &suffix : { QStringLiteral( ".ovr" ), QStringLiteral( ".aux.xml" ), QStringLiteral( ".wld" ), QStringLiteral( ".tfw" ) } )
  {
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
  Q_UNUSED( bandNumber )
  return QPixmap();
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
  if ( total > 0 )
    emit drawingProgress( progress, total );
}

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
    if ( !ok || band < 1 || band > bandCount() )
      continue;
    mDataProvider->setUseSrcNoDataValue( band, list.attribute( QStringLiteral( "useSrcNoData" ) ).toInt() && mDataProvider->srcHasNoDataValue( band ) );
    OrvRasterRangeList ranges;
    for ( QDomElement r = list.firstChildElement( QStringLiteral( "noDataRange" ) ); !r.isNull(); r = r.nextSiblingElement( QStringLiteral( "noDataRange" ) ) )
      ranges << OrvRasterRange( r.attribute( QStringLiteral( "min" ) ).toDouble(), r.attribute( QStringLiteral( "max" ) ).toDouble() );
    mDataProvider->setUserNoDataValue( band, ranges );
  }
  return true;
}

bool OrvRasterLayer::readStyle( const QDomNode &node, QString &errorMessage )
{
  return readSymbology( node, errorMessage );
}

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
      r.setAttribute( QStringLiteral( "min" ), QString::number( range.min(), 'g', 17 ) );
      r.setAttribute( QStringLiteral( "max" ), QString::number( range.max(), 'g', 17 ) );
      list.appendChild( r );
    }
    noData.appendChild( list );
  }
  node.appendChild( noData );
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
  if ( !mDataSource.isEmpty() )
    setDataProvider( provider );
  if ( !isValid() )
    return false;
  QString error;
  readSymbology( layer_node, error );
  return true;
}

bool OrvRasterLayer::writeXml( QDomNode &layer_node, QDomDocument &document )
{
  QDomElement mapLayerNode = layer_node.toElement();
  if ( mapLayerNode.isNull() )
    return false;
  mapLayerNode.setAttribute( QStringLiteral( "type" ), QStringLiteral( "raster" ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  layer_node.appendChild( provider );
  QString error;
  return writeSymbology( layer_node, document, error );
}
