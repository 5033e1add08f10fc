/*
 * Keeps a shape's nodes and the item's rectangle in step in both directions. Edits arrive in scene
 * coordinates, are mapped to item coordinates and end in updateSceneRect(), which refits the
 * rectangle; additions and removals pass through subclass hooks on the way. A resize from outside
 * runs the other way, through rescaleToFitBoundingBox(). mFittingRect tells the two apart, so that
 * fitting the rectangle does not scale the nodes.
 */
#include "composer/orvcomposernodesitem.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <memory>

#include "composer/orvcomposition.h"
#include "symbology/symbols/orvsymbollayerv2utils.h"
#include "symbology/symbols/orvsymbolv2.h"

namespace
{
  // Distance from \a p to the segment from \a a to \a b.
  double distanceToSegment( const QPointF &p, const QPointF &a, const QPointF &b )
  {
    const QPointF ab = b - a;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = 0;
    // The projection is clamped to the segment's ends; a segment without length keeps t at 0 and
    // measures to its single point. For p (5, 3) and a segment from (0, 0) to (4, 0), t is 20 /
    // 16, clamped to 1, so the distance is taken to (4, 0).
    if ( length2 > 0 )
      t = std::max( 0.0, std::min( 1.0, QPointF::dotProduct( p - a, ab ) / length2 ) );
    const QPointF nearest = a + ab * t;
    return std::hypot( p.x() - nearest.x(), p.y() - nearest.y() );
  }

  bool isFinite( const QPointF &p )
  {
    return std::isfinite( p.x() ) && std::isfinite( p.y() );
  }
}

OrvComposerNodesItem::OrvComposerNodesItem( QString mTagName, OrvComposition *c )
  : OrvComposerItem( c )
  , mTagName( mTagName )
{
  init();
}

OrvComposerNodesItem::OrvComposerNodesItem( QString mTagName, QPolygonF polygon, OrvComposition *c )
  : OrvComposerItem( c )
  , mTagName( mTagName )
{
  init();
  for ( const QPointF &p : qAsConst( polygon ) )
  {
    // Nodes with a NaN or infinite coordinate are dropped, as they would spoil the bounding box.
    if ( isFinite( p ) )
      mPolygon << p - pos();
  }
  updateSceneRect();
}

OrvComposerNodesItem::~OrvComposerNodesItem() = default;

void OrvComposerNodesItem::init()
{
  setBackgroundEnabled( false );
  setFrameEnabled( false );
  connect( this, &OrvComposerItem::sizeChanged, this, [this]
  {
    // Reacts to resizes from outside; those made while fitting or reading must leave the nodes
    // alone.
    if ( !mFittingRect )
      rescaleToFitBoundingBox();
  } );
}

double OrvComposerNodesItem::computeDistance( const QPointF &pt1, const QPointF &pt2 ) const
{
  return std::hypot( pt2.x() - pt1.x(), pt2.y() - pt1.y() );
}

bool OrvComposerNodesItem::addNode( const QPointF &pt, const bool checkArea, const double radius )
{
  if ( !isFinite( pt ) )
    return false;
  const QPointF local = mapFromScene( pt );
  int index = mPolygon.size();
  if ( mPolygon.size() >= 2 )
  {
    // The nearest segment, the closing one included: the node goes between its ends.
    double best = std::numeric_limits<double>::max();
    for ( int i = 0; i < mPolygon.size(); ++i )
    {
      const QPointF a = mPolygon.at( i );
      const QPointF b = mPolygon.at( ( i + 1 ) % mPolygon.size() );
      const double d = distanceToSegment( local, a, b );
      // The strict comparison lets the first of equally near segments win. With two nodes the
      // segment and its closing twin tie, so the new node goes to index 1, between them. When the
      // closing segment of a triangle is nearest, the index is 3 and the node goes to the end.
      if ( d < best )
      {
        best = d;
        index = i + 1;
      }
    }
    // Applies from two nodes on; before that there is no segment to measure against.
    if ( checkArea && best > radius )
      return false;
  }
  // The subclass may refuse the node, in which case selection and rectangle stay untouched.
  const bool added = _addNode( index, local, radius );
  if ( added )
  {
    // Nodes from the insertion index on move up one place, and the selection follows its node.
    if ( mSelectedNode >= index )
      ++mSelectedNode;
    updateSceneRect();
  }
  return added;
}

bool OrvComposerNodesItem::moveNode( const int index, const QPointF &node )
{
  if ( index < 0 || index >= mPolygon.size() || !isFinite( node ) )
    return false;
  // Mapped before the rectangle is refitted, because refitting moves the item's origin. The index
  // stays the same, so the selection needs no change.
  mPolygon[index] = mapFromScene( node );
  updateSceneRect();
  return true;
}

