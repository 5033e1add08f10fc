/*
 * Draws the visible extent of one map of a composition over another map, and keeps the stack that
 * holds such overviews. The other map is stored only by number and looked up through the
 * composition each time it is needed, so drawing, centring and signal handling share that one
 * lookup and do nothing with a frame when it gives none. Changes of the frame map's extent or
 * rotation arrive by signal, recentre the map if wanted and refresh its cached image. Reading from
 * XML only stores the number, so connectSignals() has to be called once the composition's maps
 * exist.
 */
#include "composer/orvcomposermapoverview.h"

#include <QPainter>

#include "composer/orvcomposermap.h"
#include "composer/orvcomposition.h"
#include "rendering/orvrendercontext.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

// The overview stack

OrvComposerMapOverviewStack::OrvComposerMapOverviewStack( OrvComposerMap *map )
  : OrvComposerMapItemStack( map )
{
}

OrvComposerMapOverviewStack::OrvComposerMapOverviewStack( const OrvComposerMapOverviewStack &other )
  : OrvComposerMapItemStack( other )
{
  copyItems( other );
}

void OrvComposerMapOverviewStack::addOverview( OrvComposerMapOverview *overview )
{
  OrvComposerMapItemStack::addItem( overview );
}

// The cast lets only overviews in, which the typed getters and operator[] count on. A null or
// refused item is left untouched, so it stays with the caller.
void OrvComposerMapOverviewStack::addItem( OrvComposerMapItem *item )
{
  if ( OrvComposerMapOverview *overview = qobject_cast<OrvComposerMapOverview *>( item ) )
    OrvComposerMapItemStack::addItem( overview );
}

void OrvComposerMapOverviewStack::removeOverview( const QString &overviewId )
{
  removeItem( overviewId );
}

void OrvComposerMapOverviewStack::moveOverviewUp( const QString &overviewId )
{
  moveItemUp( overviewId );
}

void OrvComposerMapOverviewStack::moveOverviewDown( const QString &overviewId )
{
  moveItemDown( overviewId );
}

const OrvComposerMapOverview *OrvComposerMapOverviewStack::constOverview( const QString &overviewId ) const
{
  return qobject_cast<const OrvComposerMapOverview *>( constItem( overviewId ) );
}

OrvComposerMapOverview *OrvComposerMapOverviewStack::overview( const QString &overviewId ) const
{
  return qobject_cast<OrvComposerMapOverview *>( item( overviewId ) );
}

OrvComposerMapOverview *OrvComposerMapOverviewStack::overview( const int index ) const
{
  return qobject_cast<OrvComposerMapOverview *>( item( index ) );
}

// The cast result is dereferenced without a check, so idx has to name an existing overview; use
// overview( index ) where it may not.
OrvComposerMapOverview &OrvComposerMapOverviewStack::operator[]( int idx )
{
  return *qobject_cast<OrvComposerMapOverview *>( &OrvComposerMapItemStack::operator[]( idx ) );
}

QList<OrvComposerMapOverview *> OrvComposerMapOverviewStack::asList() const
{
  return itemsOf<OrvComposerMapOverview>();
}

bool OrvComposerMapOverviewStack::readXML( const QDomElement &elem, const QDomDocument &doc )
{
  // The tag has to be the one OrvComposerMapOverview::writeXML() creates, or saved overviews are
  // not found again.
  return readItemsOf<OrvComposerMapOverview>( QStringLiteral( "ComposerMapOverview" ), elem, doc );
}

// The overview

OrvComposerMapOverview::OrvComposerMapOverview( const QString &name, OrvComposerMap *map )
  : OrvComposerMapItem( name, map )
{
  // The default fill is a see-through red (alpha 75 of 255) without a border, so the map below
  // stays readable.
  mFrameSymbol.reset( OrvFillSymbolV2::createSimple( { { QStringLiteral( "color" ), QStringLiteral( "255,0,0,75" ) },
    { QStringLiteral( "style" ), QStringLiteral( "solid" ) }, { QStringLiteral( "style_border" ), QStringLiteral( "no" ) } } ) );
}

