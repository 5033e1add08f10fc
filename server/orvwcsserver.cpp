/*
 * Serves the three WCS 1.0.0 operations for one request. The constructor fetches the project's WCS
 * parser, executeRequest picks the operation, and the response goes to the context's request
 * handler. The two describing operations build an XML document with the parser's help; GetCoverage
 * checks its parameters, then lets GDAL warp the wanted window into an in-memory GeoTIFF and
 * returns its bytes. Failures are reported by throwing service exceptions, and the response is set
 * as the last step of each operation. The costly GDAL work starts only after the box, bands and
 * size have been checked.
 */
#include "server/orvwcsserver.h"

#include <cmath>
#include <limits>

#include <QDomDocument>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include "crs/orvcoordinatereferencesystem.h"
#include "layers/orvmaplayer.h"
#include "raster/orvrasterlayer.h"
#include "runtime/orvxmlutils.h"
#include "server/orvbufferrequesthandler.h"
#include "server/orvconfigcache.h"
#include "server/orvmapserviceexception.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwcsprojectparser.h"
#include "server/orvwmsutils.h"

namespace
{
  //! A GDAL data set closed when it goes.
  struct Dataset
  {
    // Each handle has one holder; a copy of the struct would close it twice. Code that closes a
    // handle early sets it to null so that the destructor leaves it alone.
    GDALDatasetH handle = nullptr;
    ~Dataset()
    {
      if ( handle )
        GDALClose( handle );
    }
  };

  /**
   * Where in \a crs a box may lie: the CRS's area of use in its units, and
   * ten times as far again on every side; null when the CRS names no area.
   * The warper spends minutes on a box that reaches far beyond it (whose
   * corners do not transform), so such a box is refused before it warps.
   */
  OrvRectangle usableBounds( const OrvCoordinateReferenceSystem &crs )
  {
    OGRSpatialReference srs;
    double west = 0, south = 0, east = 0, north = 0;
    // The area is the database's, found by the CRS's EPSG code.
    const QString authid = crs.authid();
    bool isCode = false;
    // The number after the prefix is what GDAL looks up: "EPSG:32633" gives 32633. Without a
    // numeric EPSG code there is no area to find.
    const int code = authid.startsWith( QLatin1String( "EPSG:" ), Qt::CaseInsensitive ) ? authid.mid( 5 ).toInt( &isCode ) : 0;
    // GDAL reports bounds it does not know as -1000, so that value is treated as no area even
    // though the call succeeded.
    if ( !crs.isValid() || !isCode || srs.importFromEPSG( code ) != OGRERR_NONE
         || !srs.GetAreaOfUse( &west, &south, &east, &north, nullptr ) || west == -1000 )
      return OrvRectangle();
    // An area such as 177 to -178 would make a rectangle with its sides reversed. Taking all
    // longitudes keeps the limit generous and the rectangle valid.
    if ( west > east ) // across the antimeridian
    {
      west = -180;
      east = 180;
    }
    OrvRectangle area = OrvWmsUtils::transformed( OrvRectangle( west, south, east, north ), OrvCoordinateReferenceSystem( QStringLiteral( "EPSG:4326" ) ), crs );
    // The corners of the area may not transform to finite values, and a limit built from them
    // would be meaningless. Null is returned instead.
    if ( area.isEmpty() || !std::isfinite( area.width() ) || !std::isfinite( area.height() ) )
      return OrvRectangle();
    // An area from 100 to 200 in x has a width of 100, so the margin is 1000 and the limit runs
    // from -900 to 1200.
    const double dx = 10 * area.width(), dy = 10 * area.height();
    return OrvRectangle( area.xMinimum() - dx, area.yMinimum() - dy, area.xMaximum() + dx, area.yMaximum() + dy );
  }

