/*
 * Places a live map on a composition page and draws it in preview, print and export. The shown
 * area is an extent in map units, which currentMapExtent() takes from the atlas feature or from
 * the item's own setting; scale, corner polygons, panning and zooming derive from it and the item
 * size in millimetres. Changes store new state, mark the preview image as outdated and then emit
 * signals, and the next paint() renders again through cache() and draw(). Exporting bypasses the
 * image and renders straight into the painter. Grids and overviews live in two stacks that paint()
 * draws on top of the map.
 */
#include "composer/orvcomposermap.h"

#include <QGraphicsView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <memory>

#include "composer/orvclippingpaintdevice.h"
#include "composer/orvcomposermapgrid.h"
#include "composer/orvcomposermapoverview.h"
#include "composer/orvcomposerutils.h"
#include "composer/orvcomposition.h"
#include "expressions/orvexpressioncontext.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerstylemanager.h"
#include "layers/orvproject.h"
#include "layers/orvvisibilitypresetcollection.h"
#include "raster/orvrasterlayer.h"
#include "rendering/orvmaprenderer.h"
#include "rendering/orvmaprenderercustompainterjob.h"
#include "rendering/orvscalecalculator.h"
#include "symbology/symbols/orvsymbolv2.h"
#include "vector/orvvectorlayer.h"

namespace
{
  // The largest render a map item asks for, in pixels: beyond it the
  // resolution is lowered (the painter is scaled to match, so the page
  // looks the same).
  const double MAX_RENDER_PIXELS = double( 1 << 28 );
  // The largest preview image side, in pixels.
  const double MAX_PREVIEW_SIDE = 4000;

  // 17 significant digits are enough for a double to read back from text as the same value, so an
  // extent or offset does not drift over repeated saving and loading.
  QString number( double value )
  {
    return QString::number( value, 'g', 17 );
  }

  //! Painter units per device pixel along the painter's x axis.
  double deviceScale( const QPainter *painter )
  {
    // The length of the transformed unit x vector, which a rotation leaves unchanged: m11 = 0 and
    // m12 = 11.8 after a quarter turn give 11.8, the same as unturned. A degenerate or non-finite
    // transform yields 1, so callers can divide by the result.
    const QTransform t = painter->deviceTransform();
    const double s = std::sqrt( t.m11() * t.m11() + t.m12() * t.m12() );
    return std::isfinite( s ) && s > 0 ? s : 1.0;
  }
}

// Takes the composition's map extent, grown to the item's shape, as the first extent. Without a
// composition, or when its extent has no area, a unit square grown the same way stands in, so the
// item starts with an extent its scale can be computed from.
OrvComposerMap::OrvComposerMap( OrvComposition *composition, int x, int y, int width, int height )
  : OrvComposerItem( x, y, width, height, composition )
{
  init();
  if ( mComposition )
  {
    const OrvRectangle compositionExtent = mComposition->mapSettings().extent();
    if ( usableExtent( compositionExtent ) )
      mExtent = extentWithItemAspect( compositionExtent );
  }
  if ( !usableExtent( mExtent ) )
    mExtent = extentWithItemAspect( OrvRectangle( 0, 0, 1, 1 ) );
  mCurrentRectangle = rect();
  setSceneRect( QRectF( x, y, width, height ) );
}

// The form the item factory uses before readXML() fills the item in. The 10 by 10 item and the
// unit square have the same aspect, so the extent needs no fitting here.
OrvComposerMap::OrvComposerMap( OrvComposition *composition )
  : OrvComposerItem( 0, 0, 10, 10, composition )
{
  init();
  mExtent = OrvRectangle( 0, 0, 1, 1 );
  mCurrentRectangle = rect();
}

// Defined here, where the includes make the two stack types complete, as deleting them requires.
OrvComposerMap::~OrvComposerMap() = default;

// Shared by both constructors. The stacks are created first because bounding rectangle, painting
// and XML code use them without a null check.
void OrvComposerMap::init()
{
  mGridStack.reset( new OrvComposerMapGridStack( this ) );
  mOverviewStack.reset( new OrvComposerMapOverviewStack( this ) );
  // The first number no other map of the composition has.
  mId = 0;
  if ( mComposition )
  {
    // Starting at -1 gives the first map of a composition the number 0. With maps 0 and 4 present
    // the new one becomes 5: gaps are not filled.
    int maxId = -1;
    const QList<OrvComposerItem *> items = mComposition->composerItems();
    for ( OrvComposerItem *item : items )
    {
      if ( const OrvComposerMap *map = dynamic_cast<const OrvComposerMap *>( item ) )
      {
        // The item being constructed may not count towards its own number.
        if ( map != this )
          maxId = std::max( maxId, map->id() );
      }
    }
    mId = maxId + 1;
    // Refreshing the composition or removing layers outdates the preview image. The slot takes no
    // argument, so the list of removed layer ids is dropped.
    connect( mComposition, &OrvComposition::refreshItemsTriggered, this, &OrvComposerMap::layersChanged );
  }
  connect( OrvMapLayerRegistry::instance(), qOverload<const QStringList &>( &OrvMapLayerRegistry::layersWillBeRemoved ), this, &OrvComposerMap::layersChanged );
}

void OrvComposerMap::registerItemType()
{
  // The name equals the tag writeXML() creates for the item, and the two have to stay the same for
  // saved maps to be recreated.
  OrvComposition::registerItemType( QStringLiteral( "ComposerMap" ), []( OrvComposition * c ) -> OrvComposerItem * { return new OrvComposerMap( c ); } );
}

Orvo::UnitType OrvComposerMap::mapUnits() const
{
  return mComposition ? mComposition->mapSettings().mapUnits() : Orvo::Meters;
}

OrvCoordinateReferenceSystem OrvComposerMap::crs() const
{
  return mComposition ? mComposition->mapSettings().destinationCrs() : OrvCoordinateReferenceSystem();
}

// The test the other methods run before dividing by an extent's sides. Taking absolute values lets
// a rectangle with swapped corners pass, so callers that store one normalize it first; zero width,
// zero height, NaN and infinity fail.
bool OrvComposerMap::usableExtent( const OrvRectangle &extent )
{
  return extent.isFinite() && std::fabs( extent.width() ) > 0 && std::fabs( extent.height() ) > 0;
}

// Grows the shorter direction about the centre and never crops. An item of 200 by 100 mm has ratio
// 2; an extent of 100 by 100 units has ratio 1, so its width becomes 200, 50 more on either side.
// If the item or the extent has no area, the normalized extent comes back without fitting.
OrvRectangle OrvComposerMap::extentWithItemAspect( const OrvRectangle &extent ) const
{
  OrvRectangle e = extent;
  e.normalize();
  const double w = rect().width(), h = rect().height();
  if ( !( w > 0 ) || !( h > 0 ) || !usableExtent( e ) )
    return e;
  const double itemRatio = w / h;
  const double extentRatio = e.width() / e.height();
  const OrvPoint c = e.center();
  if ( extentRatio < itemRatio )
  {
    const double newWidth = e.height() * itemRatio;
    e.set( c.x() - newWidth / 2, e.yMinimum(), c.x() + newWidth / 2, e.yMaximum() );
  }
  else
  {
    const double newHeight = e.width() / itemRatio;
    e.set( e.xMinimum(), c.y() - newHeight / 2, e.xMaximum(), c.y() + newHeight / 2 );
  }
  return e;
}

// Decides which of the two stored extents counts. The atlas one is used when this map is atlas
// driven, the composition's atlas is on and enabled, and a usable feature extent has been set;
// otherwise the item's own extent applies. Code that reads or changes the visible area should go
// through here, or it would edit an extent that is not shown.
const OrvRectangle *OrvComposerMap::currentMapExtent() const
{
  const bool atlasActive = mAtlasDriven && mComposition && mComposition->atlasMode() != OrvComposition::AtlasOff
                           && mComposition->atlasComposition().enabled() && usableExtent( mAtlasFeatureExtent );
  return atlasActive ? &mAtlasFeatureExtent : &mExtent;
}