// Defined here because the header only forward declares OrvFillSymbolV2, and the unique_ptr needs
// the complete type to delete it.
OrvComposerMapOverview::~OrvComposerMapOverview() = default;

// Looks the frame map up anew on each call, so no pointer to a map is kept that could outlive it.
// The result is null for a negative number, for an overview whose map is missing or in no
// composition, and for a number that names the overview's own map.
const OrvComposerMap *OrvComposerMapOverview::frameMap() const
{
  const OrvComposerMap *map = composerMap();
  if ( mFrameMapId < 0 || !map || !map->composition() )
    return nullptr;
  const OrvComposerMap *frame = map->composition()->getComposerMapById( mFrameMapId );
  return frame == map ? nullptr : frame;
}

void OrvComposerMapOverview::draw( QPainter *painter )
{
  const OrvComposerMap *map = composerMap();
  const OrvComposerMap *frame = frameMap();
  if ( !painter || !map || !frame || !mEnabled || !mFrameSymbol )
    return;
  const double w = map->rect().width(), h = map->rect().height();
  // Written as negated comparisons so that a NaN size is turned away too.
  if ( !( w > 0 ) || !( h > 0 ) )
    return;
  // The frame map's corners where this map shows them.
  QPolygonF shown;
  const QPolygonF corners = frame->visibleExtentPolygon();
  for ( const QPointF &corner : corners )
    shown << map->mapToItemCoords( corner );
  // Fewer than three corners enclose no area. The check also comes before first(), which needs a
  // non-empty polygon.
  if ( shown.size() < 3 )
    return;
  // Repeats the first corner to close the ring: four corners become five points.
  shown << shown.first();
  const QRectF itemRect( 0, 0, w, h );

  painter->save();
  // The frame map may reach far beyond this map, so its shape is cut at the item's edges.
  // Intersecting keeps a clip the painter already has; restore() brings back the clip, blend mode
  // and render hint.
  painter->setClipRect( itemRect, Qt::IntersectClip );
  painter->setCompositionMode( mBlendMode );
  painter->setRenderHint( QPainter::Antialiasing, true );
  OrvRenderContext context = symbolContext( painter );
  mFrameSymbol->startRender( context );
  if ( mInverted )
  {
    // The map outside the frame map's extent.
    QList<QPolygonF> rings;
    rings << shown;
    // The item's rectangle is the outer ring and the frame's shape a hole in it, so the fill
    // covers what lies outside the shape.
    mFrameSymbol->renderPolygon( QPolygonF( itemRect ), &rings, nullptr, context );
  }
  else
  {
    mFrameSymbol->renderPolygon( shown, nullptr, nullptr, context );
  }
  mFrameSymbol->stopRender( context );
  painter->restore();
}

void OrvComposerMapOverview::setFrameMap( const int mapId )
{
  if ( mapId == mFrameMapId )
    return;
  // The old map has to be disconnected before mFrameMapId changes, because frameMap() finds it by
  // that number. Afterwards its signals would still reach this overview.
  if ( const OrvComposerMap *old = frameMap() )
    disconnect( old, nullptr, this, nullptr );
  mFrameMapId = mapId;
  connectSignals();
  // Runs even when the new number gives no map, so that the old frame disappears from the cached
  // image.
  overviewExtentChanged();
}

void OrvComposerMapOverview::connectSignals()
{
  const OrvComposerMap *frame = frameMap();
  if ( !frame )
    return;
  // Dropping earlier connections first makes repeated calls harmless: each extent change still
  // arrives once, not once per call.
  disconnect( frame, nullptr, this, nullptr );
  connect( frame, &OrvComposerMap::extentChanged, this, &OrvComposerMapOverview::overviewExtentChanged );
  connect( frame, &OrvComposerMap::mapRotationChanged, this, &OrvComposerMapOverview::overviewExtentChanged );
}