int OrvComposerNodesItem::nodeAtPosition( QPointF node, const bool searchInRadius, const double radius )
{
  int found = -1;
  double best = std::numeric_limits<double>::max();
  for ( int i = 0; i < mPolygon.size(); ++i )
  {
    const double d = computeDistance( node, mapToScene( mPolygon.at( i ) ) );
    if ( d < best )
    {
      best = d;
      found = i;
    }
  }
  // Written as a negation so that a NaN radius also counts as not found. Without the radius test
  // the nearest node is returned however far away it is, or -1 when there are no nodes.
  if ( searchInRadius && !( best <= radius ) )
    return -1;
  return found;
}

bool OrvComposerNodesItem::nodePosition( const int index, QPointF &position )
{
  if ( index < 0 || index >= mPolygon.size() )
    return false;
  position = mapToScene( mPolygon.at( index ) );
  return true;
}

bool OrvComposerNodesItem::removeNode( const int index )
{
  if ( index < 0 || index >= mPolygon.size() )
    return false;
  const bool removed = _removeNode( index );
  if ( removed )
  {
    // The selection follows its node: with node 4 selected, removing node 2 makes it 3, and
    // removing node 4 itself clears it.
    if ( mSelectedNode == index )
      mSelectedNode = -1;
    else if ( mSelectedNode > index )
      --mSelectedNode;
    // Covers a _removeNode() that takes out more than one node.
    if ( mSelectedNode >= mPolygon.size() )
      mSelectedNode = -1;
    updateSceneRect();
  }
  return removed;
}

bool OrvComposerNodesItem::setSelectedNode( const int index )
{
  // A bad index leaves the current selection as it is.
  if ( index < 0 || index >= mPolygon.size() )
    return false;
  mSelectedNode = index;
  update();
  return true;
}

void OrvComposerNodesItem::updateSceneRect()
{
  // Without nodes there are no bounds to fit, so the rectangle stays as it is.
  if ( mPolygon.isEmpty() )
    return;
  // The nodes keep their places on the page: the item moves under them.
  const QRectF bounds = mPolygon.boundingRect();
  // With the item at (10, 10) and nodes at (-5, 0) and (20, 10), the shift is (-5, 0): the nodes
  // become (0, 0) and (25, 10) and the item goes to (5, 10). The first node stays at scene x 5.
  const QPointF shift = bounds.topLeft();
  mPolygon.translate( -shift );
  // setSceneRect() can emit sizeChanged, which would otherwise scale the nodes that were just
  // placed.
  mFittingRect = true;
  setSceneRect( QRectF( pos() + shift, bounds.size() ) );
  mFittingRect = false;
  update();
}

void OrvComposerNodesItem::rescaleToFitBoundingBox()
{
  if ( mPolygon.isEmpty() )
    return;
  const QRectF bounds = mPolygon.boundingRect();
  const double w = rect().width();
  const double h = rect().height();
  for ( QPointF &p : mPolygon )
  {
    // Scales from the nodes' own bounds, not from the old rectangle: a node at x 5 in bounds from
    // 0 to 20 lands at 10 when the new width is 40. Bounds without extent in one direction cannot
    // be divided by, so the nodes are centred in that direction.
    const double x = bounds.width() > 0 ? ( p.x() - bounds.left() ) / bounds.width() * w : w / 2.0;
    const double y = bounds.height() > 0 ? ( p.y() - bounds.top() ) / bounds.height() * h : h / 2.0;
    p = QPointF( x, y );
  }
  update();
}

void OrvComposerNodesItem::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  Q_UNUSED( itemStyle )
  Q_UNUSED( pWidget )
  if ( !painter || !shouldDrawItem() )
    return;
  drawBackground( painter );
  // Keeps painter changes made by the subclass in _draw() from reaching the handles and the frame.
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, true );
  _draw( painter );
  painter->restore();
  // Without a composition the handles are still drawn, whereas the selection boxes below need one.
  if ( mDrawNodes && !( mComposition && mComposition->isExporting() ) )
    drawNodes( painter );
  drawFrame( painter );
  if ( isSelected() && mComposition && !mComposition->isExporting() )
    drawSelectionBoxes( painter );
}

