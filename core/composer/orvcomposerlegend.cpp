/*
 * Lays out and draws a legend from a layer-tree model, its settings and an optional map or atlas
 * filter, with a renderer built anew for each measurement or paint. Changes to the settings, the
 * model, the map or the atlas lead to a new measurement of the content, a repaint or both. Those
 * that touch the filter first raise mFilterStale, and updateFilter() acts on it when the legend is
 * next measured or painted, before the renderer reads the model. mCustomLayerTree decides which
 * tree is shown: null means the project's, otherwise one the legend owns. The XML methods save and
 * restore the settings, the styles, the map link and that tree.
 */
#include "composer/orvcomposerlegend.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPainter>

#include "composer/orvatlascomposition.h"
#include "composer/orvcomposermap.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "layers/orvproject.h"
#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlegendrenderer.h"
#include "rendering/orvmapsettings.h"

namespace
{
  // writeXML() saves these styles in this order. readXML() does not use the list but goes by the
  // style names it finds, so a style missing here would be lost on saving.
  const QList<OrvComposerLegendStyle::Style> STYLES = { OrvComposerLegendStyle::Title, OrvComposerLegendStyle::Group,
    OrvComposerLegendStyle::Subgroup, OrvComposerLegendStyle::Symbol, OrvComposerLegendStyle::SymbolLabel };
}

OrvComposerLegend::OrvComposerLegend( OrvComposition *composition )
  : OrvComposerItem( composition )
  , mLegendModel( new OrvLegendModelV2( OrvProject::instance()->layerTreeRoot() ) )
{
  // Any change of the tree or of a layer's legend changes what is drawn.
  OrvLegendModelV2 *model = mLegendModel.get();
  // The model lives as long as the legend, so these connections are made once. Switching to
  // another tree goes through setRootGroup() on the same model and needs no reconnecting.
  connect( model, &QAbstractItemModel::rowsInserted, this, &OrvComposerLegend::contentChanged );
  connect( model, &QAbstractItemModel::rowsRemoved, this, &OrvComposerLegend::contentChanged );
  connect( model, &QAbstractItemModel::dataChanged, this, &OrvComposerLegend::contentChanged );
  connect( model, &QAbstractItemModel::modelReset, this, &OrvComposerLegend::contentChanged );
  connect( model, &QAbstractItemModel::layoutChanged, this, &OrvComposerLegend::contentChanged );
  if ( mComposition )
  {
    const OrvAtlasComposition *atlas = &mComposition->atlasComposition();
    connect( atlas, &OrvAtlasComposition::featureChanged, this, &OrvComposerLegend::atlasChanged );
    connect( atlas, &OrvAtlasComposition::renderEnded, this, &OrvComposerLegend::atlasChanged );
    connect( atlas, &OrvAtlasComposition::toggled, this, &OrvComposerLegend::atlasChanged );
    connect( atlas, &OrvAtlasComposition::coverageLayerChanged, this, &OrvComposerLegend::atlasChanged );
    // The linked map draws its layers again when the composition refreshes its items.
    connect( mComposition, &OrvComposition::refreshItemsTriggered, this, &OrvComposerLegend::mapLayersChanged );
  }
  // A starting size in millimetres. The adjustBoxSize() call below replaces it as long as the
  // measured size is valid, because a new legend follows its content.
  setRect( 0, 0, 60, 40 );
  mItemModel.setLayerSetAndGroups( mLegendModel->rootGroup() );
  adjustBoxSize();
}

OrvComposerLegend::~OrvComposerLegend()
{
  // The model refers to the custom tree: it goes first.
  mLegendModel.reset();
  mCustomLayerTree.reset();
}

OrvLegendSettings OrvComposerLegend::drawingSettings() const
{
  // Works on a copy, so the resolution and effects of the composition do not end up in mSettings.
  // Without a composition the settings are used as they are.
  OrvLegendSettings s = mSettings;
  if ( mComposition )
  {
    s.setDpi( mComposition->printResolution() );
    s.setUseAdvancedEffects( mComposition->useAdvancedEffects() );
  }
  return s;
}