// Casting const away is valid since the pointer refers to a member of this object, which is not
// const here. Assigning through it changes the state without telling anyone; the caller has to
// invalidate the preview and emit the signals.
OrvRectangle *OrvComposerMap::currentMapExtent()
{
  return const_cast<OrvRectangle *>( static_cast<const OrvComposerMap *>( this )->currentMapExtent() );
}

void OrvComposerMap::requestedExtent( OrvRectangle &extent ) const
{
  extent = *currentMapExtent();
}

// The common last step of panning, zooming and setting an extent. It does not check its argument,
// so callers test usableExtent() first. The extent is stored and the preview outdated before the
// signals go out, so a receiver that asks this map for its scale or polygon gets the new values.
void OrvComposerMap::setCurrentExtent( const OrvRectangle &extent )
{
  *currentMapExtent() = extent;
  invalidateCache();
  emit extentChanged();
  emit itemChanged();
  updateItem();
}

// The upright box around the turned map area; with a rotation it is larger than the area the item
// shows.
OrvRectangle OrvComposerMap::transformedExtent() const
{
  return OrvRectangle( transformedMapPolygon().boundingRect() );
}

// Gives the map coordinates of the item's corners in the order top left, top right, bottom right,
// bottom left. An item or extent without area gives four equal points at the centre, so callers
// can still rely on four entries.
QPolygonF OrvComposerMap::polygonOf( const OrvRectangle &extent ) const
{
  const double w = rect().width(), h = rect().height();
  QPolygonF poly;
  if ( !( w > 0 ) || !( h > 0 ) || !usableExtent( extent ) )
  {
    for ( int i = 0; i < 4; ++i )
      poly << QPointF( extent.center().x(), extent.center().y() );
    return poly;
  }
  // As the render job places the map: the extent fits the item, the map rotation
  // turns it about the centre, clockwise on the page.
  const double unitsPerMM = std::max( extent.width() / w, extent.height() / h );
  const double r = mEvaluatedMapRotation * M_PI / 180.0;
  const double cr = std::cos( r ), sr = std::sin( r );
  const OrvPoint c = extent.center();
  for ( const QPointF &corner : { QPointF( -w / 2, -h / 2 ), QPointF( w / 2, -h / 2 ), QPointF( w / 2, h / 2 ), QPointF( -w / 2, h / 2 ) } )
  {
    // The corner is turned back by the map rotation, the inverse of what mapToItemCoords() does.
    // The y part is subtracted from the centre below because page y runs down and map y runs up.
    const double rx = corner.x() * cr + corner.y() * sr;
    const double ry = -corner.x() * sr + corner.y() * cr;
    poly << QPointF( c.x() + rx * unitsPerMM, c.y() - ry * unitsPerMM );
  }
  return poly;
}

QPolygonF OrvComposerMap::visibleExtentPolygon() const
{
  return polygonOf( *currentMapExtent() );
}

QPolygonF OrvComposerMap::transformedMapPolygon() const
{
  return polygonOf( *currentMapExtent() );
}

// Turns a map position into millimetres from the item's top left corner, including the content
// offset. With an item of 100 by 100 mm and an extent from 0 to 1000 in both directions, the point
// (750, 500) is 25 mm right of the centre and gives (75, 50); a map rotation of 90 degrees moves
// it to (50, 75), below the centre.
QPointF OrvComposerMap::mapToItemCoords( QPointF mapCoords ) const
{
  const OrvRectangle *extent = currentMapExtent();
  const double w = rect().width(), h = rect().height();
  if ( !( w > 0 ) || !( h > 0 ) || !usableExtent( *extent ) )
    return QPointF( 0, 0 );
  const double mmPerUnit = 1.0 / std::max( extent->width() / w, extent->height() / h );
  const OrvPoint c = extent->center();
  // Map units about the centre, y down, turned by the map rotation.
  const double dx = ( mapCoords.x() - c.x() ) * mmPerUnit;
  const double dy = -( mapCoords.y() - c.y() ) * mmPerUnit;
  const double r = mEvaluatedMapRotation * M_PI / 180.0;
  const double cr = std::cos( r ), sr = std::sin( r );
  return QPointF( w / 2 + dx * cr - dy * sr + mXOffset, h / 2 + dx * sr + dy * cr + mYOffset );
}

// Millimetres on the page per map unit, for example 0.1 when one millimetre shows 10 units. Zero
// means the item or extent has no area, so test the result before dividing by it.
double OrvComposerMap::mapUnitsToMM() const
{
  const OrvRectangle *extent = currentMapExtent();
  const double w = rect().width(), h = rect().height();
  if ( !( w > 0 ) || !( h > 0 ) || !usableExtent( *extent ) )
    return 0;
  return 1.0 / std::max( extent->width() / w, extent->height() / h );
}

double OrvComposerMap::scale() const
{
  return scaleOf( *currentMapExtent() );
}

// Returns the scale denominator, or 0 when none can be computed. Rotation and content offset play
// no part in it.
double OrvComposerMap::scaleOf( const OrvRectangle &extent ) const
{
  const double w = rect().width(), h = rect().height();
  if ( !( w > 0 ) || !( h > 0 ) || !usableExtent( extent ) )
    return 0;
  // Millimetres as pixels at 25.4 dpi: the calculator's metres per millimetre of page.
  OrvScaleCalculator calculator( 25.4, mapUnits() );
  const double unitsPerMM = std::max( extent.width() / w, extent.height() / h );
  // The extent is first scaled to the width the item really shows, which is wider than requested
  // when the height is the limiting side. If 200 mm of page show 2000 metres, a width of one
  // millimetre would mean 2,000,000, and dividing by 200 gives 10,000.
  OrvRectangle shown = extent;
  shown.scale( unitsPerMM * w / extent.width() );
  return calculator.calculate( shown, 1 ) / w;
}

// Scales the current extent about its centre: going from 10,000 to 5,000 uses the factor 0.5 and
// halves both sides. Zero, negative and non-finite denominators are ignored. With forceUpdate
// false just the extent changes, and the caller has to invalidate and signal, as
// refreshDataDefinedProperty() does.
void OrvComposerMap::setNewScale( double scaleDenominator, bool forceUpdate )
{
  const double current = scale();
  if ( !( scaleDenominator > 0 ) || !std::isfinite( scaleDenominator ) || !( current > 0 ) )
    return;
  OrvRectangle extent = *currentMapExtent();
  extent.scale( scaleDenominator / current );
  if ( !usableExtent( extent ) )
    return;
  *currentMapExtent() = extent;
  if ( forceUpdate )
  {
    invalidateCache();
    emit extentChanged();
    emit itemChanged();
    updateItem();
  }
}

// Shows exactly this extent by changing the item's height, whereas zoomToExtent() keeps the item's
// size and grows the extent.
void OrvComposerMap::setNewExtent( const OrvRectangle &extent )
{
  if ( !usableExtent( extent ) )
    return;
  OrvRectangle e = extent;
  e.normalize();
  if ( *currentMapExtent() == e )
    return;
  *currentMapExtent() = e;
  // The item's height follows the extent's aspect.
  const QRectF current = rect();
  // With a width of 200 mm, an extent of 400 by 100 units gives a height of 50 mm. A height that
  // is not positive or reaches the paper limit leaves the item's size as it was. The base class
  // method is called on purpose: this class's setSceneRect() would rescale the extent to keep the
  // old scale.
  const double newHeight = current.width() * e.height() / e.width();
  if ( std::isfinite( newHeight ) && newHeight > 0 && newHeight < OrvComposition::MAX_PAPER_SIZE )
    OrvComposerItem::setSceneRect( QRectF( pos().x(), pos().y(), current.width(), newHeight ) );
  mCurrentRectangle = rect();
  setCurrentExtent( e );
}