void OrvComposerNodesItem::drawNodes( QPainter *painter ) const
{
  const double size = 2.0;
  painter->save();
  // A pen of width 0 is cosmetic in Qt: one pixel wide at any zoom.
  painter->setPen( QPen( Qt::black, 0 ) );
  for ( int i = 0; i < mPolygon.size(); ++i )
  {
    painter->setBrush( i == mSelectedNode ? QColor( Qt::red ) : QColor( Qt::white ) );
    painter->drawRect( QRectF( mPolygon.at( i ) - QPointF( size / 2, size / 2 ), QSizeF( size, size ) ) );
  }
  painter->restore();
}

bool OrvComposerNodesItem::writeXML( QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement composerPolygonElem = doc.createElement( mTagName );
  QDomElement nodesElem = doc.createElement( QStringLiteral( "nodes" ) );
  for ( const QPointF &point : mPolygon )
  {
    // Scene coordinates, as the nodes are given.
    const QPointF scenePoint = mapToScene( point );
    QDomElement nodeElem = doc.createElement( QStringLiteral( "node" ) );
    // Seventeen significant digits let a double be read back unchanged.
    nodeElem.setAttribute( QStringLiteral( "x" ), QString::number( scenePoint.x(), 'g', 17 ) );
    nodeElem.setAttribute( QStringLiteral( "y" ), QString::number( scenePoint.y(), 'g', 17 ) );
    nodesElem.appendChild( nodeElem );
  }
  composerPolygonElem.appendChild( nodesElem );
  _writeXMLStyle( doc, composerPolygonElem );
  elem.appendChild( composerPolygonElem );
  return _writeXML( composerPolygonElem, doc );
}

bool OrvComposerNodesItem::readXML( const QDomElement &itemElem, const QDomDocument &doc )
{
  if ( itemElem.isNull() )
    return false;
  // Restoring the item's size must not scale the nodes held from before, which are replaced below.
  mFittingRect = true;
  const QDomElement composerItemElem = itemElem.firstChildElement( QStringLiteral( "ComposerItem" ) );
  if ( !composerItemElem.isNull() )
    _readXML( composerItemElem, doc );
  mFittingRect = false;

  mPolygon.clear();
  const QDomElement nodesElem = itemElem.firstChildElement( QStringLiteral( "nodes" ) );
  for ( QDomElement nodeElem = nodesElem.firstChildElement( QStringLiteral( "node" ) ); !nodeElem.isNull();
        nodeElem = nodeElem.nextSiblingElement( QStringLiteral( "node" ) ) )
  {
    bool okX = false, okY = false;
    const QPointF p( nodeElem.attribute( QStringLiteral( "x" ) ).toDouble( &okX ), nodeElem.attribute( QStringLiteral( "y" ) ).toDouble( &okY ) );
    // Needs the item's position, so the ComposerItem element has to be read before the nodes. A
    // node with a missing or unreadable coordinate is skipped.
    if ( okX && okY && isFinite( p ) )
      mPolygon << mapFromScene( p );
  }
  // An old index would point into the list that was just replaced.
  mSelectedNode = -1;
  _readXMLStyle( itemElem );
  updateSceneRect();
  emit frameChanged();
  return true;
}

bool OrvComposerNodesItem::insertNode( int index, const QPointF &node )
{
  // An index equal to the number of nodes is valid and appends. The rectangle and the selection
  // are left to addNode().
  if ( index < 0 || index > mPolygon.size() || !isFinite( node ) )
    return false;
  mPolygon.insert( index, node );
  return true;
}

bool OrvComposerNodesItem::eraseNode( int index, int minimum )
{
  // With a minimum of 3, a node can be removed from four but not from three.
  if ( index < 0 || index >= mPolygon.size() || mPolygon.size() <= minimum )
    return false;
  mPolygon.remove( index );
  return true;
}

OrvSymbolV2 *OrvComposerNodesItem::readStyleSymbol( const QDomElement &elmt, int symbolType )
{
  const QDomElement symbolElem = elmt.firstChildElement( QStringLiteral( "symbol" ) );
  if ( symbolElem.isNull() )
    return nullptr;
  std::unique_ptr<OrvSymbolV2> symbol( OrvSymbolLayerV2Utils::loadSymbol( symbolElem ) );
  // A symbol of another type is deleted by the unique_ptr; a matching one is released to the
  // caller.
  return symbol && symbol->type() == symbolType ? symbol.release() : nullptr;
}

void OrvComposerNodesItem::writeStyleSymbol( OrvSymbolV2 *symbol, QDomDocument &doc, QDomElement &elmt )
{
  // Without a symbol no element is written, and readStyleSymbol() then returns null.
  if ( symbol )
    elmt.appendChild( OrvSymbolLayerV2Utils::saveSymbol( QString(), symbol, doc ) );
}