// With a null painter this only measures, which is how adjustBoxSize() uses it. The returned size
// is what the content needs, even when the legend is drawn into a fixed box of another size.
QSizeF OrvComposerLegend::paintAndDetermineSize( QPainter *painter )
{
  // An exported page lists what the layers hold now, also after edits that moved no map.
  if ( mComposition && mComposition->isExporting() && ( ( mLegendFilterByMap && mComposerMap ) || atlasFilterActive() ) )
    mFilterStale = true;
  // The filter decides which entries the model holds, so it has to be current before the renderer
  // measures them.
  updateFilter();
  OrvLegendRenderer renderer( mLegendModel.get(), drawingSettings() );
  const QSizeF size = renderer.minimumSize();
  if ( painter )
  {
    renderer.setLegendSize( mSizeToContents ? size : rect().size() );
    renderer.drawLegend( painter );
  }
  return size;
}

// The order matters: filter, measure, resize the box, then draw background, content and frame, so
// that all three use the box that fits the filtered entries.
void OrvComposerLegend::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;

  // An exported page lists what the layers hold now, also after edits that moved no map.
  if ( mComposition && mComposition->isExporting() && ( ( mLegendFilterByMap && mComposerMap ) || atlasFilterActive() ) )
    mFilterStale = true;
  updateFilter();
  OrvLegendRenderer renderer( mLegendModel.get(), drawingSettings() );
  const QSizeF size = renderer.minimumSize();
  // A legend that follows its content grows or shrinks to it before it is drawn.
  if ( mSizeToContents && !mAdjusting && ( !qFuzzyCompare( size.width(), rect().width() ) || !qFuzzyCompare( size.height(), rect().height() ) ) )
  {
    // One differing side is enough to get here. With a box of 60 by 40 and content of 60 by 71,
    // the box becomes 60 by 71 and its position stays as it was.
    mAdjusting = true;
    setSceneRect( QRectF( pos().x(), pos().y(), size.width(), size.height() ) );
    mAdjusting = false;
  }

  drawBackground( painter );
  // The clip keeps content that is larger than a fixed box inside it. Restoring the painter before
  // drawFrame() lifts the clip, which would otherwise cut off the part of the frame line that lies
  // outside the box.
  painter->save();
  painter->setClipRect( QRectF( 0, 0, rect().width(), rect().height() ) );
  // The box size is passed here, not the measured one: the two agree when the legend follows its
  // content, but a fixed box may be larger or smaller.
  renderer.setLegendSize( rect().size() );
  renderer.drawLegend( painter );
  painter->restore();
  drawFrame( painter );
  // Selection handles are an editing aid and must not appear on an exported page.
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

void OrvComposerLegend::adjustBoxSize()
{
  if ( !mSizeToContents )
    return;
  // Measuring also applies a stale filter, so a legend that follows its content updates its filter
  // here, while one with a fixed box waits for the next paint.
  const QSizeF size = paintAndDetermineSize( nullptr );
  if ( size.isValid() )
    setSceneRect( QRectF( pos().x(), pos().y(), size.width(), size.height() ) );
}

// Switching this off leaves the box at its present size, since adjustBoxSize() then returns at
// once. Switching it on fits the box immediately.
void OrvComposerLegend::setResizeToContents( bool enabled )
{
  mSizeToContents = enabled;
  adjustBoxSize();
}

// There is no separate flag: owning a tree is what switches automatic update off. Code that sets
// or clears mCustomLayerTree therefore changes this answer too.
bool OrvComposerLegend::autoUpdateModel() const
{
  return !mCustomLayerTree;
}

void OrvComposerLegend::setAutoUpdateModel( bool autoUpdate )
{
  // Without this check, switching automatic update off a second time would replace the legend's
  // own tree, with its edits, by a fresh copy of the project's.
  if ( autoUpdate == autoUpdateModel() )
    return;
  OrvLayerTreeGroup *projectRoot = OrvProject::instance()->layerTreeRoot();
  setCustomLayerTree( autoUpdate || !projectRoot ? nullptr : projectRoot->clone() );
  // With no tree to copy, an empty one is used. A null tree would mean automatic update is still
  // on.
  if ( !autoUpdate && !mCustomLayerTree )
    setCustomLayerTree( new OrvLayerTreeGroup() );
  adjustBoxSize();
}

