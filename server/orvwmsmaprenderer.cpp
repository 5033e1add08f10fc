/*
 * Draws the map image of a request whose layers and extent the map object already holds. The loop
 * over the names adds no layers; it only prepares their state: style, opacity, view, filter and
 * selection. Then the background is set, the job paints synchronously, and the image is fitted and
 * given its overlays. The keeper and the filter are declared first because the layers' state and
 * the filter must last until the job is done.
 */
#include "server/orvwmsmaprenderer.h"

#include <QPainter>

#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerstylemanager.h"
#include "vector/orvvectorlayer.h"
#include "rendering/orvmaprenderercustompainterjob.h"
#include "rendering/orvmapsettings.h"
#include "server/orvlayerstatekeeper.h"
#include "server/orvlayerview.h"
#include "server/orvmapserviceexception.h"
#include "server/orvrequestfeaturefilter.h"
#include "server/orvwmsconfigparser.h"
#include "server/orvwmsmaprequest.h"
#include "server/orvwmsutils.h"

OrvWmsMapRenderer::OrvWmsMapRenderer( const OrvServiceContext &context, const OrvWMSConfigParser &parser )
  : mContext( context )
  , mParser( parser )
{
}

QImage OrvWmsMapRenderer::render( OrvWmsMapRequest &map, const QStringList &names, const QStringList &styles, bool opaque ) const
{
  const OrvRequestParameters &request = mContext.request;
  OrvLayerStateKeeper keeper;
  OrvRequestFeatureFilter filter( *mContext.access );
  const QMap<QString, QString> filters = request.perLayer( QStringLiteral( "FILTER" ) );
  const QMap<QString, QString> selections = request.perLayer( QStringLiteral( "SELECTION" ) );
  const QList<int> opacities = request.integers( QStringLiteral( "OPACITIES" ), 0, 255 );
  // Opacities are matched to names by position, so a differing count would leave some name without
  // a value. A group's value goes to each of its layers.
  if ( !opacities.isEmpty() && opacities.size() != names.size() )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "OPACITIES must give one value per layer" ) );
  // Checked before any layer is touched, so that a filter for a layer not drawn is refused instead
  // of being ignored.
  for ( auto it = filters.constBegin(); it != filters.constEnd(); ++it )
  {
    if ( !names.contains( it.key() ) )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "FILTER names layer \"%1\", which is not drawn" ).arg( it.key() ) );
  }

  for ( int i = 0; i < names.size(); ++i )
  {
    const QString &name = names.at( i );
    for ( OrvMapLayer *layer : mParser.mapLayerFromStyle( name, styles.value( i ) ) )
    {
      // A styles list shorter than the names yields an empty style name for the rest.
      const QString style = OrvWmsUtils::managerStyleName( layer, styles.value( i ) );
      if ( style.isNull() )
        throw OrvMapServiceException( QStringLiteral( "StyleNotDefined" ), QStringLiteral( "Style \"%1\" does not exist for layer \"%2\"" ).arg( styles.value( i ), name ) );
      if ( style != layer->styleManager()->currentStyle() )
        keeper.setStyle( layer, layer->styleManager()->style( style ).xmlData() );
      if ( !opacities.isEmpty() )
        keeper.setOpacity( layer, opacities.at( i ) );
      OrvVectorLayer *vector = qobject_cast<OrvVectorLayer *>( layer );
      // Views, filters and selections concern vector layers only; other layers keep just the style
      // and opacity set above.
      if ( !vector )
        continue;
      // The layer is drawn through its view, built here before the drawing.
      const OrvLayerView &view = mContext.access->view( vector );
      view.narrow( keeper );
      if ( filters.contains( name ) )
        filter.addLayerFilter( view, filters.value( name ) );
      if ( selections.contains( name ) )
        keeper.setSelection( vector, OrvRequestParameters::featureIds( QStringLiteral( "SELECTION" ), selections.value( name ) ) );
    }
  }

  OrvMapSettings &settings = map.settings();
  QColor background = request.color( QStringLiteral( "BGCOLOR" ), QColor( Qt::white ) );
  // An opaque caller overrides TRANSPARENT and keeps the background colour.
  if ( request.flag( QStringLiteral( "TRANSPARENT" ) ) && !opaque )
    background = Qt::transparent;
  settings.setBackgroundColor( background );
  settings.setOutputImageFormat( QImage::Format_ARGB32_Premultiplied );

  QImage image( settings.outputSize(), QImage::Format_ARGB32_Premultiplied );
  // Qt gives a null image when the memory cannot be had, and painting on it would draw nothing.
  if ( image.isNull() )
    throw OrvMapServiceException( QStringLiteral( "InternalServerError" ), QStringLiteral( "No memory for an image of the map's size" ) );
  // Converts dots per inch to dots per metre, rounded: 96 / 0.0254 is 3779.53, stored as 3780.
  image.setDotsPerMeterX( static_cast<int>( settings.outputDpi() / 0.0254 + 0.5 ) );
  image.setDotsPerMeterY( static_cast<int>( settings.outputDpi() / 0.0254 + 0.5 ) );
  image.fill( background );
  {
    QPainter painter( &image );
    OrvMapRendererCustomPainterJob job( settings, &painter );
    job.setFeatureFilterProvider( &filter );
    job.renderSynchronously();
    // Asked after the rendering because the job uses the filter while it draws.
    filter.checkEvaluations();
  }
  // The first painter must have ended before the image is replaced. Overlays come after the
  // fitting, so they are placed by the final width and height.
  image = map.fitted( image );
  {
    QPainter painter( &image );
    mParser.drawOverlays( &painter, static_cast<int>( settings.outputDpi() ), image.width(), image.height() );
  }
  return image;
}