// An extent that equals the current one after fitting returns early, so no signal is sent and no
// rendering is repeated.
void OrvComposerMap::zoomToExtent( const OrvRectangle &extent )
{
  if ( !usableExtent( extent ) )
    return;
  const OrvRectangle e = extentWithItemAspect( extent );
  if ( *currentMapExtent() == e )
    return;
  setCurrentExtent( e );
}

// Stores the feature extent beside the item's own one, which stays untouched and applies again
// once the atlas is off. The extent is in place before preparedForAtlas is emitted, so its
// receivers can read or adjust it.
void OrvComposerMap::setNewAtlasFeatureExtent( const OrvRectangle &extent )
{
  if ( !usableExtent( extent ) )
    return;
  mAtlasFeatureExtent = extentWithItemAspect( extent );
  invalidateCache();
  emit preparedForAtlas();
  emit extentChanged();
  updateItem();
}

void OrvComposerMap::setMapCanvas( QGraphicsView *canvas )
{
  mMapCanvas = canvas;
}

// The preview image stays valid, as paint() applies the offset when it places the image and not
// while rendering it.
void OrvComposerMap::setOffset( double xOffset, double yOffset )
{
  if ( !std::isfinite( xOffset ) || !std::isfinite( yOffset ) )
    return;
  mXOffset = xOffset;
  mYOffset = yOffset;
}

// Sets the stored and the evaluated rotation together. Drawing and coordinate conversion use the
// evaluated one, which refreshDataDefinedProperty() may later replace with a data defined value,
// while the stored one is what gets saved.
void OrvComposerMap::setMapRotation( double rotation )
{
  if ( !std::isfinite( rotation ) )
    return;
  mMapRotation = rotation;
  mEvaluatedMapRotation = rotation;
  invalidateCache();
  emit mapRotationChanged( rotation );
  emit itemChanged();
  updateItem();
}

double OrvComposerMap::mapRotation( PropertyValueType valueType ) const
{
  return valueType == EvaluatedValue ? mEvaluatedMapRotation : mMapRotation;
}

// Turning the item turns the map content inside it; the frame stays upright on the page.
void OrvComposerMap::setRotation( double r )
{
  setMapRotation( r );
}

void OrvComposerMap::setPreviewMode( PreviewMode m )
{
  mPreviewMode = m;
  invalidateCache();
  updateItem();
}

void OrvComposerMap::setLayerStyleOverrides( const QMap<QString, QString> &overrides )
{
  if ( overrides == mLayerStyleOverrides )
    return;
  mLayerStyleOverrides = overrides;
  invalidateCache();
  emit layerStyleOverridesChanged();
}

void OrvComposerMap::storeCurrentLayerSet()
{
  mLayerSet = mComposition ? mComposition->mapSettings().layers() : QStringList();
}

// Captures the present style of the map's layers as XML, keyed by layer id. When the layer set is
// kept the ids come from mLayerSet, so storeCurrentLayerSet() has to run first if both are to be
// captured. Ids without a registered layer, and styles that are not valid, are left out.
void OrvComposerMap::storeCurrentLayerStyles()
{
  QMap<QString, QString> overrides;
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  const QStringList ids = mKeepLayerSet ? mLayerSet : ( mComposition ? mComposition->mapSettings().layers() : QStringList() );
  for ( const QString &id : ids )
  {
    OrvMapLayer *layer = registry->mapLayer( id );
    if ( !layer )
      continue;
    OrvMapLayerStyle style;
    style.readFromLayer( layer );
    if ( style.isValid() )
      overrides.insert( id, style.xmlData() );
  }
  setLayerStyleOverrides( overrides );
}

// Picks the layers by priority: an existing visibility preset, then the kept layer set, then the
// composition's layers. A data defined preset name wins over the followed one. A name no preset
// has falls through to the next source, and without a context the data defined properties are
// skipped.
QStringList OrvComposerMap::layersToRender( const OrvExpressionContext *context ) const
{
  QStringList layers;
  QString presetName = mFollowVisibilityPreset ? mFollowVisibilityPresetName : QString();
  QVariant value;
  if ( context && dataDefinedEvaluate( MapStylePreset, value, *context ) && !value.toString().isEmpty() )
    presetName = value.toString();
  OrvVisibilityPresetCollection *presets = OrvProject::instance()->visibilityPresetCollection();
  if ( !presetName.isEmpty() && presets && presets->hasPreset( presetName ) )
    layers = presets->presetVisibleLayers( presetName );
  else if ( mKeepLayerSet )
    layers = mLayerSet;
  else if ( mComposition )
    layers = mComposition->mapSettings().layers();

  // A data defined list replaces the choice made above, even when it names nothing, which leaves
  // the map without layers. Names are compared exactly after trimming; a name shared by two layers
  // adds both, and an unknown name adds none. So "roads | rivers" gives the ids for roads first,
  // then those for rivers.
  if ( context && dataDefinedEvaluate( MapLayers, value, *context ) )
  {
    // Layer names separated by "|", top first.
    QStringList named;
    const QStringList names = value.toString().split( QLatin1Char( '|' ), Qt::SkipEmptyParts );
    const QMap<QString, OrvMapLayer *> all = OrvMapLayerRegistry::instance()->mapLayers();
    for ( const QString &name : names )
    {
      for ( auto it = all.constBegin(); it != all.constEnd(); ++it )
      {
        if ( it.value()->name() == name.trimmed() )
          named << it.key();
      }
    }
    layers = named;
  }

  // A hidden atlas coverage layer is left out.
  if ( mComposition && mComposition->atlasMode() != OrvComposition::AtlasOff && mComposition->atlasComposition().enabled()
       && mComposition->atlasComposition().hideCoverage() && mComposition->atlasComposition().coverageLayer() )
    layers.removeAll( mComposition->atlasComposition().coverageLayer()->id() );
  return layers;
}

// The preset is chosen by the same steps as in layersToRender(). Both must stay in agreement, or
// the layers of one preset would be drawn with the styles of another. A preset's styles win over
// the kept ones, and an empty map means the layers' current styles.
QMap<QString, QString> OrvComposerMap::layerStyleOverridesToRender( const OrvExpressionContext *context ) const
{
  QString presetName = mFollowVisibilityPreset ? mFollowVisibilityPresetName : QString();
  QVariant value;
  if ( context && dataDefinedEvaluate( MapStylePreset, value, *context ) && !value.toString().isEmpty() )
    presetName = value.toString();
  OrvVisibilityPresetCollection *presets = OrvProject::instance()->visibilityPresetCollection();
  if ( !presetName.isEmpty() && presets && presets->hasPreset( presetName ) )
    return presets->presetStyleOverrides( presetName );
  if ( mKeepLayerStyles )
    return mLayerStyleOverrides;
  return QMap<QString, QString>();
}

// Builds the settings for one rendering; size is in pixels and is rounded to whole ones.
// Projection, units, datum transforms and segmentation follow the composition, while layers,
// styles and rotation are this map's own.
OrvMapSettings OrvComposerMap::mapSettings( const OrvRectangle &extent, QSizeF size, int dpi ) const
{
  const std::unique_ptr<OrvExpressionContext> context( createExpressionContext() );
  OrvMapSettings settings;
  if ( mComposition )
  {
    const OrvMapSettings &ms = mComposition->mapSettings();
    settings.setCrsTransformEnabled( ms.hasCrsTransformEnabled() );
    settings.setDestinationCrs( ms.destinationCrs() );
    settings.setMapUnits( ms.mapUnits() );
    settings.datumTransformStore() = ms.datumTransformStore();
    settings.setSegmentationTolerance( ms.segmentationTolerance() );
    settings.setSegmentationToleranceType( ms.segmentationToleranceType() );
  }
  settings.setOutputDpi( dpi );
  settings.setOutputSize( size.toSize() );
  settings.setExtent( extent );
  settings.setRotation( mEvaluatedMapRotation );
  settings.setLayers( layersToRender( context.get() ) );
  settings.setLayerStyleOverrides( layerStyleOverridesToRender( context.get() ) );
  // The item paints its own background before the map, so the rendering must leave empty areas
  // see-through.
  settings.setBackgroundColor( Qt::transparent );
  settings.setExpressionContext( *context );
  // Editing marks and selection colours belong to working in the canvas and are kept out of the
  // page.
  settings.setFlag( OrvMapSettings::DrawEditingInfo, false );
  settings.setFlag( OrvMapSettings::DrawSelection, false );
  settings.setFlag( OrvMapSettings::Antialiasing, true );
  settings.setFlag( OrvMapSettings::DrawLabeling, true );
  // Symbols are drawn as vectors, never as images of themselves.
  settings.setFlag( OrvMapSettings::ForceVectorOutput, true );
  settings.setFlag( OrvMapSettings::UseAdvancedEffects, !mComposition || mComposition->useAdvancedEffects() );
  return settings;
}