// Takes ownership of rootGroup; null returns the legend to the project's tree.
void OrvComposerLegend::setCustomLayerTree( OrvLayerTreeGroup *rootGroup )
{
  // The previous tree is held until the end of the method, so both models have moved to the new
  // root before it is deleted.
  std::unique_ptr<OrvLayerTreeGroup> old = std::move( mCustomLayerTree );
  mCustomLayerTree.reset( rootGroup );
  mLegendModel->setRootGroup( rootGroup ? rootGroup : OrvProject::instance()->layerTreeRoot() );
  mItemModel.setLayerSetAndGroups( mLegendModel->rootGroup() );
}

void OrvComposerLegend::setComposerMap( const OrvComposerMap *map )
{
  // A map set now takes precedence over one still awaited from the XML, which could otherwise
  // replace it later. Disconnecting an empty connection does nothing.
  disconnect( mPendingMapLink );
  // Drops the connections from the old map to this legend in one go, so that it can no longer mark
  // the filter stale.
  if ( mComposerMap )
    disconnect( mComposerMap, nullptr, this, nullptr );
  mComposerMap = const_cast<OrvComposerMap *>( map );
  if ( mComposerMap )
  {
    connect( mComposerMap, &OrvComposerMap::extentChanged, this, &OrvComposerLegend::filterInputChanged );
    connect( mComposerMap, &OrvComposerObject::itemChanged, this, &OrvComposerLegend::filterInputChanged );
    connect( mComposerMap, &OrvComposerMap::layerStyleOverridesChanged, this, &OrvComposerLegend::filterInputChanged );
    connect( mComposerMap, &OrvComposerMap::mapRotationChanged, this, &OrvComposerLegend::filterInputChanged );
    // Qt clears a QPointer before it emits destroyed(), so mComposerMap is already null when the
    // slot runs and the map being destroyed is not touched.
    connect( mComposerMap, &QObject::destroyed, this, &OrvComposerLegend::invalidateCurrentMap );
  }
  filterInputChanged();
}

void OrvComposerLegend::invalidateCurrentMap()
{
  setComposerMap( nullptr );
}

// The filter is marked stale even when the value stays the same, so calling this again also works
// it out anew. Without a linked map the flag is kept but has no effect until one is set.
void OrvComposerLegend::setLegendFilterByMapEnabled( bool enabled )
{
  mLegendFilterByMap = enabled;
  filterInputChanged();
}

void OrvComposerLegend::setLegendFilterOutAtlas( bool doFilter )
{
  mFilterOutAtlas = doFilter;
  filterInputChanged();
}

// Refreshing the composition reaches every legend in it, so those that do not filter by a map skip
// the work here.
void OrvComposerLegend::mapLayersChanged()
{
  if ( mComposerMap && mLegendFilterByMap )
    filterInputChanged();
}

void OrvComposerLegend::atlasChanged()
{
  if ( mFilterOutAtlas )
    filterInputChanged();
}

void OrvComposerLegend::filterInputChanged()
{
  // Worked out before the next draw: an atlas moves the map and changes the
  // feature one after the other, and only the last state is drawn.
  mFilterStale = true;
  // Leads to adjustBoxSize() and a repaint. While a filter is being applied contentChanged()
  // returns early, but the stale mark stays set for the next measurement or paint.
  contentChanged();
}

// The atlas filter needs a running atlas with a coverage layer and a current feature. A feature
// number below zero means there is none yet, and the legend is then not narrowed by the atlas.
bool OrvComposerLegend::atlasFilterActive() const
{
  if ( !mFilterOutAtlas || !mComposition || mComposition->atlasMode() == OrvComposition::AtlasOff )
    return false;
  const OrvAtlasComposition &atlas = mComposition->atlasComposition();
  return atlas.enabled() && atlas.coverageLayer() && atlas.currentFeatureNumber() >= 0;
}