  // The whole box has to lie within the bounds. Null bounds mean that no limit is known, and the
  // box is then accepted.
  void checkBox( const OrvRectangle &box, const OrvCoordinateReferenceSystem &crs )
  {
    const OrvRectangle bounds = usableBounds( crs );
    if ( !bounds.isNull() && !bounds.contains( box ) )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "The box lies far outside the area of use of %1" ).arg( crs.authid() ) );
  }
}

// The context is used by the later calls, so it has to outlive this object. A null parser is
// refused here, which is why the methods below use mParser without testing it.
OrvWcsServer::OrvWcsServer( OrvServiceContext &context )
  : mContext( context )
  , mParser( OrvConfigCache::instance()->wcsConfiguration( context.configPath, context.accessControl ) )
{
  if ( !mParser )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The project cannot be read" ) );
}

void OrvWcsServer::executeRequest()
{
  // Operation names are compared without regard to case. A missing REQUEST reads as an empty
  // string and ends in the last branch as an unsupported operation.
  const QString request = mContext.parameter( QStringLiteral( "REQUEST" ) );
  QDomDocument doc;
  doc.appendChild( doc.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) ) );
  // Creates the root and attaches it to the document. The returned element shares its node with
  // the document, so children added to it later appear in the output.
  auto rootElement = [&doc]( const QString &name ) {
    QDomElement root = doc.createElement( name );
    root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.0.0" ) );
    root.setAttribute( QStringLiteral( "xmlns" ), QStringLiteral( "http://www.opengis.net/wcs" ) );
    root.setAttribute( QStringLiteral( "xmlns:gml" ), QStringLiteral( "http://www.opengis.net/gml" ) );
    root.setAttribute( QStringLiteral( "xmlns:xlink" ), QStringLiteral( "http://www.w3.org/1999/xlink" ) );
    doc.appendChild( root );
    return root;
  };
  if ( request.compare( QLatin1String( "GetCapabilities" ), Qt::CaseInsensitive ) == 0 )
  {
    QDomElement root = rootElement( QStringLiteral( "WCS_Capabilities" ) );
    mParser->serviceCapabilities( root, doc );
    // A WCS address set in the project takes precedence over the one derived from the request. All
    // three operations are announced under the same address.
    const QString url = OrvWmsUtils::withParameters( mParser->wcsServiceUrl().isEmpty() ? mContext.serviceUrl : mParser->wcsServiceUrl(), QString() );
    QDomElement capability = doc.createElement( QStringLiteral( "Capability" ) );
    QDomElement requests = doc.createElement( QStringLiteral( "Request" ) );
    for ( const QString &op : { QStringLiteral( "GetCapabilities" ), QStringLiteral( "DescribeCoverage" ), QStringLiteral( "GetCoverage" ) } )
    {
      // The elements are created anew in each round because a DOM node has one parent: appending
      // the same node again would move it out of the previous operation.
      QDomElement e = doc.createElement( op );
      QDomElement dcp = doc.createElement( QStringLiteral( "DCPType" ) );
      QDomElement http = doc.createElement( QStringLiteral( "HTTP" ) );
      QDomElement get = doc.createElement( QStringLiteral( "Get" ) );
      QDomElement online = doc.createElement( QStringLiteral( "OnlineResource" ) );
      online.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
      online.setAttribute( QStringLiteral( "xlink:href" ), url );
      get.appendChild( online );
      http.appendChild( get );
      dcp.appendChild( http );
      e.appendChild( dcp );
      requests.appendChild( e );
    }
    capability.appendChild( requests );
    QDomElement exception = doc.createElement( QStringLiteral( "Exception" ) );
    OrvWmsUtils::appendText( doc, exception, QStringLiteral( "Format" ), QStringLiteral( "application/vnd.ogc.se_xml" ) );
    capability.appendChild( exception );
    root.appendChild( capability );
    QDomElement content = doc.createElement( QStringLiteral( "ContentMetadata" ) );
    mParser->wcsContentMetadata( content, doc );
    root.appendChild( content );
    // The response is set after the coverages are written, since writing them can throw.
    mContext.handler->setResponse( OrvXmlUtils::toByteArray( doc ), QStringLiteral( "text/xml; charset=utf-8" ) );
  }
  else if ( request.compare( QLatin1String( "DescribeCoverage" ), Qt::CaseInsensitive ) == 0 )
  {
    QDomElement root = rootElement( QStringLiteral( "CoverageDescription" ) );
    // COVERAGE wins when both parameters are present. The names are joined again because the
    // parser takes a single comma-separated string.
    const QString parameter = mContext.request.has( QStringLiteral( "COVERAGE" ) ) ? QStringLiteral( "COVERAGE" ) : QStringLiteral( "IDENTIFIERS" );
    mParser->describeCoverage( mContext.request.names( parameter ).join( QLatin1Char( ',' ) ), root, doc );
    mContext.handler->setResponse( OrvXmlUtils::toByteArray( doc ), QStringLiteral( "text/xml; charset=utf-8" ) );
  }
  else if ( request.compare( QLatin1String( "GetCoverage" ), Qt::CaseInsensitive ) == 0 )
    getCoverage();
  else
    throw OrvMapServiceException( QStringLiteral( "OperationNotSupported" ), QStringLiteral( "Operation %1 not supported" ).arg( request ) );
}

