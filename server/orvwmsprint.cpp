// Print layouts of the map service: the published layouts listed in the
// capabilities, and compositions made of them for GetPrint.

#include <cmath>
#include <memory>

#include "composer/orvcomposeritem.h"
#include "composer/orvcomposition.h"
#include "layers/orvmaplayer.h"
#include "rendering/orvmaprenderer.h"
#include "rendering/orvmapsettings.h"
#include "server/orvmapserviceexception.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwmsprojectparser.h"
#include "server/orvwmsutils.h"

namespace
{
  //! Keeps the map settings a print composition draws with exactly as long as the composition (its QObject parent).
  class OrvPrintSettings : public QObject
  {
    public:
      OrvMapSettings settings;
  };

  const char PRINT_SETTINGS_NAME[] = "orvo_print_settings";

  //! The map settings of a composition made by initComposition(); null for another composition.
  OrvMapSettings *printSettings( OrvComposition *composition )
  {
    for ( QObject *child : composition->children() )
    {
      if ( child->objectName() == QLatin1String( PRINT_SETTINGS_NAME ) )
      {
        if ( OrvPrintSettings *holder = dynamic_cast<OrvPrintSettings *>( child ) )
          return &holder->settings;
      }
    }
    return nullptr;
  }

  //! The items of \a composition written as \a tag elements of \a compositionElem, in the order written.
  QList<OrvComposerItem *> itemsWritten( OrvComposition *composition, const QDomElement &compositionElem, const QString &tag )
  {
    QList<OrvComposerItem *> items;
    for ( QDomElement e = compositionElem.firstChildElement( tag ); !e.isNull(); e = e.nextSiblingElement( tag ) )
    {
      const QString uuid = e.firstChildElement( QStringLiteral( "ComposerItem" ) ).attribute( QStringLiteral( "uuid" ) );
      if ( const OrvComposerItem *item = uuid.isEmpty() ? nullptr : composition->getComposerItemByUuid( uuid ) )
        items << const_cast<OrvComposerItem *>( item );
    }
    return items;
  }

  OrvMapServiceException invalid( const QString &message )
  {
    return OrvMapServiceException( QStringLiteral( "InvalidParameterValue" ), message );
  }

  //! A number of a request parameter; \a ok false when absent, an exception when not a finite number.
  double numberParameter( const QMap<QString, QString> &parameters, const QString &name, bool &ok )
  {
    const QString text = parameters.value( name ).trimmed();
    ok = !text.isEmpty();
    if ( !ok )
      return 0;
    bool valid = false;
    const double v = text.toDouble( &valid );
    if ( !valid || !std::isfinite( v ) )
      throw invalid( QStringLiteral( "%1 must be a number" ).arg( name ) );
    return v;
  }
}

QDomElement OrvWMSProjectParser::publishedComposer( const QString &title ) const
{
  if ( !mProjectParser )
    return QDomElement();
  for ( const QDomElement &composer : mProjectParser->publishedComposerElements() )
  {
    if ( composer.attribute( QStringLiteral( "title" ) ) == title )
      return composer;
  }
  return QDomElement();
}

QStringList OrvWMSProjectParser::readableLayerIds() const
{
  QStringList ids;
  if ( !mProjectParser )
    return ids;
  for ( const QDomElement &e : mProjectParser->projectLayerElements() )
  {
    if ( mProjectParser->publishedLayerElement( mProjectParser->layerName( e ) ).isNull() )
      continue;
    OrvMapLayer *layer = mProjectParser->createLayerFromElement( e );
    if ( readable( layer ) )
      ids << layer->id();
  }
  return ids;
}

void OrvWMSProjectParser::printCapabilities( QDomElement &parentElement, QDomDocument &doc ) const
{
  if ( !mProjectParser )
    return;
  const QList<QDomElement> composers = mProjectParser->publishedComposerElements();
  if ( composers.isEmpty() )
    return;
  QDomElement templates = doc.createElement( QStringLiteral( "ComposerTemplates" ) );
  for ( const QDomElement &composer : composers )
  {
    const QDomElement composition = composer.firstChildElement( QStringLiteral( "Composition" ) );
    QDomElement t = doc.createElement( QStringLiteral( "ComposerTemplate" ) );
    t.setAttribute( QStringLiteral( "name" ), composer.attribute( QStringLiteral( "title" ) ) );
    t.setAttribute( QStringLiteral( "width" ), composition.attribute( QStringLiteral( "paperWidth" ) ) );
    t.setAttribute( QStringLiteral( "height" ), composition.attribute( QStringLiteral( "paperHeight" ) ) );
    int mapNumber = 0;
    for ( QDomElement e = composition.firstChildElement( QStringLiteral( "ComposerMap" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "ComposerMap" ) ) )
    {
      const QDomElement item = e.firstChildElement( QStringLiteral( "ComposerItem" ) );
      QDomElement map = doc.createElement( QStringLiteral( "ComposerMap" ) );
      map.setAttribute( QStringLiteral( "name" ), QStringLiteral( "map%1" ).arg( mapNumber++ ) );
      map.setAttribute( QStringLiteral( "width" ), item.attribute( QStringLiteral( "width" ) ) );
      map.setAttribute( QStringLiteral( "height" ), item.attribute( QStringLiteral( "height" ) ) );
      t.appendChild( map );
    }
    for ( QDomElement e = composition.firstChildElement( QStringLiteral( "ComposerLabel" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "ComposerLabel" ) ) )
    {
      const QString id = e.firstChildElement( QStringLiteral( "ComposerItem" ) ).attribute( QStringLiteral( "id" ) );
      if ( id.isEmpty() )
        continue;
      QDomElement label = doc.createElement( QStringLiteral( "ComposerLabel" ) );
      label.setAttribute( QStringLiteral( "name" ), id );
      t.appendChild( label );
    }
    templates.appendChild( t );
  }
  parentElement.appendChild( templates );
}