// Builds map settings from the linked map or, failing that, from the composition, adds the atlas
// feature's area and hands both to the model. When neither filter applies, a filter set earlier is
// removed.
void OrvComposerLegend::updateFilter()
{
  if ( !mFilterStale || mApplyingFilter )
    return;
  // Cleared before the work starts, so a change reported meanwhile marks the filter stale again
  // and is not lost.
  mFilterStale = false;

  const bool byMap = mLegendFilterByMap && mComposerMap;
  const bool byAtlas = atlasFilterActive();
  OrvMapSettings settings;
  OrvGeometry area;
  if ( byMap || byAtlas )
  {
    const int dpi = mComposition ? mComposition->printResolution() : 300;
    // A linked map supplies the settings even when only the atlas filter is on. One of the two
    // branches is bound to run, since byMap needs a map and byAtlas a composition.
    if ( mComposerMap )
    {
      // Converts millimetres to pixels: a map 100 mm wide at 300 dpi becomes 100 * 300 / 25.4,
      // about 1181 pixels.
      const QSizeF size = mComposerMap->rect().size() * dpi / 25.4;
      settings = mComposerMap->mapSettings( *mComposerMap->currentMapExtent(), size, dpi );
    }
    else if ( mComposition )
    {
      // No map: the atlas feature is looked for in the layers of the legend's tree.
      settings.setCrsTransformEnabled( mComposition->mapSettings().hasCrsTransformEnabled() );
      settings.setDestinationCrs( mComposition->mapSettings().destinationCrs() );
      settings.setMapUnits( mComposition->mapSettings().mapUnits() );
      settings.setOutputDpi( dpi );
      // There is no map item to take a size from, so a fixed square is used. The extent follows
      // below, from the atlas feature.
      settings.setOutputSize( QSize( 1000, 1000 ) );
      QStringList layerIds;
      if ( mLegendModel->rootGroup() )
      {
        for ( OrvLayerTreeLayer *layer : mLegendModel->rootGroup()->findLayers() )
          layerIds << layer->layerId();
      }
      settings.setLayers( layerIds );
    }
    if ( byAtlas )
    {
      // The area is asked for in the destination CRS, which is why the settings must be filled in
      // first. With a linked map its own extent stays in force; without one, the bounding box of
      // the feature becomes the extent.
      area = mComposition->atlasComposition().currentGeometry( settings.destinationCrs() );
      if ( !mComposerMap && !area.isEmpty() )
        settings.setExtent( area.boundingBox() );
    }
  }

  // Changing the filter can make the model emit its change signals. The flag keeps
  // contentChanged() from measuring the legend again in the middle of this.
  mApplyingFilter = true;
  // An empty atlas area does not stop filtering by the map, but when the atlas is the only filter
  // it leads to the branch that removes the filter.
  if ( ( byMap || ( byAtlas && !area.isEmpty() ) ) && settings.hasValidSettings() )
    mLegendModel->setLegendFilter( &settings, byMap, area, true );
  else if ( mLegendModel->legendFilterMapSettings() )
    mLegendModel->setLegendFilterByMap( nullptr );
  mApplyingFilter = false;
}

// For settings that can change the size of the content. Setters for colours, the title alignment
// and the raster border call update() alone and leave the box as it is.
void OrvComposerLegend::settingsChanged()
{
  adjustBoxSize();
  update();
}

void OrvComposerLegend::contentChanged()
{
  // While the filter is applied the caller lays the legend out itself.
  if ( mApplyingFilter )
    return;
  adjustBoxSize();
  update();
}

void OrvComposerLegend::setTitle( const QString &t )
{
  mSettings.setTitle( t );
  settingsChanged();
}

void OrvComposerLegend::setTitleAlignment( Qt::AlignmentFlag alignment )
{
  mSettings.setTitleAlignment( alignment );
  update();
}

void OrvComposerLegend::setStyle( OrvComposerLegendStyle::Style s, const OrvComposerLegendStyle &style )
{
  mSettings.setStyle( s, style );
  settingsChanged();
}