// Renders an extent into a painter whose units are the pixels that size counts. Returns without
// drawing when the painter is inactive, the size or resolution is unusable, the pixel limit is
// exceeded or another draw of this map is running.
void OrvComposerMap::draw( QPainter *painter, const OrvRectangle &extent, QSizeF size, double dpi, double *forceWidthScale )
{
  // Pixels per millimetre, for example about 11.8 at 300 dpi. It is set before the checks, so the
  // caller gets a value even if nothing is drawn.
  if ( forceWidthScale )
    *forceWidthScale = dpi / 25.4;
  if ( !painter || !painter->isActive() || mDrawing || !usableExtent( extent ) )
    return;
  if ( !( size.width() >= 1 ) || !( size.height() >= 1 ) || !( dpi > 0 ) || !std::isfinite( dpi )
       || size.width() * size.height() > MAX_RENDER_PIXELS )
    return;
  const OrvMapSettings settings = mapSettings( extent, size, qRound( dpi ) );
  if ( !settings.hasValidSettings() )
    return;

  // While set, a nested draw(), a new preview, panning and zooming by factor are refused. The
  // inner block ends the job, and with it the style overrides, before the flag is cleared.
  mDrawing = true;
  {
    // The job gives the layers the settings' override styles while it draws.
    OrvMapRendererCustomPainterJob job( settings, painter );
    job.setFeatureFilterProvider( mComposition ? mComposition->featureFilterProvider() : nullptr );
    job.renderSynchronously();
  }
  mDrawing = false;
}

