// Print layouts of the map service: the published layouts listed in the
// capabilities, and compositions made of them for GetPrint.

#include <cmath>
#include <memory>

#include "composer/orvcomposerframe.h"
#include "composer/orvcomposerhtml.h"
#include "composer/orvcomposeritem.h"
#include "composer/orvcomposerlabel.h"
#include "composer/orvcomposerlegend.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposermapgrid.h"
#include "composer/orvcomposition.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerstylemanager.h"
#include "rendering/orvmaprenderer.h"
#include "rendering/orvmapsettings.h"
#include "server/orvmapserviceexception.h"
#include "server/orvrequestparameters.h"
#include "server/orvserverprojectparser.h"
#include "server/orvwmsprojectparser.h"
#include "server/orvwmsutils.h"

namespace
{
  //! Keeps the map settings a print composition draws with exactly as long as the composition (its QObject parent).
  class OrvPrintSettings : public QObject
  {
    public:
      // QObject deletes its children in its own destructor, which runs after that of the derived
      // composition, so the settings are still there while the composition is being destroyed.
      OrvMapSettings settings;
  };

  const char PRINT_SETTINGS_NAME[] = "orvo_print_settings";

  //! The map settings of a composition made by initComposition(); null for another composition.
  OrvMapSettings *printSettings( OrvComposition *composition )
  {
    // Searches direct children by name and then confirms the type, so another child that happens
    // to have the same name is passed over.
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
    // Follows the elements of the document, not the composition's own item list, because the
    // position in the result is what the n of a MAPn: parameter refers to. Elements without a
    // uuid, or whose item is not found, are left out.
    QList<OrvComposerItem *> items;
    for ( QDomElement e = compositionElem.firstChildElement( tag ); !e.isNull(); e = e.nextSiblingElement( tag ) )
    {
      const QString uuid = e.firstChildElement( QStringLiteral( "ComposerItem" ) ).attribute( QStringLiteral( "uuid" ) );
      if ( const OrvComposerItem *item = uuid.isEmpty() ? nullptr : composition->getComposerItemByUuid( uuid ) )
        items << const_cast<OrvComposerItem *>( item );
    }
    return items;
  }

  //! The substitution a label given text by the request shows that text through: it is never read as an expression.
  const char REQUEST_TEXT_KEY[] = "request text";

  /**
   * Keeps in the layer tree under \a group only the layers of \a layerIds
   * (project ids mapped to the ids their layers are registered under), and
   * drops the groups left empty by that. Returns whether anything is left.
   */
  bool keepLayers( QDomElement group, const QMap<QString, QString> &layerIds )
  {
    bool kept = false;
    QDomElement child = group.firstChildElement();
    while ( !child.isNull() )
    {
      // Fetched before the child may be removed, since a removed node no longer has a next
      // sibling.
      QDomElement next = child.nextSiblingElement();
      if ( child.tagName() == QLatin1String( "layer-tree-layer" ) )
      {
        const QString id = layerIds.value( child.attribute( QStringLiteral( "id" ) ) );
        if ( id.isEmpty() )
          group.removeChild( child );
        else
        {
          child.setAttribute( QStringLiteral( "id" ), id );
          kept = true;
        }
      }
      else if ( child.tagName() == QLatin1String( "layer-tree-group" ) )
      {
        // Noted before the recursion, because afterwards a group that was empty from the start
        // looks the same as one that has just been emptied. The first kind stays, the second is
        // dropped.
        const bool wasEmpty = child.firstChildElement( QStringLiteral( "layer-tree-layer" ) ).isNull() && child.firstChildElement( QStringLiteral( "layer-tree-group" ) ).isNull();
        // The recursive call stands first so that short-circuiting can't skip it. Example: a group
        // with layers a and b, of which the map knows a alone, loses b and stays; with neither
        // known, it returns false and is removed here.
        if ( keepLayers( child, layerIds ) || wasEmpty )
          kept = true;
        else
          group.removeChild( child );
      }
      child = next;
    }
    return kept;
  }
}