void OrvComposerLegend::setStyleFont( OrvComposerLegendStyle::Style s, const QFont &f )
{
  // rstyle() returns a reference into mSettings, and a change made through it triggers nothing by
  // itself, so settingsChanged() has to follow.
  mSettings.rstyle( s ).setFont( f );
  settingsChanged();
}

void OrvComposerLegend::setStyleMargin( OrvComposerLegendStyle::Style s, double margin )
{
  mSettings.rstyle( s ).setMargin( margin );
  settingsChanged();
}

void OrvComposerLegend::setStyleMargin( OrvComposerLegendStyle::Style s, OrvComposerLegendStyle::Side side, double margin )
{
  mSettings.rstyle( s ).setMargin( side, margin );
  settingsChanged();
}

void OrvComposerLegend::setBoxSpace( double s )
{
  mSettings.setBoxSpace( s );
  settingsChanged();
}

void OrvComposerLegend::setColumnSpace( double s )
{
  mSettings.setColumnSpace( s );
  settingsChanged();
}

void OrvComposerLegend::setFontColor( const QColor &c )
{
  mSettings.setFontColor( c );
  update();
}

void OrvComposerLegend::setSymbolWidth( double w )
{
  // Width and height share one QSizeF, so the other side is read back and kept. The setters below
  // do the same.
  mSettings.setSymbolSize( QSizeF( w, mSettings.symbolSize().height() ) );
  settingsChanged();
}

void OrvComposerLegend::setSymbolHeight( double h )
{
  mSettings.setSymbolSize( QSizeF( mSettings.symbolSize().width(), h ) );
  settingsChanged();
}

void OrvComposerLegend::setWmsLegendWidth( double w )
{
  mSettings.setWmsLegendSize( QSizeF( w, mSettings.wmsLegendSize().height() ) );
  settingsChanged();
}

void OrvComposerLegend::setWmsLegendHeight( double h )
{
  mSettings.setWmsLegendSize( QSizeF( mSettings.wmsLegendSize().width(), h ) );
  settingsChanged();
}

void OrvComposerLegend::setWrapChar( const QString &t )
{
  mSettings.setWrapChar( t );
  settingsChanged();
}

void OrvComposerLegend::setColumnCount( int c )
{
  // Zero and negative counts become 1, so the layout has at least one column.
  mSettings.setColumnCount( qMax( 1, c ) );
  settingsChanged();
}

void OrvComposerLegend::setSplitLayer( bool s )
{
  mSettings.setSplitLayer( s );
  settingsChanged();
}

void OrvComposerLegend::setEqualColumnWidth( bool s )
{
  mSettings.setEqualColumnWidth( s );
  settingsChanged();
}

void OrvComposerLegend::setDrawRasterBorder( bool enabled )
{
  mSettings.setDrawRasterBorder( enabled );
  update();
}

void OrvComposerLegend::setRasterBorderColor( const QColor &color )
{
  mSettings.setRasterBorderColor( color );
  update();
}

void OrvComposerLegend::setRasterBorderWidth( double width )
{
  mSettings.setRasterBorderWidth( width );
  update();
}

void OrvComposerLegend::synchronizeWithModel()
{
  contentChanged();
}

// Refreshes the entries of each layer, then fills the item model again from the same root so that
// the two models agree. The box is measured last, once the entries are up to date.
void OrvComposerLegend::updateLegend()
{
  if ( OrvLayerTreeGroup *root = mLegendModel->rootGroup() )
  {
    for ( OrvLayerTreeLayer *layer : root->findLayers() )
      mLegendModel->refreshLayerLegend( layer );
  }
  mItemModel.setLayerSetAndGroups( mLegendModel->rootGroup() );
  contentChanged();
}

void OrvComposerLegend::updateItem()
{
  update();
}

QString OrvComposerLegend::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  return tr( "<legend>" );
}