// Works in this order: find the layer, check format, CRS, interpolation and bands, bring the box
// into the response CRS, settle the size in cells, then run GDAL. The box and the size have to be
// settled together, as the warper is given both and derives the cell size from them.
void OrvWcsServer::getCoverage()
{
  const QString name = mContext.request.required( QStringLiteral( "COVERAGE" ) );
  const QList<OrvMapLayer *> layers = mParser->mapLayerFromCoverage( name );
  OrvRasterLayer *layer = layers.isEmpty() ? nullptr : qobject_cast<OrvRasterLayer *>( layers.first() );
  if ( !layer )
    throw OrvMapServiceException( QStringLiteral( "CoverageNotDefined" ), QStringLiteral( "Coverage \"%1\" does not exist" ).arg( name ) );
  const QString format = mContext.request.value( QStringLiteral( "FORMAT" ) );
  // An absent FORMAT is accepted and means GeoTIFF, the one format produced.
  if ( !format.isEmpty() && format.compare( QLatin1String( "GeoTIFF" ), Qt::CaseInsensitive ) != 0 && format.compare( QLatin1String( "image/tiff" ), Qt::CaseInsensitive ) != 0 )
    throw OrvMapServiceException( QStringLiteral( "InvalidFormat" ), QStringLiteral( "Output format \"%1\" is not supported" ).arg( format ) );

  // WCS 1.0.0 asks for the CRS of the box; only the interpolation it offers is served.
  const OrvCoordinateReferenceSystem crs = mContext.request.crs( QStringLiteral( "CRS" ) );
  if ( !crs.isValid() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The CRS parameter is missing" ) );
  const QString interpolation = mContext.request.value( QStringLiteral( "INTERPOLATION" ) ).trimmed();
  if ( !interpolation.isEmpty() && interpolation.compare( QLatin1String( "nearest neighbor" ), Qt::CaseInsensitive ) != 0 )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "Interpolation \"%1\" is not offered: only nearest neighbor" ).arg( interpolation ) );
  // BANDS selects values of the axis "bands" the description offers: band numbers from 1.
  QList<QByteArray> bands;
  const QString bandList = mContext.request.value( QStringLiteral( "BANDS" ) ).trimmed();
  // Testing for presence rather than content separates two cases: without BANDS all bands are
  // returned, while an empty BANDS splits into one empty value, which is no number and is refused.
  if ( mContext.request.has( QStringLiteral( "BANDS" ) ) )
  {
    for ( const QString &value : bandList.split( QLatin1Char( ',' ) ) )
    {
      bool ok = false;
      const int band = value.trimmed().toInt( &ok );
      if ( !ok || band < 1 || band > layer->bandCount() )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "BANDS value \"%1\" is no value of the axis bands (1 to %2)" )
                                                        .arg( value.trimmed() ).arg( layer->bandCount() ) );
      // The order asked for is kept: "3,1" becomes -b 3 -b 1, so band 1 of the result is band 3 of
      // the source.
      bands << "-b" << QByteArray::number( band );
    }
  }
  // The response CRS defaults to the CRS of the box, in which case the box needs no
  // transformation.
  OrvCoordinateReferenceSystem responseCrs = mContext.request.crs( QStringLiteral( "RESPONSE_CRS" ) );
  if ( !responseCrs.isValid() )
    responseCrs = crs;

  OrvRectangle box = mContext.request.box( QStringLiteral( "BBOX" ) );
  checkBox( box, crs );
  if ( !( crs == responseCrs ) )
  {
    box = OrvWmsUtils::transformed( box, crs, responseCrs );
    // The box is checked again because the warper works in the response CRS, where a box that was
    // acceptable in its own CRS may reach far beyond the area of use.
    checkBox( box, responseCrs );
  }

  int width = 0, height = 0;
  const int maxSize = mParser->projectParser()->serverNumEntry( QStringLiteral( "WCS/MaxSize" ), DEFAULT_MAX_SIZE );
  // One of WIDTH and HEIGHT is enough to choose this way of giving the size, and RESX and RESY are
  // then not looked at.
  if ( mContext.request.has( QStringLiteral( "WIDTH" ) ) || mContext.request.has( QStringLiteral( "HEIGHT" ) ) )
  {
    width = mContext.request.size( QStringLiteral( "WIDTH" ), maxSize );
    height = mContext.request.size( QStringLiteral( "HEIGHT" ), maxSize );
  }
  else if ( mContext.request.has( QStringLiteral( "RESX" ) ) || mContext.request.has( QStringLiteral( "RESY" ) ) )
  {
    // A cell size as small as a thousandth of the box's side over the limit still rounds to the limit.
    const double resX = mContext.request.number( QStringLiteral( "RESX" ), 0, 0, std::numeric_limits<double>::max() );
    const double resY = mContext.request.number( QStringLiteral( "RESY" ), 0, 0, std::numeric_limits<double>::max() );
    // The box is in the response CRS by now, so the cell sizes are taken in its units. A size of
    // zero gives -1, which the next test refuses.
    const double across = resX > 0 ? box.width() / resX : -1, down = resY > 0 ? box.height() / resY : -1;
    // The limits match the rounding below: 0.5 rounds up to 1, and maxSize + 0.5 would round to
    // one cell too many. The condition is written as a negation so that NaN is refused too, and it
    // comes before the conversion to int so that the result fits.
    if ( !( across >= 0.5 && across < maxSize + 0.5 && down >= 0.5 && down < maxSize + 0.5 ) )
      throw OrvMapServiceException::invalidParameter( QStringLiteral( "The coverage must be from 1 to %1 cells across and down" ).arg( maxSize ) );
    // The box is kept and the cell size gives way: a side of 1000 with RESX 300 is 3.33 cells, so
    // 3 are made, each about 333.3 wide.
    width = static_cast<int>( std::lround( across ) );
    height = static_cast<int>( std::lround( down ) );
  }
  else
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "WIDTH and HEIGHT (or RESX and RESY) are missing" ) );

  // The window is cut from the layer's source by GDAL's warper, nearest
  // cell, into a GeoTIFF in memory.
  const QString source = OrvMapLayer::sourcePath( layer->source() ).isEmpty() ? layer->source() : OrvMapLayer::sourcePath( layer->source() );
  Dataset src;
  src.handle = GDALOpenEx( source.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  if ( !src.handle )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The coverage's data cannot be read" ) );
  // The in-memory file system is shared by the process. The object's address keeps the file names
  // of servers that exist at the same time apart.
  const QByteArray target = QStringLiteral( "/vsimem/orvo-wcs-%1.tif" ).arg( reinterpret_cast<quintptr>( this ) ).toUtf8();
  const QByteArray wkt = responseCrs.toWkt().toUtf8();
  // Seventeen significant digits carry a double through text unchanged, so the window is cut
  // exactly at the box. The WKT is one argument of its own and needs no quoting for its blanks.
  QList<QByteArray> args = { "-of", "GTiff", "-r", "near", "-t_srs", wkt, "-te",
                             QByteArray::number( box.xMinimum(), 'g', 17 ), QByteArray::number( box.yMinimum(), 'g', 17 ),
                             QByteArray::number( box.xMaximum(), 'g', 17 ), QByteArray::number( box.yMaximum(), 'g', 17 ),
                             "-ts", QByteArray::number( width ), QByteArray::number( height ) };
  // Cells outside the coverage are the warper's: the source's no-data value
  // where it has one, else 0 with none declared (as gdalwarp writes them).
  // The bands asked for are a virtual data set of the source's, warped.
  Dataset selected;
  // The virtual data set refers to the source instead of copying its cells, so the source has to
  // stay open until the warp is done. Being declared after src, selected is also destroyed before
  // it when an exception is thrown.
  const QByteArray selection = QStringLiteral( "/vsimem/orvo-wcs-%1.vrt" ).arg( reinterpret_cast<quintptr>( this ) ).toUtf8();
  if ( !bands.isEmpty() )
  {
    QList<QByteArray> translateArgs = QList<QByteArray>() << "-of" << "VRT" << bands;
    // The vector holds pointers into the byte arrays, which must stay alive and unchanged until
    // the options are built. GDAL finds the end of the list by the closing null.
    QVector<char *> translateArgv;
    for ( QByteArray &a : translateArgs )
      translateArgv << a.data();
    translateArgv << nullptr;
    GDALTranslateOptions *translateOptions = GDALTranslateOptionsNew( translateArgv.data(), nullptr );
    selected.handle = GDALTranslate( selection.constData(), src.handle, translateOptions, nullptr );
    // The options are freed before the result is tested, so the failing path releases them as
    // well.
    GDALTranslateOptionsFree( translateOptions );
    if ( !selected.handle )
      throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The coverage's bands cannot be selected" ) );
  }
  QVector<char *> argv;
  for ( QByteArray &a : args )
    argv << a.data();
  argv << nullptr;
  GDALWarpAppOptions *options = GDALWarpAppOptionsNew( argv.data(), nullptr );
  int usageError = 0;
  // The warper reads the band selection if there is one, otherwise the source with all its bands.
  GDALDatasetH sources[1] = { selected.handle ? selected.handle : src.handle };
  Dataset out;
  // No destination data set is passed, so GDAL creates the target file from the options. A null
  // result is what counts as failure here.
  out.handle = GDALWarp( target.constData(), nullptr, 1, sources, options, &usageError );
  GDALWarpAppOptionsFree( options );
  // The selection is closed before its file is removed, and both happen before the result is
  // tested, so they are done whether or not the warp succeeded.
  if ( selected.handle )
  {
    GDALClose( selected.handle );
    selected.handle = nullptr;
    VSIUnlink( selection.constData() );
  }
  if ( !out.handle )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "The coverage cannot be cut from its data" ) );
  // Closing writes out what GDAL still holds back. Reading the file before this could give an
  // incomplete GeoTIFF.
  GDALClose( out.handle );
  out.handle = nullptr;
  vsi_l_offset size = 0;
  // TRUE takes the buffer out of the in-memory file system and removes the file, so no unlink is
  // needed, but the buffer now has to be freed here.
  GByte *data = VSIGetMemFileBuffer( target.constData(), &size, TRUE );
  // This constructor copies the bytes, which is why the buffer can be freed before the response is
  // set.
  const QByteArray bytes( reinterpret_cast<const char *>( data ), static_cast<int>( size ) );
  CPLFree( data );
  mContext.handler->setResponse( bytes, QStringLiteral( "image/tiff" ) );
}