// Titles are compared exactly, case included, and the first match wins. A null element means that
// there is no such published layout or no project parser.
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
    // Tested before the layer is created, so no layer object is made for an unpublished element.
    if ( mProjectParser->publishedLayerElement( mProjectParser->layerName( e ) ).isNull() )
      continue;
    OrvMapLayer *layer = mProjectParser->createLayerFromElement( e );
    // The id collected is that of the created layer, which may differ from the id written in the
    // project. Callers therefore compare it with layer->id(), not with ids from the project file.
    if ( readable( layer ) )
      ids << layer->id();
  }
  return ids;
}

// Lists each published layout with its paper size, its maps and its named labels, which tells a
// client which parameters a print request can use. Without published layouts no ComposerTemplates
// element is written.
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
    // Maps are numbered from 0 in document order, afresh for each layout. A layout with two maps
    // lists map0 and map1, whose print parameters start with MAP0: and MAP1:.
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
      // A label is addressed by its id, so one without an id can't be given text and isn't listed.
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

// Builds the composition from a private copy of the layout, narrowing the legends in the XML
// before loading and the maps on the loaded items after it. The lists passed in are appended to,
// and the pointers in them belong to the composition, which the caller owns. Returns null for an
// unknown layout or one that fails to load.
OrvComposition *OrvWMSProjectParser::initComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, QList<OrvComposerMap *> &mapList, QList<OrvComposerLegend *> &legendList,
    QList<OrvComposerLabel *> &labelList, QList<const OrvComposerHtml *> &htmlFrameList ) const
{
  const QDomElement composer = publishedComposer( composerTemplate );
  // Also covers a missing project parser, for which publishedComposer() returns a null element;
  // mProjectParser is therefore not null below.
  if ( composer.isNull() )
    return nullptr;
  QDomDocument templateDoc;
  // A deep copy: QDom nodes share their data, so editing the legends in the original element would
  // change the project's own document.
  templateDoc.appendChild( templateDoc.importNode( composer, true ) );

  OrvPrintSettings *holder = new OrvPrintSettings;
  holder->setObjectName( QLatin1String( PRINT_SETTINGS_NAME ) );
  OrvMapSettings &settings = holder->settings;
  // A copy, so the changes below leave the renderer's settings as they are. What it lacks, a valid
  // CRS or a non-empty extent, is filled in from the project.
  if ( mapRenderer )
    settings = mapRenderer->mapSettings();
  if ( !settings.destinationCrs().isValid() )
    settings.setDestinationCrs( mProjectParser->projectCRS() );
  settings.setCrsTransformEnabled( true );
  settings.setMapUnits( settings.destinationCrs().mapUnits() );
  if ( settings.extent().isEmpty() )
    settings.setExtent( mProjectParser->projectExtent() );
  // Only layers the request may read are drawn, whatever the renderer names
  // (every one of them when it names none).
  const QStringList readable = readableLayerIds();
  QStringList layers;
  // Filtering keeps the renderer's drawing order, which the order of the list carries.
  for ( const QString &id : settings.layers() )
  {
    if ( readable.contains( id ) )
      layers << id;
  }
  settings.setLayers( layers.isEmpty() ? readable : layers );
  applyProjectDrawingSettings( settings );

  std::unique_ptr<OrvComposition> composition;
  // The composition is constructed with the settings, so the holder has to exist before the
  // composition that will own it. Until setParent() below nothing else would delete it if the
  // constructor throws.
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

  // Legends list only the layers the request may read: a legend that follows
  // the project is given the project's layer tree, and every legend's tree
  // is narrowed to those layers.
  QMap<QString, QString> legendLayerIds;
  // Maps the id in the project file to the id the layer is registered under. Legend trees are
  // written with the former and keepLayers() replaces it with the latter; a layer that is absent
  // from this map disappears from the legends.
  for ( const QDomElement &e : mProjectParser->projectLayerElements() )
  {
    const QString id = mProjectParser->layerId( e );
    OrvMapLayer *layer = mProjectParser->mapLayerFromLayerId( id );
    if ( layer && readable.contains( layer->id() ) )
      legendLayerIds.insert( id, layer->id() );
  }
  const QDomElement compositionElem = templateDoc.documentElement().firstChildElement( QStringLiteral( "Composition" ) );
  // Has to happen before loadFromTemplate(), which reads this document.
  for ( QDomElement legend = compositionElem.firstChildElement( QStringLiteral( "ComposerLegend" ) ); !legend.isNull(); legend = legend.nextSiblingElement( QStringLiteral( "ComposerLegend" ) ) )
  {
    QDomElement tree = legend.firstChildElement( QStringLiteral( "layer-tree-group" ) );
    if ( tree.isNull() )
    {
      const QDomElement projectTree = mProjectParser->legendElem();
      // The project's tree belongs to another document and is imported as a copy, so each legend
      // can be narrowed without touching the others. Without a project tree the legend gets an
      // empty group.
      tree = projectTree.isNull() ? templateDoc.createElement( QStringLiteral( "layer-tree-group" ) ) : templateDoc.importNode( projectTree, true ).toElement();
      legend.appendChild( tree );
    }
    // The result is not needed: the root group stays in the legend even when nothing is left in
    // it.
    keepLayers( tree, legendLayerIds );
  }

  // Leaving here deletes the composition and, as its child, the settings holder.
  if ( !composition->loadFromTemplate( templateDoc ) )
    return nullptr;

  for ( OrvComposerItem *item : itemsWritten( composition.get(), compositionElem, QStringLiteral( "ComposerMap" ) ) )
  {
    OrvComposerMap *map = dynamic_cast<OrvComposerMap *>( item );
    if ( !map )
      continue;
    // A map draws only layers the request may read: its own layer set is
    // narrowed to them, and presets or data-defined layers are not followed.
    QStringList mapLayers = settings.layers();
    // A map with a layer set of its own keeps its choice and order, with project ids turned into
    // registered ones and unreadable layers dropped. Other maps take the layers of the settings,
    // already narrowed above.
    if ( map->keepLayerSet() )
    {
      mapLayers.clear();
      for ( const QString &id : map->layerSet() )
      {
        OrvMapLayer *layer = mProjectParser->mapLayerFromLayerId( id );
        if ( layer && readable.contains( layer->id() ) )
          mapLayers << layer->id();
      }
    }
    // Presets and data-defined values could bring in layers or styles past the set fixed below, so
    // they are switched off before that set is made the map's own.
    map->setFollowVisibilityPreset( false );
    map->setDataDefinedProperty( OrvComposerObject::MapLayers, false, false, QString(), QString() );
    map->setDataDefinedProperty( OrvComposerObject::MapStylePreset, false, false, QString(), QString() );
    map->setKeepLayerSet( true );
    map->setLayerSet( mapLayers );
    mapList << map;
  }
  for ( OrvComposerItem *item : itemsWritten( composition.get(), compositionElem, QStringLiteral( "ComposerLegend" ) ) )
  {
    if ( OrvComposerLegend *legend = dynamic_cast<OrvComposerLegend *>( item ) )
      legendList << legend;
  }
  for ( OrvComposerItem *item : itemsWritten( composition.get(), compositionElem, QStringLiteral( "ComposerLabel" ) ) )
  {
    if ( OrvComposerLabel *label = dynamic_cast<OrvComposerLabel *>( item ) )
      labelList << label;
  }
  // HTML frames show what the layout gives them (its URL or its own text);
  // nothing of the request reaches them.
  for ( OrvComposerItem *item : composition->composerItems() )
  {
    const OrvComposerFrame *frame = dynamic_cast<OrvComposerFrame *>( item );
    const OrvComposerHtml *html = frame ? dynamic_cast<const OrvComposerHtml *>( frame->multiFrame() ) : nullptr;
    // Several frames can show parts of one HTML item; it is listed once.
    if ( html && !htmlFrameList.contains( html ) )
      htmlFrameList << html;
  }
  return composition.release();
}