// Draws from back to front: background, map, overviews, grids, frame, selection boxes. The outer
// save and restore confine the clip to the first three.
void OrvComposerMap::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !mComposition || !shouldDrawItem() )
    return;
  const QRectF thisPaintRect( 0, 0, rect().width(), rect().height() );
  if ( !( thisPaintRect.width() > 0 ) || !( thisPaintRect.height() > 0 ) )
    return;

  painter->save();
  painter->setClipRect( thisPaintRect );
  drawBackground( painter );

  // Anything other than the on-screen preview style counts as output and skips the cached image,
  // which holds just screen resolution.
  const bool exporting = mComposition->isExporting() || mComposition->plotStyle() != OrvComposition::Preview;
  if ( exporting )
  {
    // Straight into the painter, one painter unit a device pixel.
    double dotsPerMM = deviceScale( painter );
    const double pixels = thisPaintRect.width() * thisPaintRect.height() * dotsPerMM * dotsPerMM;
    // The pixel count grows with the square of the resolution, hence the root: four times the
    // limit halves the dots per millimetre.
    if ( pixels > MAX_RENDER_PIXELS )
      dotsPerMM *= std::sqrt( MAX_RENDER_PIXELS / pixels );
    const QSizeF size( thisPaintRect.width() * dotsPerMM, thisPaintRect.height() * dotsPerMM );
    painter->save();
    QPainterPath frame;
    frame.addRect( thisPaintRect );
    // The frame is mapped to device coordinates before the offset is applied. Taken later it would
    // move with the content, and a shifted map would stick out of the item.
    frame = painter->transform().map( frame );
    painter->translate( mXOffset, mYOffset );
    // Undoes the page scaling, so that draw() works in pixels while the result still covers the
    // item's size in millimetres.
    painter->scale( 1.0 / dotsPerMM, 1.0 / dotsPerMM );
    if ( OrvClippingPaintDevice::ignoresClipping( painter ) )
    {
      // The device leaves clipping undone: the map cuts what it draws to
      // its frame itself, by geometry.
      OrvClippingPaintDevice clipped( painter, frame );
      QPainter p( &clipped );
      // A new painter starts with default hints and no transform, so both are copied from the
      // original. It is declared after the device it paints on and is therefore destroyed first.
      p.setRenderHints( painter->renderHints() );
      p.setTransform( painter->transform() );
      draw( &p, *currentMapExtent(), size, dotsPerMM * 25.4 );
    }
    else
    {
      draw( painter, *currentMapExtent(), size, dotsPerMM * 25.4 );
    }
    painter->restore();
  }
  else if ( mPreviewMode == Rectangle )
  {
    drawPreviewRectangle( painter );
  }
  else
  {
    // The Render mode makes a new image on every paint, the cached mode just after an
    // invalidation. If cache() returns early, an older image, if there is one, is drawn stretched
    // to the item's current size.
    if ( !mCacheUpdated || mCacheImage.isNull() || mPreviewMode == Render )
    {
      mCurrentRectangle = rect();
      cache();
    }
    if ( !mCacheImage.isNull() )
    {
      painter->save();
      painter->translate( mXOffset, mYOffset );
      painter->drawImage( thisPaintRect, mCacheImage );
      painter->restore();
    }
  }

  mOverviewStack->drawItems( painter );
  painter->restore();
  // Grids reach beyond the item: their frames and annotations.
  mGridStack->drawItems( painter );
  drawFrame( painter );
  if ( isSelected() && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

void OrvComposerMap::drawPreviewRectangle( QPainter *painter ) const
{
  const QRectF r( 0, 0, rect().width(), rect().height() );
  painter->save();
  painter->setPen( Qt::NoPen );
  painter->setBrush( QColor( 178, 178, 178 ) );
  painter->drawRect( r );
  QFont font;
  font.setPointSizeF( 4 );
  painter->setFont( font );
  painter->setPen( QColor( 0, 0, 0, 125 ) );
  painter->drawText( r, Qt::AlignCenter | Qt::TextWordWrap, tr( "Map will be printed here" ) );
  painter->restore();
}

// Renders the preview into a new image and replaces the old one at the end, so a failed allocation
// leaves the previous preview in place.
void OrvComposerMap::cache()
{
  if ( mDrawing || mPreviewMode == Rectangle )
    return;
  const double w = rect().width(), h = rect().height();
  if ( !( w > 0 ) || !( h > 0 ) )
    return;
  // Screen resolution (about 96 dpi), the longest side at most MAX_PREVIEW_SIDE pixels.
  double dpmm = 96 / 25.4;
  const double longest = std::max( w, h ) * dpmm;
  if ( longest > MAX_PREVIEW_SIDE )
    dpmm *= MAX_PREVIEW_SIDE / longest;
  const int wPx = std::max( 1, qRound( w * dpmm ) ), hPx = std::max( 1, qRound( h * dpmm ) );
  QImage image( wPx, hPx, QImage::Format_ARGB32_Premultiplied );
  if ( image.isNull() )
    return;
  image.setDotsPerMeterX( qRound( dpmm * 1000 ) );
  image.setDotsPerMeterY( qRound( dpmm * 1000 ) );
  image.fill( Qt::transparent );
  {
    // The inner block ends the painter before the image is stored in the member.
    QPainter p( &image );
    draw( &p, *currentMapExtent(), QSizeF( wPx, hPx ), dpmm * 25.4 );
  }
  mCacheImage = image;
  mCacheUpdated = true;
}

// Marks the image as outdated and keeps it; rendering waits until paint() needs it, so several
// changes in a row cost one rendering.
void OrvComposerMap::invalidateCache()
{
  mCacheUpdated = false;
}

// Renders at once, unlike invalidateCache(), and then asks for a repaint.
void OrvComposerMap::updateCachedImage()
{
  invalidateCache();
  if ( mPreviewMode != Rectangle )
    cache();
  QGraphicsRectItem::update();
}

void OrvComposerMap::renderModeUpdateCachedImage()
{
  if ( mPreviewMode == Render )
    updateCachedImage();
}

// Repaints through the graphics item directly, so it takes effect even while updateItem() is held
// back by mUpdatesEnabled.
void OrvComposerMap::layersChanged()
{
  invalidateCache();
  QGraphicsRectItem::update();
}

void OrvComposerMap::updateItem()
{
  if ( !mUpdatesEnabled )
    return;
  if ( mPreviewMode == Render )
    invalidateCache();
  OrvComposerItem::updateItem();
}

// Has to run after changes to the grids' frames or annotations, which reach outside the item.
// prepareGeometryChange() must come before the stored margins change, because the scene still
// indexes the item by the old rectangle.
void OrvComposerMap::updateBoundingRect()
{
  double top = 0, right = 0, bottom = 0, left = 0;
  mGridStack->calculateMaxGridExtension( top, right, bottom, left );
  prepareGeometryChange();
  mGridExtension[0] = top;
  mGridExtension[1] = right;
  mGridExtension[2] = bottom;
  mGridExtension[3] = left;
  QGraphicsRectItem::update();
}

// The margins are stored as top, right, bottom, left, while adjusted() takes left, top, right,
// bottom, hence the index order. Left and top are negated to move those edges outwards.
QRectF OrvComposerMap::boundingRect() const
{
  return OrvComposerItem::boundingRect().adjusted( -mGridExtension[3], -mGridExtension[0], mGridExtension[1], mGridExtension[2] );
}

// Creates a first grid when the stack is empty, so the setters below have something to write to.
// The const getters read the stack directly and return a default instead, which keeps a mere query
// from adding a grid.
OrvComposerMapGrid *OrvComposerMap::grid()
{
  if ( mGridStack->size() < 1 )
    mGridStack->addGrid( new OrvComposerMapGrid( tr( "Grid %1" ).arg( 1 ), this ) );
  return mGridStack->grid( 0 );
}

// Adds a first overview when there is none, as grid() does for grids.
OrvComposerMapOverview *OrvComposerMap::overview()
{
  if ( mOverviewStack->size() < 1 )
    mOverviewStack->addOverview( new OrvComposerMapOverview( tr( "Overview %1" ).arg( 1 ), this ) );
  return mOverviewStack->overview( 0 );
}

// The first grid's and overview's settings, as the deprecated accessors read them.
bool OrvComposerMap::gridEnabled() const
{
  const OrvComposerMapGrid *g = mGridStack->grid( 0 );
  return g && g->enabled();
}

// Forms a whole getter body, return included, with g as the first grid. The fallback is returned
// when there is no grid. A comma outside parentheses in either argument would split it in two.
#define ORV_FIRST_GRID( expression, fallback ) \
  const OrvComposerMapGrid *g = mGridStack->grid( 0 ); \
  return g ? ( expression ) : ( fallback );

// The casts between this class's enums and those of the grid carry the number over, so the
// matching values must stay numerically equal in both.
OrvComposerMap::GridStyle OrvComposerMap::gridStyle() const { ORV_FIRST_GRID( static_cast<GridStyle>( g->style() ), Solid ) }
double OrvComposerMap::gridIntervalX() const { ORV_FIRST_GRID( g->intervalX(), 0.0 ) }
double OrvComposerMap::gridIntervalY() const { ORV_FIRST_GRID( g->intervalY(), 0.0 ) }
double OrvComposerMap::gridOffsetX() const { ORV_FIRST_GRID( g->offsetX(), 0.0 ) }
double OrvComposerMap::gridOffsetY() const { ORV_FIRST_GRID( g->offsetY(), 0.0 ) }
QFont OrvComposerMap::gridAnnotationFont() const { ORV_FIRST_GRID( g->annotationFont(), QFont() ) }
QColor OrvComposerMap::annotationFontColor() const { ORV_FIRST_GRID( g->annotationFontColor(), QColor( Qt::black ) ) }
int OrvComposerMap::gridAnnotationPrecision() const { ORV_FIRST_GRID( g->annotationPrecision(), 3 ) }
bool OrvComposerMap::showGridAnnotation() const { ORV_FIRST_GRID( g->annotationEnabled(), false ) }
double OrvComposerMap::annotationFrameDistance() const { ORV_FIRST_GRID( g->annotationFrameDistance(), 1.0 ) }
OrvComposerMap::GridAnnotationFormat OrvComposerMap::gridAnnotationFormat() const
{
  // A custom format has no counterpart in this older enum and is reported as Decimal.
  ORV_FIRST_GRID( g->annotationFormat() == OrvComposerMapGrid::CustomFormat ? Decimal : static_cast<GridAnnotationFormat>( g->annotationFormat() ), Decimal )
}
OrvComposerMap::GridFrameStyle OrvComposerMap::gridFrameStyle() const { ORV_FIRST_GRID( static_cast<GridFrameStyle>( g->frameStyle() ), NoGridFrame ) }
double OrvComposerMap::gridFrameWidth() const { ORV_FIRST_GRID( g->frameWidth(), 2.0 ) }
double OrvComposerMap::gridFramePenSize() const { ORV_FIRST_GRID( g->framePenSize(), 0.3 ) }
QColor OrvComposerMap::gridFramePenColor() const { ORV_FIRST_GRID( g->framePenColor(), QColor( Qt::black ) ) }
QColor OrvComposerMap::gridFrameFillColor1() const { ORV_FIRST_GRID( g->frameFillColor1(), QColor( Qt::white ) ) }
QColor OrvComposerMap::gridFrameFillColor2() const { ORV_FIRST_GRID( g->frameFillColor2(), QColor( Qt::black ) ) }
QPainter::CompositionMode OrvComposerMap::gridBlendMode() const { ORV_FIRST_GRID( g->blendMode(), QPainter::CompositionMode_SourceOver ) }
OrvComposerMap::GridAnnotationPosition OrvComposerMap::gridAnnotationPosition( const Border border ) const
{
  ORV_FIRST_GRID( static_cast<GridAnnotationPosition>( g->annotationPosition( static_cast<OrvComposerMapGrid::BorderSide>( border ) ) ), OutsideMapFrame )
}
// Translated case by case because the two enums differ: a descending vertical direction is
// reported as plain Vertical, and values not listed as Horizontal.
OrvComposerMap::GridAnnotationDirection OrvComposerMap::gridAnnotationDirection( const Border border ) const
{
  const OrvComposerMapGrid *g = mGridStack->grid( 0 );
  if ( !g )
    return Horizontal;
  switch ( g->annotationDirection( static_cast<OrvComposerMapGrid::BorderSide>( border ) ) )
  {
    case OrvComposerMapGrid::Horizontal:
      return Horizontal;
    case OrvComposerMapGrid::Vertical:
    case OrvComposerMapGrid::VerticalDescending:
      return Vertical;
    case OrvComposerMapGrid::BoundaryDirection:
      return BoundaryDirection;
  }
  return Horizontal;
}

#undef ORV_FIRST_GRID

void OrvComposerMap::setGridAnnotationPosition( const GridAnnotationPosition position, const Border border )
{
  grid()->setAnnotationPosition( static_cast<OrvComposerMapGrid::AnnotationPosition>( position ), static_cast<OrvComposerMapGrid::BorderSide>( border ) );
}

// HorizontalAndVertical and BoundaryDirection both become the grid's boundary direction, so
// setting the former and reading it back gives BoundaryDirection.
void OrvComposerMap::setGridAnnotationDirection( const GridAnnotationDirection direction, const Border border )
{
  OrvComposerMapGrid::AnnotationDirection d = OrvComposerMapGrid::Horizontal;
  if ( direction == Vertical )
    d = OrvComposerMapGrid::Vertical;
  else if ( direction == HorizontalAndVertical || direction == BoundaryDirection )
    d = OrvComposerMapGrid::BoundaryDirection;
  grid()->setAnnotationDirection( d, static_cast<OrvComposerMapGrid::BorderSide>( border ) );
}

void OrvComposerMap::setGridPen( const QPen &pen )
{
  grid()->setGridLineWidth( pen.widthF() );
  grid()->setGridLineColor( pen.color() );
}

// Returns a default pen when there is no grid or the grid has no line symbol.
QPen OrvComposerMap::gridPen() const
{
  const OrvComposerMapGrid *g = mGridStack->grid( 0 );
  QPen pen;
  if ( g && g->lineSymbol() )
  {
    pen.setColor( g->lineSymbol()->color() );
    pen.setWidthF( g->lineSymbol()->width() );
  }
  return pen;
}

OrvLineSymbolV2 *OrvComposerMap::gridLineSymbol()
{
  return grid()->lineSymbol();
}

double OrvComposerMap::crossLength()
{
  return grid()->crossLength();
}

// Returns -1 when the map has no overview; map numbers given out by this class start at 0.
int OrvComposerMap::overviewFrameMapId() const
{
  const OrvComposerMapOverview *o = mOverviewStack->overview( 0 );
  return o ? o->frameMapId() : -1;
}

OrvFillSymbolV2 *OrvComposerMap::overviewFrameMapSymbol()
{
  return overview()->frameSymbol();
}

QPainter::CompositionMode OrvComposerMap::overviewBlendMode() const
{
  const OrvComposerMapOverview *o = mOverviewStack->overview( 0 );
  return o ? o->blendMode() : QPainter::CompositionMode_SourceOver;
}

bool OrvComposerMap::overviewInverted() const
{
  const OrvComposerMapOverview *o = mOverviewStack->overview( 0 );
  return o && o->inverted();
}

bool OrvComposerMap::overviewCentered() const
{
  const OrvComposerMapOverview *o = mOverviewStack->overview( 0 );
  return o && o->centered();
}

// Resizing shows more or less of the map at the same scale. An item of 100 by 100 mm showing 1000
// by 1000 units has 10 units per millimetre; widened to 200 mm it shows 2000 by 1000 about the
// same centre. A pure move leaves the extent alone.
void OrvComposerMap::setSceneRect( const QRectF &rectangle )
{
  // The old size must be read before the base class changes it, as the units per millimetre are
  // derived from it.
  const double oldW = rect().width(), oldH = rect().height();
  OrvComposerItem::setSceneRect( rectangle );
  const double w = rect().width(), h = rect().height();
  // The scale stays: the extent grows or shrinks with the item.
  if ( oldW > 0 && oldH > 0 && w > 0 && h > 0 && ( oldW != w || oldH != h ) && usableExtent( mExtent ) )
  {
    const OrvPoint c = mExtent.center();
    const double unitsPerMM = std::max( mExtent.width() / oldW, mExtent.height() / oldH );
    mExtent.set( c.x() - w * unitsPerMM / 2, c.y() - h * unitsPerMM / 2, c.x() + w * unitsPerMM / 2, c.y() + h * unitsPerMM / 2 );
    // The atlas extent keeps covering its feature: it is grown to the new shape instead of holding
    // a scale.
    if ( usableExtent( mAtlasFeatureExtent ) )
      mAtlasFeatureExtent = extentWithItemAspect( mAtlasFeatureExtent );
    emit extentChanged();
  }
  mCurrentRectangle = rect();
  invalidateCache();
  updateItem();
}

// Keeps the top left corner in place. A change that would leave no width or height is ignored.
void OrvComposerMap::resize( double dx, double dy )
{
  const QRectF r = QRectF( pos(), rect().size() );
  const double w = r.width() + dx, h = r.height() + dy;
  if ( !std::isfinite( w ) || !std::isfinite( h ) || w <= 0 || h <= 0 )
    return;
  setSceneRect( QRectF( r.x(), r.y(), w, h ) );
}

// Shifts the extent, so the content appears to move the other way. With 10 units per millimetre
// and no rotation, dx = 5 moves the extent 50 units to the right and the map 5 mm to the left; dy
// = 5 moves the extent 50 units down and the map up.
void OrvComposerMap::moveContent( double dx, double dy )
{
  if ( mDrawing || !std::isfinite( dx ) || !std::isfinite( dy ) )
    return;
  // Millimetres of the page to map units, against the map rotation.
  const double unitsPerMM = mapUnitsToMM() > 0 ? 1.0 / mapUnitsToMM() : 0;
  const double r = mEvaluatedMapRotation * M_PI / 180.0;
  // The page vector is turned back by the map rotation, with the sign of y reversed since map y
  // runs up. The extent keeps its size, so its aspect needs no fitting.
  const double mx = ( dx * std::cos( r ) + dy * std::sin( r ) ) * unitsPerMM;
  const double my = ( dx * std::sin( r ) - dy * std::cos( r ) ) * unitsPerMM;
  OrvRectangle e = *currentMapExtent();
  e.set( e.xMinimum() + mx, e.yMinimum() + my, e.xMaximum() + mx, e.yMaximum() + my );
  if ( usableExtent( e ) )
    setCurrentExtent( e );
}

void OrvComposerMap::zoomContent( int delta, double x, double y )
{
  // A wheel step zooms in (delta > 0) or out by a factor of two about the point.
  const double factor = delta > 0 ? 0.5 : 2.0;
  zoomContent( factor, QPointF( x, y ), ZoomToPoint );
}

// Multiplies the extent's sides by the factor, so values below 1 zoom in. The point is in
// millimetres from the item's top left corner; Zoom ignores it and keeps the centre.
void OrvComposerMap::zoomContent( const double factor, const QPointF point, const ZoomMode mode )
{
  if ( mDrawing || mode == NoZoom || !( factor > 0 ) || !std::isfinite( factor ) )
    return;
  OrvRectangle e = *currentMapExtent();
  const double w = rect().width(), h = rect().height();
  OrvPoint centre = e.center();
  if ( mode != Zoom && w > 0 && h > 0 )
  {
    const double unitsPerMM = std::max( e.width() / w, e.height() / h );
    const double px = e.xMinimum() + point.x() * unitsPerMM;
    const double py = e.yMaximum() - point.y() * unitsPerMM;
    if ( mode == ZoomRecenter )
      centre = OrvPoint( px, py );
    else
      centre = OrvPoint( px + ( centre.x() - px ) * factor, py + ( centre.y() - py ) * factor );
  }
  const double newW = e.width() * factor, newH = e.height() * factor;
  e.set( centre.x() - newW / 2, centre.y() - newH / 2, centre.x() + newW / 2, centre.y() + newH / 2 );
  if ( usableExtent( e ) )
    setCurrentExtent( e );
}

// Keeps the number unless another map of the composition has it, as can happen after reading an
// item from XML. On a clash it becomes one more than the highest number among the other maps.
void OrvComposerMap::assignFreeId()
{
  if ( !mComposition )
    return;
  const QList<OrvComposerItem *> items = mComposition->composerItems();
  int maxId = -1;
  bool taken = false;
  for ( OrvComposerItem *item : items )
  {
    const OrvComposerMap *map = dynamic_cast<const OrvComposerMap *>( item );
    if ( !map || map == this )
      continue;
    maxId = std::max( maxId, map->id() );
    taken = taken || map->id() == mId;
  }
  if ( taken )
    mId = maxId + 1;
}

void OrvComposerMap::setAtlasDriven( bool enabled )
{
  mAtlasDriven = enabled;
  // Turning the atlas off brings the item's own extent back into use, so the preview has to be
  // rendered again.
  if ( !enabled )
  {
    invalidateCache();
    updateItem();
  }
}

// The data defined margin is a percentage and the stored one a fraction: an expression giving 10
// returns 0.1, the same as a stored 0.1. A value that is not a finite number falls back to the
// stored margin.
double OrvComposerMap::atlasMargin( PropertyValueType valueType )
{
  if ( valueType == EvaluatedValue )
  {
    QVariant value;
    const std::unique_ptr<OrvExpressionContext> context( createExpressionContext() );
    if ( dataDefinedEvaluate( MapAtlasMargin, value, *context ) )
    {
      bool ok = false;
      const double margin = value.toDouble( &ok );
      if ( ok && std::isfinite( margin ) )
        return margin / 100.0;
    }
  }
  return mAtlasMargin;
}

bool OrvComposerMap::containsWMSLayer() const
{
  const QStringList layers = layersToRender();
  for ( const QString &id : layers )
  {
    // Casting a null pointer gives null, so ids whose layer is gone, like layers that are not
    // rasters, are passed over.
    const OrvRasterLayer *raster = qobject_cast<const OrvRasterLayer *>( OrvMapLayerRegistry::instance()->mapLayer( id ) );
    if ( raster && raster->providerType() == QLatin1String( "wms" ) )
      return true;
  }
  return false;
}

// True as soon as one layer blends with what lies below it, or a vector layer is transparent or
// blends its features. Ids without a layer are skipped.
bool OrvComposerMap::containsAdvancedEffects() const
{
  const QStringList layers = layersToRender();
  for ( const QString &id : layers )
  {
    const OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( id );
    if ( !layer )
      continue;
    if ( layer->blendMode() != QPainter::CompositionMode_SourceOver )
      return true;
    if ( const OrvVectorLayer *vl = qobject_cast<const OrvVectorLayer *>( layer ) )
    {
      if ( vl->layerTransparency() != 0 || vl->featureBlendMode() != QPainter::CompositionMode_SourceOver )
        return true;
    }
  }
  return false;
}

int OrvComposerMap::numberExportLayers() const
{
  // Background, the map, the frame.
  return ( hasBackground() ? 1 : 0 ) + 1 + ( hasFrame() ? 1 : 0 );
}

OrvMapRenderer *OrvComposerMap::mapRenderer()
{
  return mComposition ? mComposition->mapRenderer() : nullptr;
}

bool OrvComposerMap::imageSizeConsideringRotation( double &width, double &height ) const
{
  return OrvComposerUtils::imageSizeConsideringRotation( width, height, mEvaluatedMapRotation );
}

bool OrvComposerMap::cornerPointOnRotatedAndScaledRect( double &x, double &y, double width, double height ) const
{
  return OrvComposerUtils::cornerPointOnRotatedAndScaledRect( x, y, width, height, mEvaluatedMapRotation );
}

void OrvComposerMap::sizeChangedByRotation( double &width, double &height )
{
  OrvComposerUtils::sizeChangedByRotation( width, height, mEvaluatedMapRotation );
}

void OrvComposerMap::setFrameOutlineWidth( const double outlineWidth )
{
  OrvComposerItem::setFrameOutlineWidth( outlineWidth );
  updateBoundingRect();
}

// The base class id is a text the user can set, whereas mId is the map's number; the number is
// used when the text is empty.
QString OrvComposerMap::displayName() const
{
  if ( !OrvComposerItem::id().isEmpty() )
    return OrvComposerItem::id();
  return tr( "Map %1" ).arg( mId );
}

// The caller owns the returned context; the callers here hold it in a unique_ptr. The extent and
// scale variables describe the current extent, so they follow the atlas feature while an atlas is
// active.
OrvExpressionContext *OrvComposerMap::createExpressionContext() const
{
  OrvExpressionContext *context = OrvComposerItem::createExpressionContext();
  OrvExpressionContextScope *scope = new OrvExpressionContextScope( tr( "Map Settings" ) );
  const OrvRectangle *extent = currentMapExtent();
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "map_id" ), QString::number( mId ), true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "map_rotation" ), mEvaluatedMapRotation, true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "map_scale" ), scale(), true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "map_extent_width" ), extent->width(), true ) );
  scope->addVariable( OrvExpressionContextScope::StaticVariable( QStringLiteral( "map_extent_height" ), extent->height(), true ) );
  context->appendScope( scope );
  return context;
}