bool OrvComposerLegend::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement legendElem = doc.createElement( QStringLiteral( "ComposerLegend" ) );
  elem.appendChild( legendElem );

  legendElem.setAttribute( QStringLiteral( "title" ), mSettings.title() );
  // Stored as the number of the Qt flag, for example 4 for Qt::AlignHCenter. Flags further down
  // are stored as 1 or 0, which readXML() compares with zero.
  legendElem.setAttribute( QStringLiteral( "titleAlignment" ), QString::number( static_cast<int>( mSettings.titleAlignment() ) ) );
  legendElem.setAttribute( QStringLiteral( "columnCount" ), QString::number( mSettings.columnCount() ) );
  legendElem.setAttribute( QStringLiteral( "splitLayer" ), QString::number( mSettings.splitLayer() ) );
  legendElem.setAttribute( QStringLiteral( "equalColumnWidth" ), QString::number( mSettings.equalColumnWidth() ) );
  legendElem.setAttribute( QStringLiteral( "boxSpace" ), QString::number( mSettings.boxSpace() ) );
  legendElem.setAttribute( QStringLiteral( "columnSpace" ), QString::number( mSettings.columnSpace() ) );
  legendElem.setAttribute( QStringLiteral( "symbolWidth" ), QString::number( mSettings.symbolSize().width() ) );
  legendElem.setAttribute( QStringLiteral( "symbolHeight" ), QString::number( mSettings.symbolSize().height() ) );
  legendElem.setAttribute( QStringLiteral( "wmsLegendWidth" ), QString::number( mSettings.wmsLegendSize().width() ) );
  legendElem.setAttribute( QStringLiteral( "wmsLegendHeight" ), QString::number( mSettings.wmsLegendSize().height() ) );
  legendElem.setAttribute( QStringLiteral( "wrapChar" ), mSettings.wrapChar() );
  // The form with alpha keeps transparency: opaque black is written as #ff000000.
  legendElem.setAttribute( QStringLiteral( "fontColor" ), mSettings.fontColor().name( QColor::HexArgb ) );
  legendElem.setAttribute( QStringLiteral( "rasterBorder" ), QString::number( mSettings.drawRasterBorder() ) );
  legendElem.setAttribute( QStringLiteral( "rasterBorderColor" ), mSettings.rasterBorderColor().name( QColor::HexArgb ) );
  legendElem.setAttribute( QStringLiteral( "rasterBorderWidth" ), QString::number( mSettings.rasterBorderWidth() ) );
  legendElem.setAttribute( QStringLiteral( "resizeToContents" ), QString::number( mSizeToContents ) );
  legendElem.setAttribute( QStringLiteral( "legendFilterByMap" ), QString::number( mLegendFilterByMap ) );
  legendElem.setAttribute( QStringLiteral( "legendFilterByAtlas" ), QString::number( mFilterOutAtlas ) );
  // Without a map the attribute is left out, and readXML() then passes on an empty identifier.
  if ( mComposerMap )
    legendElem.setAttribute( QStringLiteral( "mapUuid" ), mComposerMap->uuid() );

  QDomElement stylesElem = doc.createElement( QStringLiteral( "styles" ) );
  for ( OrvComposerLegendStyle::Style s : STYLES )
    mSettings.style( s ).writeXML( OrvComposerLegendStyle::styleName( s ), stylesElem, doc );
  legendElem.appendChild( stylesElem );

  // The presence of this element also records that automatic update is off, as readXML() returns
  // to the project's tree when it finds none.
  if ( mCustomLayerTree )
    mCustomLayerTree->writeXML( legendElem );

  return _writeXML( legendElem, doc );
}