// For callers that have no use for the list of highlight layers; a local one stands in for it.
OrvComposition *OrvWMSConfigParser::createPrintComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, const QMap<QString, QString> &parameterMap ) const
{
  QStringList highlightLayers;
  return createPrintComposition( composerTemplate, mapRenderer, parameterMap, highlightLayers );
}

// Applies the request's CRS, then the parameters of each map, the label texts and the print
// resolution to a fresh composition. Whatever the request doesn't mention keeps the value from the
// layout or from initComposition(). The caller owns the result, which is null when there is no
// such layout.
OrvComposition *OrvWMSConfigParser::createPrintComposition( const QString &composerTemplate, OrvMapRenderer *mapRenderer, const QMap<QString, QString> &parameterMap, QStringList &highlightLayers ) const
{
  Q_UNUSED( highlightLayers )
  QList<OrvComposerMap *> maps;
  QList<OrvComposerLegend *> legends;
  QList<OrvComposerLabel *> labels;
  QList<const OrvComposerHtml *> htmlFrames;
  // Held by a unique_ptr because many of the parameters read below can throw, and the composition
  // must then be freed.
  std::unique_ptr<OrvComposition> composition( initComposition( composerTemplate, mapRenderer, maps, legends, labels, htmlFrames ) );
  if ( !composition )
    return nullptr;

  // The limits of the project read (the defaults for a parser of another kind).
  const OrvWMSProjectParser *projectParser = dynamic_cast<const OrvWMSProjectParser *>( this );
  const OrvRequestParameters parameters( parameterMap, OrvRequestLimits::of( projectParser ? projectParser->projectParser() : nullptr ) );

  // Can be null when initComposition() comes from a parser that doesn't attach such a holder,
  // hence the checks below.
  OrvMapSettings *settings = printSettings( composition.get() );
  OrvCoordinateReferenceSystem crs = parameters.crs( parameters.has( QStringLiteral( "CRS" ) ) ? QStringLiteral( "CRS" ) : QStringLiteral( "SRS" ), QStringLiteral( "InvalidCRS" ) );
  // Without a usable CRS in the request, the one already in the settings stays, and it still
  // decides the axis order of the extents below.
  if ( !crs.isValid() )
    crs = settings ? settings->destinationCrs() : OrvCoordinateReferenceSystem();
  else if ( settings )
  {
    settings->setDestinationCrs( crs );
    settings->setMapUnits( crs.mapUnits() );
  }

  const QString version = parameterMap.value( QStringLiteral( "VERSION" ) );
  // Only the two versions named here read extents x first whatever the CRS. A request without
  // VERSION is treated like 1.3.0, so for a CRS with inverted axes its extents are swapped.
  const bool invertAxes = version != QLatin1String( "1.1.1" ) && version != QLatin1String( "1.1.0" ) && crs.axisInverted();
  for ( int i = 0; i < maps.size(); ++i )
  {
    OrvComposerMap *map = maps.at( i );
    const QString prefix = QStringLiteral( "MAP%1:" ).arg( i );
    if ( parameters.has( prefix + QStringLiteral( "EXTENT" ) ) )
    {
      OrvRectangle extent = parameters.box( prefix + QStringLiteral( "EXTENT" ) );
      if ( invertAxes )
        extent.invert();
      map->setNewExtent( extent );
    }
    // Comes after EXTENT, so when both are given the scale is set on the map that already has the
    // new extent.
    if ( parameters.has( prefix + QStringLiteral( "SCALE" ) ) )
    {
      const double scale = parameters.number( prefix + QStringLiteral( "SCALE" ), 0 );
      // The fallback of 0 passed to number() is refused here as well, so it never reaches the map
      // as a scale.
      if ( scale <= 0 )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1SCALE must be positive" ).arg( prefix ) );
      map->setNewScale( scale );
    }
    if ( parameters.has( prefix + QStringLiteral( "ROTATION" ) ) )
      map->setMapRotation( parameters.number( prefix + QStringLiteral( "ROTATION" ), 0 ) );
    // The intervals of the map's first grid, when it has one.
    for ( const QString &axis : { QStringLiteral( "X" ), QStringLiteral( "Y" ) } )
    {
      const QString name = prefix + QStringLiteral( "GRID_INTERVAL_" ) + axis;
      if ( !parameters.has( name ) )
        continue;
      const double interval = parameters.number( name, 0 );
      if ( interval <= 0 )
        throw OrvMapServiceException::invalidParameter( QStringLiteral( "%1 must be positive" ).arg( name ) );
      // The value is checked first, so a bad interval is refused even for a map without grids,
      // while a good one is ignored there. grid() is reached only when a grid exists.
      if ( map->grids()->size() < 1 )
        continue;
      if ( axis == QLatin1String( "X" ) )
        map->grid()->setIntervalX( interval );
      else
        map->grid()->setIntervalY( interval );
    }

    // The map's own layers, else those of every map.
    const QString scope = parameters.has( prefix + QStringLiteral( "LAYERS" ) ) ? prefix : QString();
    // LAYERS and STYLES are read from the same scope: MAP0:LAYERS goes with MAP0:STYLES, never
    // with the plain STYLES, since styles are matched to names by position.
    const QStringList names = parameters.names( scope + QStringLiteral( "LAYERS" ) );
    // Keeps the layer set from initComposition(). This ends the round for the map, so a step that
    // should apply to every map has to stand above it.
    if ( names.isEmpty() )
      continue;
    const QStringList styles = parameters.positional( scope + QStringLiteral( "STYLES" ) );
    map->setLayerSet( layerSet( names, styles, crs ) );
    QMap<QString, QString> overrides;
    for ( int k = 0; k < names.size(); ++k )
    {
      // value() gives an empty string past the end, so STYLES may be shorter than LAYERS. Example:
      // names a, b, c with styles "", "x" give an override for b alone. After this test at( k ) is
      // in range.
      if ( styles.value( k ).isEmpty() )
        continue;
      // One name can yield several layers, each of which needs its own override.
      for ( OrvMapLayer *layer : mapLayerFromStyle( names.at( k ), styles.at( k ) ) )
      {
        const QString style = OrvWmsUtils::managerStyleName( layer, styles.at( k ) );
        if ( style.isNull() )
          throw OrvMapServiceException( QStringLiteral( "StyleNotDefined" ), QStringLiteral( "Style \"%1\" does not exist for layer \"%2\"" ).arg( styles.at( k ), names.at( k ) ) );
        // Keyed by layer id, so when two names lead to the same layer the later style replaces the
        // earlier one.
        overrides.insert( layer->id(), layer->styleManager()->style( style ).xmlData() );
      }
    }
    // Set on both outcomes: with no style named, the map stops keeping styles and any overrides
    // from the layout are cleared.
    map->setKeepLayerStyles( !overrides.isEmpty() );
    map->setLayerStyleOverrides( overrides );
  }

  // A parameter named by a label's id (in any case) gives the label its
  // text, shown as written: neither HTML nor expressions of the request are
  // read.
  QMap<QString, QString> upperParameters;
  // Names that differ in case alone collapse into one entry, and the last in the map's sorted
  // order wins: of TITLE and title, the value of title, as lower-case letters sort after capitals.
  for ( auto it = parameterMap.constBegin(); it != parameterMap.constEnd(); ++it )
    upperParameters.insert( it.key().toUpper(), it.value() );
  for ( OrvComposerLabel *label : qAsConst( labels ) )
  {
    if ( label->id().isEmpty() )
      continue;
    const auto it = upperParameters.constFind( label->id().toUpper() );
    if ( it == upperParameters.constEnd() )
      continue;
    label->setHtmlState( 0 );
    // The label's text becomes the fixed "[%request text%]". The request's own words enter only as
    // the value of that substitution, not as part of the text in which expressions are looked for.
    label->setText( QStringLiteral( "[%%1%]" ).arg( QLatin1String( REQUEST_TEXT_KEY ) ) );
    label->setSubstitutions( { { QLatin1String( REQUEST_TEXT_KEY ), it.value() } } );
  }

  // The resolution is a whole number, so the value is rounded and not cut off: 299.6 gives 300.
  // Without DPI the layout's own resolution stays.
  if ( parameters.has( QStringLiteral( "DPI" ) ) )
    composition->setPrintResolution( static_cast<int>( std::round( parameters.dpi( 0 ) ) ) );
  return composition.release();
}