// Evaluates rotation, then the corners, then the scale. This order lets a data defined scale act
// on a data defined extent, keeping its centre. A context created here is held by own until the
// method ends.
void OrvComposerMap::refreshDataDefinedProperty( DataDefinedProperty property, const OrvExpressionContext *context )
{
  std::unique_ptr<OrvExpressionContext> own;
  if ( !context )
  {
    own.reset( createExpressionContext() );
    context = own.get();
  }
  QVariant value;
  if ( property == MapRotation || property == AllProperties )
  {
    // Starts from the stored rotation, so removing the expression, or one giving no finite number,
    // brings the user's value back.
    double rotation = mMapRotation;
    if ( dataDefinedEvaluate( MapRotation, value, *context ) )
    {
      bool ok = false;
      const double r = value.toDouble( &ok );
      if ( ok && std::isfinite( r ) )
        rotation = r;
    }
    if ( rotation != mEvaluatedMapRotation )
    {
      mEvaluatedMapRotation = rotation;
      emit mapRotationChanged( rotation );
    }
  }
  if ( property == MapScale || property == MapXMin || property == MapYMin || property == MapXMax || property == MapYMax || property == AllProperties )
  {
    OrvRectangle e = *currentMapExtent();
    bool changed = false;
    const auto evalCoord = [&]( DataDefinedProperty p, double & target )
    {
      bool ok = false;
      if ( dataDefinedEvaluate( p, value, *context ) )
      {
        const double v = value.toDouble( &ok );
        if ( ok && std::isfinite( v ) )
        {
          target = v;
          changed = true;
        }
      }
    };
    // Coordinates without a data defined value keep their current one, so a single edge can be
    // driven alone. The result is then grown to the item's shape, which can move the other edges
    // too.
    double xmin = e.xMinimum(), ymin = e.yMinimum(), xmax = e.xMaximum(), ymax = e.yMaximum();
    evalCoord( MapXMin, xmin );
    evalCoord( MapYMin, ymin );
    evalCoord( MapXMax, xmax );
    evalCoord( MapYMax, ymax );
    if ( changed )
    {
      const OrvRectangle candidate( xmin, ymin, xmax, ymax );
      if ( usableExtent( candidate ) )
        *currentMapExtent() = extentWithItemAspect( candidate );
    }
    double scaleValue = 0;
    bool scaleSet = false;
    if ( dataDefinedEvaluate( MapScale, value, *context ) )
    {
      scaleValue = value.toDouble( &scaleSet );
      // Passing false leaves out the signals, as extentChanged is emitted once below for corners
      // and scale together.
      if ( scaleSet && scaleValue > 0 && std::isfinite( scaleValue ) )
        setNewScale( scaleValue, false );
    }
    if ( changed || scaleSet )
      emit extentChanged();
  }
  invalidateCache();
  OrvComposerItem::refreshDataDefinedProperty( property, context );
}