bool OrvComposerLegend::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;

  // A missing attribute reads as an empty string, which does not convert, so it gets the fallback
  // just as unreadable text does.
  auto number = [&itemElem]( const char *name, double fallback ) {
    bool ok = false;
    const double v = itemElem.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok ? v : fallback;
  };
  auto color = [&itemElem]( const char *name, const QColor &fallback ) {
    const QColor c( itemElem.attribute( QLatin1String( name ) ) );
    return c.isValid() ? c : fallback;
  };

  mSettings.setTitle( itemElem.attribute( QStringLiteral( "title" ), mSettings.title() ) );
  const int alignment = static_cast<int>( number( "titleAlignment", mSettings.titleAlignment() ) );
  // Accepts just the three horizontal alignments. A value such as 3, which combines left and
  // right, leaves the current alignment in place.
  if ( alignment == Qt::AlignLeft || alignment == Qt::AlignHCenter || alignment == Qt::AlignRight )
    mSettings.setTitleAlignment( static_cast<Qt::AlignmentFlag>( alignment ) );
  // Bounds the count from both sides: 0 becomes 1 and 5000 becomes 1000. A missing attribute gives
  // one column, not the current count.
  mSettings.setColumnCount( qBound( 1, static_cast<int>( number( "columnCount", 1 ) ), 1000 ) );
  mSettings.setSplitLayer( number( "splitLayer", 0 ) != 0 );
  mSettings.setEqualColumnWidth( number( "equalColumnWidth", 0 ) != 0 );
  mSettings.setBoxSpace( number( "boxSpace", mSettings.boxSpace() ) );
  mSettings.setColumnSpace( number( "columnSpace", mSettings.columnSpace() ) );
  mSettings.setSymbolSize( QSizeF( number( "symbolWidth", symbolWidth() ), number( "symbolHeight", symbolHeight() ) ) );
  mSettings.setWmsLegendSize( QSizeF( number( "wmsLegendWidth", wmsLegendWidth() ), number( "wmsLegendHeight", wmsLegendHeight() ) ) );
  mSettings.setWrapChar( itemElem.attribute( QStringLiteral( "wrapChar" ) ) );
  mSettings.setFontColor( color( "fontColor", mSettings.fontColor() ) );
  mSettings.setDrawRasterBorder( number( "rasterBorder", 1 ) != 0 );
  mSettings.setRasterBorderColor( color( "rasterBorderColor", mSettings.rasterBorderColor() ) );
  mSettings.setRasterBorderWidth( number( "rasterBorderWidth", mSettings.rasterBorderWidth() ) );
  // Assigned directly and not through the setters, which would measure the legend while it is
  // still half read. If the attributes are missing, the legend follows its content and does not
  // filter.
  mSizeToContents = number( "resizeToContents", 1 ) != 0;
  mLegendFilterByMap = number( "legendFilterByMap", 0 ) != 0;
  mFilterOutAtlas = number( "legendFilterByAtlas", 0 ) != 0;

  const QDomElement stylesElem = itemElem.firstChildElement( QStringLiteral( "styles" ) );
  for ( QDomElement styleElem = stylesElem.firstChildElement( QStringLiteral( "style" ) ); !styleElem.isNull();
        styleElem = styleElem.nextSiblingElement( QStringLiteral( "style" ) ) )
  {
    // An unknown style name is skipped, so the remaining styles are still read.
    const OrvComposerLegendStyle::Style s = OrvComposerLegendStyle::styleFromName( styleElem.attribute( QStringLiteral( "name" ) ) );
    if ( s != OrvComposerLegendStyle::Undefined )
      mSettings.rstyle( s ).readXML( styleElem, doc );
  }

  // The map may come later in the document: it is linked when it is added.
  disconnect( mPendingMapLink );
  // The connection is kept so that another read, or a map set by hand, can cancel the wait.
  mPendingMapLink = OrvComposerUtils::linkMapByUuid( mComposition, itemElem.attribute( QStringLiteral( "mapUuid" ) ), this,
                                                     [this]( OrvComposerMap *map ) { setComposerMap( map ); } );

  QDomElement treeElem = itemElem.firstChildElement( QStringLiteral( "layer-tree-group" ) );
  if ( !treeElem.isNull() )
  {
    OrvLayerTreeGroup *tree = OrvLayerTreeGroup::readXML( treeElem );
    // If the element is there but cannot be read, an empty tree takes its place, which keeps
    // automatic update off as the document says.
    setCustomLayerTree( tree ? tree : new OrvLayerTreeGroup() );
  }
  else
    setCustomLayerTree( nullptr );

  const bool ok = _readXML( itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) ), doc );
  // Measured after the base class has read its part, so a box that follows its content ends at the
  // size of the content. The signal is emitted even when that read reports failure.
  adjustBoxSize();
  emit itemChanged();
  return ok;
}
