/*
 * Builds a legend from a temporary layer tree and either paints it or only measures it. The
 * request's names are resolved to layers, the requested style is set on them through a state
 * keeper, and the shared drawing routine lays out the tree with the parser's fonts and sizes.
 * Measuring and painting use the same layout code, so a size announced beforehand matches the
 * image for the same layers, styles and DPI.
 */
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
  // Declared outside the loop so that it is still alive when the legend is drawn at the end, after
  // the styles have been set.
  OrvLayerStateKeeper keeper;
  QList<OrvMapLayer *> drawn;
  for ( const QString &name : qAsConst( names ) )
  {
    const QList<OrvMapLayer *> layers = mParser.mapLayerFromStyle( name, QString() );
    if ( layers.isEmpty() )
      throw OrvMapServiceException( QStringLiteral( "LayerNotDefined" ), QStringLiteral( "Layer \"%1\" does not exist" ).arg( name ) );
    for ( OrvMapLayer *layer : layers )
    {
      if ( !style.isEmpty() )
      {
        // One STYLE value applies to all the names, so a single layer without that style refuses
        // the whole request.
        const QString managerName = OrvWmsUtils::managerStyleName( layer, style );
        if ( managerName.isNull() )
          throw OrvMapServiceException( QStringLiteral( "StyleNotDefined" ), QStringLiteral( "Style \"%1\" does not exist for layer \"%2\"" ).arg( style, name ) );
        if ( managerName != layer->styleManager()->currentStyle() )
          keeper.setStyle( layer, layer->styleManager()->style( managerName ).xmlData() );
      }
      drawn << layer;
    }
  }
  return draw( mParser, drawn, request.dpi( 96 ), request.flag( QStringLiteral( "TRANSPARENT" ) ), nullptr );
}

// No style is set here: a caller that wants the size for another style must make it current first.
QSize OrvWmsLegend::imageSize( const OrvWMSConfigParser &parser, const QList<OrvMapLayer *> &layers, double dpi )
{
  QSize size;
  draw( parser, layers, dpi, false, &size );
  return size;
}

QImage OrvWmsLegend::draw( const OrvWMSConfigParser &parser, const QList<OrvMapLayer *> &layers, double dpi, bool transparent, QSize *sizeOnly )
{
  OrvLayerTreeGroup root;
  for ( OrvMapLayer *layer : layers )
    root.addLayer( layer );
  // The model points to the tree and the renderer to the model, so this order of declaration
  // matters: they are destroyed in reverse, users first.
  OrvLayerTreeModel model( &root );
  OrvLegendSettings settings;
  settings.setTitle( QString() );
  settings.setBoxSpace( parser.legendBoxSpace() );
  settings.setSymbolSize( QSizeF( parser.legendSymbolWidth(), parser.legendSymbolHeight() ) );
  settings.rstyle( OrvComposerLegendStyle::Group ).setFont( parser.legendLayerFont() );
  settings.rstyle( OrvComposerLegendStyle::Subgroup ).setFont( parser.legendLayerFont() );
  settings.rstyle( OrvComposerLegendStyle::SymbolLabel ).setFont( parser.legendItemFont() );
  settings.setDpi( static_cast<int>( dpi ) );
  OrvLegendRenderer renderer( &model, settings );
  const QSizeF size = renderer.minimumSize();
  const double pixelsPerMm = dpi / 25.4;
  // The layout is measured in millimetres. A width of 50 mm at 96 DPI gives 188.98, rounded up to
  // 189 pixels so that nothing is cut off; an empty legend still gets one pixel.
  const double width = std::max( 1.0, std::ceil( size.width() * pixelsPerMm ) );
  const double height = std::max( 1.0, std::ceil( size.height() * pixelsPerMm ) );
  // Checked while the sizes are still doubles, because a huge value would not fit the int
  // conversions below. The check also covers callers that only measure.
  if ( !( width <= MAX_SIZE && height <= MAX_SIZE ) )
    throw OrvMapServiceException::invalidParameter( QStringLiteral( "The legend is larger than the largest image the server draws" ) );
  if ( sizeOnly )
  {
    *sizeOnly = QSize( static_cast<int>( width ), static_cast<int>( height ) );
    return QImage();
  }
  QImage image( static_cast<int>( width ), static_cast<int>( height ), QImage::Format_ARGB32_Premultiplied );
  image.fill( transparent ? QColor( Qt::transparent ) : QColor( Qt::white ) );
  {
    // The scale lets the renderer go on drawing in millimetres. The block ends the painter before
    // the image is returned.
    QPainter painter( &image );
    painter.setRenderHint( QPainter::Antialiasing );
    painter.scale( pixelsPerMm, pixelsPerMm );
    renderer.drawLegend( &painter );
  }
  return image;
}