OrvComposition *OrvWMSProjectParser::initComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, QList<OrvComposerMap *> &mapList, QList<OrvComposerLegend *> &legendList,
    QList<OrvComposerLabel *> &labelList, QList<const OrvComposerHtml *> &htmlFrameList ) const
{
  const QDomElement composer = publishedComposer( composerTemplate );
  if ( composer.isNull() )
    return nullptr;
  QDomDocument templateDoc;
  templateDoc.appendChild( templateDoc.importNode( composer, true ) );

  OrvPrintSettings *holder = new OrvPrintSettings;
  holder->setObjectName( QLatin1String( PRINT_SETTINGS_NAME ) );
  OrvMapSettings &settings = holder->settings;
  if ( mapRenderer )
    settings = mapRenderer->mapSettings();
  if ( !settings.destinationCrs().isValid() )
    settings.setDestinationCrs( mProjectParser->projectCRS() );
  settings.setCrsTransformEnabled( true );
  settings.setMapUnits( settings.destinationCrs().mapUnits() );
  if ( settings.extent().isEmpty() )
    settings.setExtent( mProjectParser->projectExtent() );
  // Only layers the request may read are drawn, whatever the renderer names.
  const QStringList readable = readableLayerIds();
  QStringList layers;
  for ( const QString &id : settings.layers() )
  {
    if ( readable.contains( id ) )
      layers << id;
  }
  settings.setLayers( mapRenderer ? layers : readable );
  applyProjectDrawingSettings( settings );

  std::unique_ptr<OrvComposition> composition;
  try
  {
    composition.reset( new OrvComposition( settings ) );
  }
  catch ( ... )
  {
    delete holder;
    throw;
  }
  holder->setParent( composition.get() );
  if ( !composition->loadFromTemplate( templateDoc ) )
    return nullptr;

  const QDomElement compositionElem = templateDoc.documentElement().firstChildElement( QStringLiteral( "Composition" ) );
  Q_UNUSED( compositionElem )
  Q_UNUSED( mapList )
  Q_UNUSED( legendList )
  Q_UNUSED( labelList )
  Q_UNUSED( htmlFrameList )
  return composition.release();
}

OrvComposition *OrvWMSConfigParser::createPrintComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, const QMap<QString, QString> &parameterMap ) const
{
  QStringList highlightLayers;
  return createPrintComposition( composerTemplate, mapRenderer, parameterMap, highlightLayers );
}

OrvComposition *OrvWMSConfigParser::createPrintComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, const QMap<QString, QString> &parameterMap, QStringList &highlightLayers ) const
{
  Q_UNUSED( highlightLayers )
  QList<OrvComposerMap *> maps;
  QList<OrvComposerLegend *> legends;
  QList<OrvComposerLabel *> labels;
  QList<const OrvComposerHtml *> htmlFrames;
  std::unique_ptr<OrvComposition> composition( initComposition( composerTemplate, mapRenderer, maps, legends, labels, htmlFrames ) );
  if ( !composition )
    return nullptr;

  OrvMapSettings *settings = printSettings( composition.get() );
  QString crsId = parameterMap.value( QStringLiteral( "CRS" ) );
  if ( crsId.isEmpty() )
    crsId = parameterMap.value( QStringLiteral( "SRS" ) );
  OrvCoordinateReferenceSystem crs = settings ? settings->destinationCrs() : OrvCoordinateReferenceSystem();
  if ( !crsId.isEmpty() )
  {
    if ( !crs.createFromOgcWmsCrs( crsId ) )
      throw OrvMapServiceException( QStringLiteral( "InvalidCRS" ), QStringLiteral( "Could not create output CRS %1" ).arg( crsId ) );
    if ( settings )
    {
      settings->setDestinationCrs( crs );
      settings->setMapUnits( crs.mapUnits() );
    }
  }

  bool given = false;
  const double dpi = numberParameter( parameterMap, QStringLiteral( "DPI" ), given );
  if ( given )
  {
    if ( dpi < 1 || dpi > MAX_PRINT_DPI )
      throw invalid( QStringLiteral( "DPI must lie between 1 and %1" ).arg( MAX_PRINT_DPI ) );
    composition->setPrintResolution( static_cast<int>( std::round( dpi ) ) );
  }
  return composition.release();
}