// Saves the settings, not the momentary state: the rotation is the stored one and the extent the
// item's own, even while an atlas feature is shown. Returns false for a null parent element.
bool OrvComposerMap::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement mapElem = doc.createElement( QStringLiteral( "ComposerMap" ) );
  mapElem.setAttribute( QStringLiteral( "id" ), mId );
  mapElem.setAttribute( QStringLiteral( "previewMode" ), static_cast<int>( mPreviewMode ) );
  mapElem.setAttribute( QStringLiteral( "keepLayerSet" ), mKeepLayerSet ? "true" : "false" );
  mapElem.setAttribute( QStringLiteral( "drawCanvasItems" ), mDrawCanvasItems ? "true" : "false" );
  mapElem.setAttribute( QStringLiteral( "followPreset" ), mFollowVisibilityPreset ? "true" : "false" );
  mapElem.setAttribute( QStringLiteral( "followPresetName" ), mFollowVisibilityPresetName );
  mapElem.setAttribute( QStringLiteral( "mapRotation" ), number( mMapRotation ) );
  mapElem.setAttribute( QStringLiteral( "xOffset" ), number( mXOffset ) );
  mapElem.setAttribute( QStringLiteral( "yOffset" ), number( mYOffset ) );

  QDomElement extentElem = doc.createElement( QStringLiteral( "Extent" ) );
  extentElem.setAttribute( QStringLiteral( "xmin" ), number( mExtent.xMinimum() ) );
  extentElem.setAttribute( QStringLiteral( "ymin" ), number( mExtent.yMinimum() ) );
  extentElem.setAttribute( QStringLiteral( "xmax" ), number( mExtent.xMaximum() ) );
  extentElem.setAttribute( QStringLiteral( "ymax" ), number( mExtent.yMaximum() ) );
  mapElem.appendChild( extentElem );

  QDomElement layerSetElem = doc.createElement( QStringLiteral( "LayerSet" ) );
  for ( const QString &id : mLayerSet )
  {
    QDomElement layerElem = doc.createElement( QStringLiteral( "Layer" ) );
    layerElem.appendChild( doc.createTextNode( id ) );
    layerSetElem.appendChild( layerElem );
  }
  mapElem.appendChild( layerSetElem );

  // The overrides are kept when they are not in use too.
  if ( mKeepLayerStyles || !mLayerStyleOverrides.isEmpty() )
  {
    QDomElement stylesElem = doc.createElement( QStringLiteral( "LayerStyles" ) );
    stylesElem.setAttribute( QStringLiteral( "enabled" ), mKeepLayerStyles ? 1 : 0 );
    for ( auto it = mLayerStyleOverrides.constBegin(); it != mLayerStyleOverrides.constEnd(); ++it )
    {
      QDomElement styleElem = doc.createElement( QStringLiteral( "LayerStyle" ) );
      styleElem.setAttribute( QStringLiteral( "layerid" ), it.key() );
      // The style document as text: read back exactly as written.
      styleElem.appendChild( doc.createCDATASection( it.value() ) );
      stylesElem.appendChild( styleElem );
    }
    mapElem.appendChild( stylesElem );
  }

  QDomElement atlasElem = doc.createElement( QStringLiteral( "AtlasMap" ) );
  // A bool is written as a number, 1 or 0, unlike the true and false texts above; readXML()
  // compares with "0" accordingly.
  atlasElem.setAttribute( QStringLiteral( "atlasDriven" ), mAtlasDriven );
  atlasElem.setAttribute( QStringLiteral( "scalingMode" ), static_cast<int>( mAtlasScalingMode ) );
  atlasElem.setAttribute( QStringLiteral( "margin" ), number( mAtlasMargin ) );
  mapElem.appendChild( atlasElem );

  mGridStack->writeXML( mapElem, doc );
  mOverviewStack->writeXML( mapElem, doc );

  elem.appendChild( mapElem );
  // The element is a handle to a shared node, so what the base class adds after the append still
  // lands in the document.
  return _writeXML( mapElem, doc );
}

