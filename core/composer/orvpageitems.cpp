/*
 * Keeps an index of which composition items lie on which page, so that a page's items can be found
 * without searching the whole scene. Changes only mark items; update() sorts the marked ones into
 * page bands when itemsOn() is next asked. A placed item is either listed under each page of its
 * band or, if it spans many, in mWide, never in both. The bands merely preselect, and foundIn()
 * decides.
 */
#include "composer/orvpageitems.h"

#include <QGraphicsItem>
#include <QPainterPath>

#include <cmath>

#include "composer/orvcomposeritem.h"
#include "composer/orvcomposition.h"

namespace
{
  //! An item over more pages than this is looked at for every page.
  const int WIDE_PAGES = 4;
}

OrvPageItems::OrvPageItems( const OrvComposition *composition )
  : mComposition( composition )
{
}

void OrvPageItems::itemChanged( OrvComposerItem *item )
{
  if ( !item )
    return;
  mChanged.insert( item );
  // Items below it move with it without being told.
  const QList<QGraphicsItem *> children = item->childItems();
  for ( QGraphicsItem *child : children )
  {
    if ( OrvComposerItem *composerChild = dynamic_cast<OrvComposerItem *>( child ) )
      itemChanged( composerChild );
  }
}

void OrvPageItems::itemDeleted( const OrvComposerItem *item )
{
  // The pointer serves only as a key here. An item has to be reported before it goes, since a
  // later update() would call into it.
  unplace( item );
  mChanged.remove( const_cast<OrvComposerItem *>( item ) );
}

void OrvPageItems::pagesResized()
{
  for ( auto it = mBands.constBegin(); it != mBands.constEnd(); ++it )
    mChanged.insert( const_cast<OrvComposerItem *>( it.key() ) );
}

QRectF OrvPageItems::sceneBox( const QGraphicsItem *item )
{
  QRectF box = item->boundingRect();
  // QRectF::intersects() is false for a rectangle without width or height, so a straight line
  // would never be found unpadded.
  if ( !box.width() )
    box.adjust( -0.00001, 0, 0.00001, 0 );
  if ( !box.height() )
    box.adjust( 0, -0.00001, 0, 0.00001 );
  return item->sceneTransform().mapRect( box );
}

bool OrvPageItems::foundIn( const QGraphicsItem *item, const QRectF &rect, const QPainterPath &area )
{
  // The scene's lookup skips items it would draw fully transparent.
  return item->isVisible() && item->effectiveOpacity() >= 0.001 && sceneBox( item ).intersects( rect )
         && item->collidesWithPath( item->mapFromScene( area ), Qt::IntersectsItemShape );
}

// For parents, children and items with special clipping or transforms, the plain test in foundIn()
// isn't relied on; a single one makes itemsOn() decline.
bool OrvPageItems::isUnusual( const QGraphicsItem *item )
{
  const QGraphicsItem::GraphicsItemFlags unusual = QGraphicsItem::ItemClipsToShape | QGraphicsItem::ItemClipsChildrenToShape
      | QGraphicsItem::ItemIgnoresTransformations | QGraphicsItem::ItemContainsChildrenInShape;
  return item->parentItem() || !item->childItems().isEmpty() || ( item->flags() & unusual );
}

// Uses the stored band, not the item's geometry, which may have changed since it was placed.
void OrvPageItems::unplace( const OrvComposerItem *item )
{
  const auto it = mBands.constFind( item );
  if ( it == mBands.constEnd() )
    return;
  const Band band = it.value();
  mBands.erase( it );
  mUnusual.remove( item );
  OrvComposerItem *key = const_cast<OrvComposerItem *>( item );
  if ( band.wide )
  {
    mWide.remove( key );
    return;
  }
  for ( int page = band.first; page <= band.last; ++page )
  {
    auto onPage = mByPage.find( page );
    if ( onPage == mByPage.end() )
      continue;
    onPage->remove( key );
    if ( onPage->isEmpty() )
      mByPage.erase( onPage );
  }
}

void OrvPageItems::place( OrvComposerItem *item )
{
  unplace( item );
  if ( item->scene() != mComposition || item->type() == OrvComposerItem::ComposerPaper )
    return;
  const double step = mComposition->paperHeight() + mComposition->spaceBetweenPages();
  const QRectF box = sceneBox( item );
  Band band;
  // With pages 210 high and 10 apart the step is 220, so a box from 200 to 450 gives first 0 and
  // last 2. The gap below a page counts towards that page.
  const double first = std::floor( box.top() / step );
  const double last = std::floor( box.bottom() / step );
  // Infinite, NaN or huge values must not reach the casts to int below, whose result would be
  // undefined.
  band.wide = !std::isfinite( first ) || !std::isfinite( last ) || last - first >= WIDE_PAGES
              || std::fabs( first ) > 1e8 || std::fabs( last ) > 1e8;
  if ( !band.wide )
  {
    band.first = static_cast<int>( first );
    band.last = static_cast<int>( last );
    for ( int page = band.first; page <= band.last; ++page )
      mByPage[page].insert( item );
  }
  else
  {
    mWide.insert( item );
  }
  mBands.insert( item, band );
  if ( isUnusual( item ) )
    mUnusual.insert( item );
}

void OrvPageItems::update()
{
  if ( mChanged.isEmpty() )
    return;
  QSet<OrvComposerItem *> changed;
  changed.swap( mChanged );
  for ( OrvComposerItem *item : changed )
    place( item );
}

// False means the index can't answer and items is left untouched; it doesn't mean an empty page.
// Found items are appended unsorted.
bool OrvPageItems::itemsOn( int page, QList<OrvComposerItem *> &items )
{
  update();
  if ( !mUnusual.isEmpty() )
    return false;
  const double step = mComposition->paperHeight() + mComposition->spaceBetweenPages();
  const QRectF rect( 0, page * step, mComposition->paperWidth(), mComposition->paperHeight() );
  QPainterPath area;
  area.addRect( rect );
  const auto look = [&]( OrvComposerItem * item )
  {
    if ( !item->isRemoved() && foundIn( item, rect, area ) )
      items << item;
  };
  for ( OrvComposerItem *item : mByPage.value( page ) )
    look( item );
  for ( OrvComposerItem *item : qAsConst( mWide ) )
    look( item );
  return true;
}
