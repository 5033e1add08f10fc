/*
 * Turns the CRS, box, size and DPI of a request into map settings, and afterwards turns the drawn
 * image into the one asked for. The constructor settles the CRS first, because the axis order of
 * the box depends on it, and then stores the image size and the box, from which the pixel sizes,
 * the render size and imageToMap() are computed. Drawing is done elsewhere with those settings;
 * fitted() then uses their map-to-pixel transform to find the box in the result.
 */
#include "server/orvwmsmaprequest.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "server/orvconfigcache.h"
#include "server/orvmapserviceexception.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwmsconfigparser.h"

namespace
{
  //! A size limit of the project; \a DEFAULT_MAX_SIZE when it sets none.
  int sizeLimit( double limit )
  {
    // The cap comes before the cast, since a double beyond the range of int has no defined
    // conversion. Zero, negative and NaN limits fail the comparison and give the default.
    return limit > 0 ? static_cast<int>( std::min( limit, 1e9 ) ) : OrvWmsMapRequest::DEFAULT_MAX_SIZE;
  }
}

OrvWmsMapRequest::OrvWmsMapRequest( const OrvServiceContext &context, const OrvWMSConfigParser &parser, const QString &version,
                                    const QStringList &names, const QStringList &styles )
{
  const bool v130 = version == QLatin1String( "1.3.0" );
  const OrvCoordinateReferenceSystem destination = crs( context, v130 );
  OrvRectangle extent = context.request.box( QStringLiteral( "BBOX" ) );
  if ( v130 && destination.axisInverted() )
    extent.invert();
  const int width = context.request.size( QStringLiteral( "WIDTH" ), sizeLimit( parser.maxWidth() ) );
  const int height = context.request.size( QStringLiteral( "HEIGHT" ), sizeLimit( parser.maxHeight() ) );
  mImageSize = QSize( width, height );
  mBox = extent;
  // renderSize() reads mImageSize and mBox, so both have to be set by now.
  mSettings.setOutputSize( renderSize() );
  mSettings.setDestinationCrs( destination );
  mSettings.setCrsTransformEnabled( true );
  mSettings.setMapUnits( destination.mapUnits() );
  mSettings.setExtent( extent );
  mSettings.setLayers( parser.layerSet( names, styles, destination ) );
  parser.applyProjectDrawingSettings( mSettings );
  // Follows the project's drawing settings, so that the DPI in force after them is the fallback
  // and the request has the last word.
  mSettings.setOutputDpi( context.request.dpi( mSettings.outputDpi() ) );
}

// Example: a box of 200 x 100 units on an image of 100 x 100 has pixels of 2 x 1 units;
// unitsPerPixel is about 1.414 and the render size 141 x 71, which is 10011 pixels against 10000.
QSize OrvWmsMapRequest::renderSize() const
{
  // Square pixels of the mean of the image's two resolutions cover the box
  // with as many pixels as the image has; when that is the image's own
  // size (the shapes agree within half a pixel) the map is drawn directly.
  const double unitsPerPixel = std::sqrt( pixelWidth() * pixelHeight() );
  // The negated comparison also catches NaN, which a plain "<= 0" would let through.
  if ( !( unitsPerPixel > 0 ) || !std::isfinite( unitsPerPixel ) )
    return mImageSize;
  const double width = std::round( mBox.width() / unitsPerPixel );
  const double height = std::round( mBox.height() / unitsPerPixel );
  if ( !( width < 1e9 && height < 1e9 ) )
    return mImageSize;
  // A very thin box can round to 0 pixels on one side, hence the minimum of 1.
  return QSize( std::max( 1, static_cast<int>( width ) ), std::max( 1, static_cast<int>( height ) ) );
}

OrvPoint OrvWmsMapRequest::imageToMap( double x, double y ) const
{
  // Image rows count downwards while map y grows upwards, so y is taken off the top edge.
  return OrvPoint( mBox.xMinimum() + x * pixelWidth(), mBox.yMaximum() - y * pixelHeight() );
}

QImage OrvWmsMapRequest::fitted( const QImage &rendered ) const
{
  if ( rendered.size() == mImageSize )
    return rendered;
  QImage image( mImageSize, rendered.format() );
  if ( image.isNull() )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "No memory for an image of the map's size" ) );
  image.setDotsPerMeterX( rendered.dotsPerMeterX() );
  image.setDotsPerMeterY( rendered.dotsPerMeterY() );
  // A new QImage has uninitialised pixels.
  image.fill( Qt::transparent );
  // The box in the rendered image (the settings may show a little more,
  // as their pixels are whole).
  const OrvMapToPixel &toPixel = mSettings.mapToPixel();
  const OrvPoint topLeft = toPixel.transform( mBox.xMinimum(), mBox.yMaximum() );
  const OrvPoint bottomRight = toPixel.transform( mBox.xMaximum(), mBox.yMinimum() );
  QPainter painter( &image );
  painter.setRenderHint( QPainter::SmoothPixmapTransform );
  // Source mode replaces the pixels, alpha included, instead of blending them with the background.
  painter.setCompositionMode( QPainter::CompositionMode_Source );
  painter.drawImage( QRectF( QPointF( 0, 0 ), QSizeF( mImageSize ) ), rendered,
                     QRectF( QPointF( topLeft.x(), topLeft.y() ), QPointF( bottomRight.x(), bottomRight.y() ) ) );
  return image;
}

OrvCoordinateReferenceSystem OrvWmsMapRequest::crs( const OrvServiceContext &context, bool v130 ) const
{
  // Either name is taken, the version's own first.
  const QString name = v130 ? QStringLiteral( "CRS" ) : QStringLiteral( "SRS" );
  const QString other = v130 ? QStringLiteral( "SRS" ) : QStringLiteral( "CRS" );
  const QString given = context.request.has( name ) ? name : other;
  const QString authid = context.request.value( given ).trimmed();
  if ( authid.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The %1 parameter is missing" ).arg( name ) );
  const QString code = v130 ? QStringLiteral( "InvalidCRS" ) : QStringLiteral( "InvalidSRS" );
  const OrvServerProjectParser *project = OrvConfigCache::instance()->serverConfiguration( context.configPath );
  const QStringList published = project ? project->supportedOutputCrsList() : QStringList();
  // Without a project the list is empty and every CRS is refused. The check precedes the creation
  // of the CRS, so an unpublished one is not even built.
  if ( !published.contains( authid, Qt::CaseInsensitive ) )
    throw OrvMapServiceException( code, QStringLiteral( "Could not create output CRS %1" ).arg( authid ) );
  return context.request.crs( given, code );
}