// Missing or malformed values fall back to defaults, except the number, the extent and the atlas
// settings, which keep their present values when absent or, for number and extent, unusable.
// Returns false for a null element or when reading the base item fails.
bool OrvComposerMap::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  // A missing or empty attribute gives the default; "true" in any letter case and "1" mean true,
  // any other text false.
  const auto flag = [&itemElem]( const char *name, bool def )
  {
    const QString v = itemElem.attribute( QString::fromLatin1( name ) );
    if ( v.isEmpty() )
      return def;
    return v.compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0 || v == QLatin1String( "1" );
  };
  bool ok = false;
  const int id = itemElem.attribute( QStringLiteral( "id" ) ).toInt( &ok );
  if ( ok )
    mId = id;
  const int mode = itemElem.attribute( QStringLiteral( "previewMode" ) ).toInt( &ok );
  // The range check precedes the cast, so a number outside the known modes becomes Rectangle, the
  // mode that renders no map.
  mPreviewMode = ok && mode >= Cache && mode <= Rectangle ? static_cast<PreviewMode>( mode ) : Rectangle;
  mKeepLayerSet = flag( "keepLayerSet", false );
  mDrawCanvasItems = flag( "drawCanvasItems", true );
  mFollowVisibilityPreset = flag( "followPreset", false );
  mFollowVisibilityPresetName = itemElem.attribute( QStringLiteral( "followPresetName" ) );
  const double rotation = itemElem.attribute( QStringLiteral( "mapRotation" ), QStringLiteral( "0" ) ).toDouble( &ok );
  mMapRotation = ok && std::isfinite( rotation ) ? rotation : 0;
  mEvaluatedMapRotation = mMapRotation;
  const double xOffset = itemElem.attribute( QStringLiteral( "xOffset" ), QStringLiteral( "0" ) ).toDouble();
  const double yOffset = itemElem.attribute( QStringLiteral( "yOffset" ), QStringLiteral( "0" ) ).toDouble();
  mXOffset = std::isfinite( xOffset ) ? xOffset : 0;
  mYOffset = std::isfinite( yOffset ) ? yOffset : 0;

  const QDomElement extentElem = itemElem.firstChildElement( QStringLiteral( "Extent" ) );
  if ( !extentElem.isNull() )
  {
    const OrvRectangle extent( extentElem.attribute( QStringLiteral( "xmin" ) ).toDouble(), extentElem.attribute( QStringLiteral( "ymin" ) ).toDouble(),
                               extentElem.attribute( QStringLiteral( "xmax" ) ).toDouble(), extentElem.attribute( QStringLiteral( "ymax" ) ).toDouble() );
    if ( usableExtent( extent ) )
    {
      mExtent = extent;
      mExtent.normalize();
    }
  }

  // The list is emptied first, so reading into an item already in use does not add to its old
  // layers. The overrides below are cleared for the same reason.
  mLayerSet.clear();
  const QDomElement layerSetElem = itemElem.firstChildElement( QStringLiteral( "LayerSet" ) );
  for ( QDomElement e = layerSetElem.firstChildElement( QStringLiteral( "Layer" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "Layer" ) ) )
    mLayerSet << e.text();

  mLayerStyleOverrides.clear();
  const QDomElement stylesElem = itemElem.firstChildElement( QStringLiteral( "LayerStyles" ) );
  // No LayerStyles element means styles are not kept. An element without the attribute counts as
  // enabled, while 0 loads the styles but leaves them unused.
  mKeepLayerStyles = !stylesElem.isNull() && stylesElem.attribute( QStringLiteral( "enabled" ), QStringLiteral( "1" ) ).toInt() != 0;
  for ( QDomElement e = stylesElem.firstChildElement( QStringLiteral( "LayerStyle" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "LayerStyle" ) ) )
  {
    mLayerStyleOverrides.insert( e.attribute( QStringLiteral( "layerid" ) ), e.text() );
  }

  const QDomElement atlasElem = itemElem.firstChildElement( QStringLiteral( "AtlasMap" ) );
  if ( !atlasElem.isNull() )
  {
    mAtlasDriven = atlasElem.attribute( QStringLiteral( "atlasDriven" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
    const int scaling = atlasElem.attribute( QStringLiteral( "scalingMode" ), QStringLiteral( "2" ) ).toInt( &ok );
    mAtlasScalingMode = ok && scaling >= Fixed && scaling <= Auto ? static_cast<AtlasScalingMode>( scaling ) : Auto;
    const double margin = atlasElem.attribute( QStringLiteral( "margin" ), QStringLiteral( "0.1" ) ).toDouble( &ok );
    mAtlasMargin = ok && std::isfinite( margin ) ? margin : 0.1;
  }

  mGridStack->readXML( itemElem, doc );
  mOverviewStack->readXML( itemElem, doc );

  const QDomElement composerItemElem = itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) );
  // An item without a ComposerItem child still counts as read.
  const bool result = composerItemElem.isNull() || _readXML( composerItemElem, doc );
  // Taken after the base class has read its part, which may change the rectangle. The signals come
  // last, when the members are complete.
  mCurrentRectangle = rect();
  invalidateCache();
  emit extentChanged();
  emit itemChanged();
  return result;
}
