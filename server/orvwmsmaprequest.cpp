#include "server/orvwmsmaprequest.h"

#include <algorithm>

#include "server/orvconfigcache.h"
#include "server/orvmapserviceexception.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwmsconfigparser.h"

namespace
{
  //! A size limit of the project; \a DEFAULT_MAX_SIZE when it sets none.
  int sizeLimit( double limit )
  {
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
  mSettings.setOutputSize( QSize( width, height ) );
  mSettings.setDestinationCrs( destination );
  mSettings.setCrsTransformEnabled( true );
  mSettings.setMapUnits( destination.mapUnits() );
  mSettings.setExtent( extent );
  mSettings.setLayers( parser.layerSet( names, styles, destination ) );
  parser.applyProjectDrawingSettings( mSettings );
  mSettings.setOutputDpi( context.request.dpi( mSettings.outputDpi() ) );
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
  const QStringList published = OrvConfigCache::instance()->serverConfiguration( context.configPath )->supportedOutputCrsList();
  if ( !published.contains( authid, Qt::CaseInsensitive ) )
    throw OrvMapServiceException( code, QStringLiteral( "Could not create output CRS %1" ).arg( authid ) );
  return context.request.crs( given, code );
}
