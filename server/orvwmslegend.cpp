#include "server/orvwmslegend.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerstylemanager.h"
#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreemodel.h"
#include "layertree/orvlegendrenderer.h"
#include "layertree/orvlegendsettings.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvmapserviceexception.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsutils.h"

OrvWmsLegend::OrvWmsLegend( const OrvServiceContext &context, const OrvWMSConfigParser &parser )
  : mContext( context )
  , mParser( parser )
{
}

QImage OrvWmsLegend::render() const
{
  const OrvRequestParameters &request = mContext.request;
  QStringList names = request.names( QStringLiteral( "LAYER" ) );
  if ( names.isEmpty() )
    names = request.names( QStringLiteral( "LAYERS" ) );
  if ( names.isEmpty() )
    throw OrvMapServiceException( QStringLiteral( "MissingParameterValue" ), QStringLiteral( "The LAYER parameter is missing" ) );
  // The legend of the style STYLE names (the current one when none).
  const QString style = request.value( QStringLiteral( "STYLE" ) ).trimmed();
  OrvLayerStateKeeper keeper;
  OrvLayerTreeGroup root;
  for ( const QString &name : qAsConst( names ) )
  {
    const QList<OrvMapLayer *> layers = mParser.mapLayerFromStyle( name, QString() );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( name ) );
    for ( OrvMapLayer *layer : layers )
    {
      if ( !style.isEmpty() )
      {
        const QString managerName = OrvWmsUtils::managerStyleName( layer, style );
        if ( managerName.isNull() )
          throw OrvMapServiceException( QStringLiteral( "StyleNotDefined" ), QStringLiteral( "Style \"%1\" does not exist for layer \"%2\"" ).arg( style, name ) );
        if ( managerName != layer->styleManager()->currentStyle() )
          keeper.setStyle( layer, layer->styleManager()->style( managerName ).xmlData() );
      }
      root.addLayer( layer );
    }
  }
  OrvLayerTreeModel model( &root );
  OrvLegendSettings settings;
  settings.setTitle( QString() );
  settings.setBoxSpace( mParser.legendBoxSpace() );
  settings.setSymbolSize( QSizeF( mParser.legendSymbolWidth(), mParser.legendSymbolHeight() ) );
  settings.rstyle( OrvComposerLegendStyle::Group ).setFont( mParser.legendLayerFont() );
  settings.rstyle( OrvComposerLegendStyle::Subgroup ).setFont( mParser.legendLayerFont() );
  settings.rstyle( OrvComposerLegendStyle::SymbolLabel ).setFont( mParser.legendItemFont() );
  const double dpi = request.dpi( 96 );
  settings.setDpi( static_cast<int>( dpi ) );
  OrvLegendRenderer renderer( &model, settings );
  const QSizeF size = renderer.minimumSize();
  const double pixelsPerMm = dpi / 25.4;
  const double width = std::max( 1.0, std::ceil( size.width() * pixelsPerMm ) );
  const double height = std::max( 1.0, std::ceil( size.height() * pixelsPerMm ) );
  if ( !( width <= MAX_SIZE && height <= MAX_SIZE ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The legend is larger than the largest image the server draws" ) );
  QImage image( static_cast<int>( width ), static_cast<int>( height ), QImage::Format_ARGB32_Premultiplied );
  image.fill( request.flag( QStringLiteral( "TRANSPARENT" ) ) ? QColor( Qt::transparent ) : QColor( Qt::white ) );
  {
    QPainter painter( &image );
    painter.setRenderHint( QPainter::Antialiasing );
    painter.scale( pixelsPerMm, pixelsPerMm );
    renderer.drawLegend( &painter );
  }
  return image;
}