void OrvComposerMapOverview::overviewExtentChanged()
{
  OrvComposerMap *map = composerMap();
  const OrvComposerMap *frame = frameMap();
  if ( !map )
    return;
  if ( mCentered && frame )
  {
    // The map keeps its scale and moves its centre onto the frame map's.
    const QPointF centre = frame->visibleExtentPolygon().boundingRect().center();
    const OrvRectangle current = *map->currentMapExtent();
    // For a frame centre of (50, 40) and a current extent 20 wide and 10 high, the new extent runs
    // from (40, 35) to (60, 45).
    const OrvRectangle moved( centre.x() - current.width() / 2, centre.y() - current.height() / 2,
                              centre.x() + current.width() / 2, centre.y() + current.height() / 2 );
    // An extent that is already centred is not set again, which spares a needless zoom and the
    // signals it may cause.
    if ( !( moved == current ) )
      map->zoomToExtent( moved );
  }
  map->updateCachedImage();
}

void OrvComposerMapOverview::setFrameSymbol( OrvFillSymbolV2 *symbol )
{
  // The caller keeps its symbol. The clone is made before reset() deletes the old one, so passing
  // frameSymbol() itself works too.
  mFrameSymbol.reset( symbol ? static_cast<OrvFillSymbolV2 *>( symbol->clone() ) : nullptr );
}

void OrvComposerMapOverview::setBlendMode( const QPainter::CompositionMode blendMode )
{
  mBlendMode = blendMode;
}

void OrvComposerMapOverview::setInverted( const bool inverted )
{
  mInverted = inverted;
}

void OrvComposerMapOverview::setCentered( const bool centered )
{
  mCentered = centered;
  overviewExtentChanged();
}

// Only the blend mode counts here; inverting or centring needs nothing beyond plain painting.
bool OrvComposerMapOverview::usesAdvancedEffects() const
{
  return mBlendMode != QPainter::CompositionMode_SourceOver;
}

bool OrvComposerMapOverview::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement overviewElem = doc.createElement( QStringLiteral( "ComposerMapOverview" ) );
  overviewElem.setAttribute( QStringLiteral( "frameMap" ), mFrameMapId );
  overviewElem.setAttribute( QStringLiteral( "blendMode" ), static_cast<int>( mBlendMode ) );
  overviewElem.setAttribute( QStringLiteral( "inverted" ), mInverted );
  overviewElem.setAttribute( QStringLiteral( "centered" ), mCentered );
  writeSymbol( QStringLiteral( "symbol" ), mFrameSymbol.get(), overviewElem, doc );
  // The item and object parts go into the overview's own element, where readXML() looks for them.
  // The returned result is the item part's.
  const bool ok = OrvComposerMapItem::writeXML( overviewElem, doc );
  OrvComposerObject::writeXML( overviewElem, doc );
  elem.appendChild( overviewElem );
  return ok;
}

// Sets the members directly instead of through the setters, so loading neither moves the map nor
// redraws it. As setFrameMap() returns early for an unchanged number, calling it again with the
// number read does not connect the signals; connectSignals() does.
bool OrvComposerMapOverview::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  OrvComposerMapItem::readXML( itemElem, doc );
  OrvComposerObject::readXML( itemElem, doc );
  bool ok = false;
  const int frameMap = itemElem.attribute( QStringLiteral( "frameMap" ), QStringLiteral( "-1" ) ).toInt( &ok );
  // The frame map may be read after this map: connected once the composition is read.
  mFrameMapId = ok ? frameMap : -1;
  const int blend = itemElem.attribute( QStringLiteral( "blendMode" ), QStringLiteral( "0" ) ).toInt( &ok );
  // The number is checked before the cast, so text that is no number, or a value outside the
  // enum's range such as -5, falls back to normal painting.
  mBlendMode = ok && blend >= 0 && blend <= QPainter::RasterOp_NotDestination ? static_cast<QPainter::CompositionMode>( blend ) : QPainter::CompositionMode_SourceOver;
  // Flags are written as 0 or 1. A missing attribute counts as 0, and any other text than 0 as
  // true.
  mInverted = itemElem.attribute( QStringLiteral( "inverted" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mCentered = itemElem.attribute( QStringLiteral( "centered" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  readSymbol( QStringLiteral( "symbol" ), itemElem, mFrameSymbol );
  return true;
}
