/*
 * Keeps a group's three-state check in step with its children's checks, and edits, searches,
 * copies and saves the subtree. Changes to the child list or to a child's check arrive through the
 * node's own signals, which init() connects: the handlers first bring the per-child counts up to
 * date, then settle the exclusive child if the group has one, then derive the group's state from
 * the counts. In the other direction, setVisible() stores a state, announces it and passes it down
 * to the children. mChangingChildVisibility is set while one direction runs, so the signals this
 * sets off still update the counts but do not start the other direction.
 */
#include "layertree/orvlayertreegroup.h"

#include <algorithm>

#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreeutils.h"
#include "layers/orvmaplayer.h"

OrvLayerTreeGroup::OrvLayerTreeGroup( const QString &name, Qt::CheckState checked )
  : OrvLayerTreeNode( NodeGroup )
  , mName( name )
  , mChecked( checked )
{
  init();
}

// The check state is copied, not derived again. The counts and mChildStates are left at their
// defaults because the hash is keyed by the other group's child pointers; init() fills them for
// this group's own children.
OrvLayerTreeGroup::OrvLayerTreeGroup( const OrvLayerTreeGroup &other )
  : OrvLayerTreeNode( other )
  , mName( other.mName )
  , mChecked( other.mChecked )
  , mMutuallyExclusive( other.mMutuallyExclusive )
  , mMutuallyExclusiveChildIndex( other.mMutuallyExclusiveChildIndex )
{
  init();
}

void OrvLayerTreeGroup::init()
{
  // Children's signals come through this node's own; act on those about
  // direct children only.
  // The group keeps count of its checked and unchecked children, so a
  // change of one child costs the same in a group of any size.
  connect( this, &OrvLayerTreeNode::visibilityChanged, this, &OrvLayerTreeGroup::nodeVisibilityChanged );
  connect( this, &OrvLayerTreeNode::addedChildren, this, [this]( OrvLayerTreeNode *node, int from, int to ) {
    if ( node != this )
      return;
    // The counts must include the new children before childrenAdded() runs, since it derives the
    // group's state from them.
    for ( int i = from; i <= to && i < mChildren.count(); ++i )
      recount( mChildren.at( i ), i );
    childrenAdded( from, to );
  } );
  // Uncounting happens before the removal, while the children can still be reached by index in
  // mChildren; once removedChildren arrives the counts already fit the shorter list.
  connect( this, &OrvLayerTreeNode::willRemoveChildren, this, [this]( OrvLayerTreeNode *node, int from, int to ) {
    if ( node != this )
      return;
    for ( int i = std::max( from, 0 ); i <= to && i < mChildren.count(); ++i )
    {
      const auto known = mChildStates.constFind( mChildren.at( i ) );
      if ( known == mChildStates.constEnd() )
        continue;
      countState( known->state, -1 );
      // The entry has to go with the child: the key is a bare pointer, and a later node at the
      // same address would otherwise inherit the old state and position.
      mChildStates.erase( known );
    }
  } );
  connect( this, &OrvLayerTreeNode::removedChildren, this, [this]( OrvLayerTreeNode *node, int from, int to ) {
    if ( node == this )
      childrenRemoved( from, to );
  } );
  // Children copied from another group came in before the connections.
  for ( int i = 0; i < mChildren.count(); ++i )
    recount( mChildren.at( i ), i );
}

// A partly checked child is in neither count, so the number of such children is the child count
// minus both. With 5 children, 2 checked and 2 unchecked, one is partly checked.
void OrvLayerTreeGroup::countState( Qt::CheckState state, int sign )
{
  if ( state == Qt::Checked )
    mCheckedChildren += sign;
  else if ( state == Qt::Unchecked )
    mUncheckedChildren += sign;
}

void OrvLayerTreeGroup::recount( const OrvLayerTreeNode *child, int index )
{
  const Qt::CheckState state = nodeState( child );
  auto known = mChildStates.find( child );
  if ( known == mChildStates.end() )
  {
    // A child first seen without an index is noted at 0, so that childIndex() starts its search at
    // the front.
    mChildStates.insert( child, ChildState{ state, std::max( index, 0 ) } );
  }
  else
  {
    // The state counted last time is taken off, not the present one, because the child has already
    // changed by the time its signal arrives.
    countState( known->state, -1 );
    known->state = state;
    if ( index >= 0 )
      known->at = index;
  }
  countState( state, 1 );
}

int OrvLayerTreeGroup::childIndex( const OrvLayerTreeNode *child )
{
  auto known = mChildStates.find( child );
  // A child that was never counted has no starting point, so the whole list is searched.
  if ( known == mChildStates.end() )
    return mChildren.indexOf( const_cast<OrvLayerTreeNode *>( child ) );
  // Children added or removed before it since it was last seen moved it by
  // as many places: it is looked for outward from there.
  const int at = known->at;
  const int n = mChildren.count();
  // A child last seen at 5 that now sits at 3 is found at distance 2, after trying 5, 6, 4 and 7.
  // The loop goes on while either side is still inside the list, so a noted position past the end
  // also works.
  for ( int d = 0; at + d < n || at - d >= 0; ++d )
  {
    for ( const int i : { at + d, at - d } )
    {
      if ( i >= 0 && i < n && mChildren.at( i ) == child )
      {
        // Noting the new place keeps the next search short.
        known->at = i;
        return i;
      }
    }
  }
  return -1;
}

void OrvLayerTreeGroup::setName( const QString &n )
{
  if ( mName == n )
    return;
  mName = n;
  emit nameChanged( this, n );
}

// The new group starts checked, so adding it can change this group's state: with two unchecked
// children before it, this group becomes partly checked.
OrvLayerTreeGroup *OrvLayerTreeGroup::insertGroup( int index, const QString &name )
{
  OrvLayerTreeGroup *group = new OrvLayerTreeGroup( name );
  insertChildNode( index, group );
  return group;
}

OrvLayerTreeGroup *OrvLayerTreeGroup::addGroup( const QString &name )
{
  return insertGroup( -1, name );
}

OrvLayerTreeLayer *OrvLayerTreeGroup::insertLayer( int index, OrvMapLayer *layer )
{
  if ( !layer )
    return nullptr;
  OrvLayerTreeLayer *node = new OrvLayerTreeLayer( layer );
  insertChildNode( index, node );
  return node;
}

OrvLayerTreeLayer *OrvLayerTreeGroup::addLayer( OrvMapLayer *layer )
{
  return insertLayer( -1, layer );
}

bool OrvLayerTreeGroup::insertChildNodes( int index, const QList<OrvLayerTreeNode *> &nodes )
{
  return insertChildrenPrivate( index, nodes );
}

bool OrvLayerTreeGroup::insertChildNode( int index, OrvLayerTreeNode *node )
{
  return insertChildNodes( index, QList<OrvLayerTreeNode *>() << node );
}

bool OrvLayerTreeGroup::addChildNode( OrvLayerTreeNode *node )
{
  return insertChildNode( -1, node );
}

void OrvLayerTreeGroup::removeChildNode( OrvLayerTreeNode *node )
{
  // Only direct children are looked up; a node deeper in the subtree, or null, gives -1 and
  // nothing is removed.
  const int index = node ? mChildren.indexOf( node ) : -1;
  if ( index >= 0 )
    removeChildren( index, 1 );
}

void OrvLayerTreeGroup::removeLayer( OrvMapLayer *layer )
{
  if ( !layer )
    return;
  // Runs from the end so that a removal does not shift the children still to be visited.
  for ( int i = mChildren.count() - 1; i >= 0; --i )
  {
    OrvLayerTreeNode *child = mChildren.at( i );
    if ( OrvLayerTreeLayer *layerNode = qobject_cast<OrvLayerTreeLayer *>( child ) )
    {
      // Nodes are matched by layer id, not by pointer.
      if ( layerNode->layerId() == layer->id() )
        removeChildren( i, 1 );
    }
    else if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( child ) )
    {
      group->removeLayer( layer );
    }
  }
}

void OrvLayerTreeGroup::removeChildren( int from, int count )
{
  removeChildrenPrivate( from, count, true );
  // A remembered position past the new end would name no child, so it is forgotten, in groups that
  // are not mutually exclusive too.
  if ( mMutuallyExclusiveChildIndex >= mChildren.count() )
    mMutuallyExclusiveChildIndex = -1;
}

void OrvLayerTreeGroup::removeChildrenGroupWithoutLayers()
{
  for ( int i = mChildren.count() - 1; i >= 0; --i )
  {
    OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( mChildren.at( i ) );
    if ( !group )
      continue;
    // findLayers() looks through all levels, so a group that holds nothing but empty groups goes
    // as a whole; the call descends only into groups that keep at least one layer node.
    if ( group->findLayers().isEmpty() )
      removeChildren( i, 1 );
    else
      group->removeChildrenGroupWithoutLayers();
  }
}

void OrvLayerTreeGroup::removeAllChildren()
{
  removeChildren( 0, mChildren.count() );
}

OrvLayerTreeLayer *OrvLayerTreeGroup::findLayer( const QString &layerId ) const
{
  for ( OrvLayerTreeNode *child : mChildren )
  {
    if ( OrvLayerTreeLayer *layerNode = qobject_cast<OrvLayerTreeLayer *>( child ) )
    {
      if ( layerNode->layerId() == layerId )
        return layerNode;
    }
    else if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( child ) )
    {
      if ( OrvLayerTreeLayer *found = group->findLayer( layerId ) )
        return found;
    }
  }
  return nullptr;
}

// Appends to the caller's list at every level, which gives tree order without joining a list per
// group.
void OrvLayerTreeGroup::collectLayers( QList<OrvLayerTreeLayer *> &layers ) const
{
  for ( OrvLayerTreeNode *child : mChildren )
  {
    if ( OrvLayerTreeLayer *layerNode = qobject_cast<OrvLayerTreeLayer *>( child ) )
      layers << layerNode;
    else if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( child ) )
      group->collectLayers( layers );
  }
}

QList<OrvLayerTreeLayer *> OrvLayerTreeGroup::findLayers() const
{
  QList<OrvLayerTreeLayer *> layers;
  collectLayers( layers );
  return layers;
}

// Gives one id per node, so a layer with two nodes in the subtree is listed twice.
QStringList OrvLayerTreeGroup::findLayerIds() const
{
  QStringList ids;
  for ( OrvLayerTreeLayer *layerNode : findLayers() )
    ids << layerNode->layerId();
  return ids;
}

// Each group is compared before its own subtree, and that subtree before the next sibling. A match
// nested in the first child therefore wins over a direct child further down. This group's own name
// is not compared.
OrvLayerTreeGroup *OrvLayerTreeGroup::findGroup( const QString &name )
{
  for ( OrvLayerTreeNode *child : mChildren )
  {
    if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( child ) )
    {
      if ( group->name() == name )
        return group;
      if ( OrvLayerTreeGroup *found = group->findGroup( name ) )
        return found;
    }
  }
  return nullptr;
}

OrvLayerTreeGroup *OrvLayerTreeGroup::readXML( QDomElement &element, bool looseMatch )
{
  // An element with another tag gives null; otherwise the caller owns the returned group.
  if ( element.tagName() != QLatin1String( "layer-tree-group" ) )
    return nullptr;

  const Qt::CheckState checked = OrvLayerTreeUtils::checkStateFromXml( element.attribute( QStringLiteral( "checked" ) ) );
  OrvLayerTreeGroup *group = new OrvLayerTreeGroup( element.attribute( QStringLiteral( "name" ) ), checked );
  group->setExpanded( element.attribute( QStringLiteral( "expanded" ), QStringLiteral( "1" ) ) == QLatin1String( "1" ) );
  group->readCommonXML( element );
  // Children come in while the group is not yet mutually exclusive, so they keep their saved
  // checks. When there are any, the group's state is derived from them again, and the "checked"
  // attribute decides only for an empty group.
  group->readChildrenFromXML( element, looseMatch );

  const bool exclusive = element.attribute( QStringLiteral( "mutually-exclusive" ) ) == QLatin1String( "1" );
  const int exclusiveChild = element.attribute( QStringLiteral( "mutually-exclusive-child" ), QStringLiteral( "-1" ) ).toInt();
  // Has to follow the children: setIsMutuallyExclusive() compares the index with the child count
  // and would turn any index into -1 in an empty group.
  group->setIsMutuallyExclusive( exclusive, exclusiveChild );
  return group;
}

void OrvLayerTreeGroup::writeXML( QDomElement &parentElement )
{
  QDomDocument doc = parentElement.ownerDocument();
  QDomElement elem = doc.createElement( QStringLiteral( "layer-tree-group" ) );
  elem.setAttribute( QStringLiteral( "name" ), mName );
  elem.setAttribute( QStringLiteral( "expanded" ), mExpanded ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  elem.setAttribute( QStringLiteral( "checked" ), OrvLayerTreeUtils::checkStateToXml( mChecked ) );
  // The attributes are left out for an ordinary group; readXML() takes their absence as off and
  // -1.
  if ( mMutuallyExclusive )
  {
    elem.setAttribute( QStringLiteral( "mutually-exclusive" ), QStringLiteral( "1" ) );
    elem.setAttribute( QStringLiteral( "mutually-exclusive-child" ), mMutuallyExclusiveChildIndex );
  }
  writeCommonXML( elem );
  for ( OrvLayerTreeNode *child : mChildren )
    child->writeXML( elem );
  parentElement.appendChild( elem );
}

void OrvLayerTreeGroup::readChildrenFromXML( QDomElement &element, bool looseMatch )
{
  QList<OrvLayerTreeNode *> nodes;
  for ( QDomElement childElem = element.firstChildElement(); !childElem.isNull(); childElem = childElem.nextSiblingElement() )
  {
    // Elements that give no node are skipped, and the rest go in by one call in document order.
    if ( OrvLayerTreeNode *node = OrvLayerTreeNode::readXML( childElem, looseMatch ) )
      nodes << node;
  }
  insertChildNodes( -1, nodes );
}

QString OrvLayerTreeGroup::dump() const
{
  QString text = QStringLiteral( "GROUP: %1 checked=%2 expanded=%3\n" ).arg( mName ).arg( mChecked ).arg( mExpanded ? 1 : 0 );
  for ( OrvLayerTreeNode *child : mChildren )
  {
    // A child's text already holds its own indented subtree, so each line is pushed in by two more
    // spaces: a grandchild ends up with four. Skipping empty parts drops the piece after the last
    // line break.
    const QStringList lines = child->dump().split( QLatin1Char( '\n' ), Qt::SkipEmptyParts );
    for ( const QString &line : lines )
      text += QStringLiteral( "  " ) + line + QLatin1Char( '\n' );
  }
  return text;
}

OrvLayerTreeGroup *OrvLayerTreeGroup::clone() const
{
  return new OrvLayerTreeGroup( *this );
}

// Null gives Unchecked, because the casts of a null pointer give null.
Qt::CheckState OrvLayerTreeGroup::nodeState( const OrvLayerTreeNode *node )
{
  if ( const OrvLayerTreeGroup *group = qobject_cast<const OrvLayerTreeGroup *>( node ) )
    return group->isVisible();
  if ( const OrvLayerTreeLayer *layer = qobject_cast<const OrvLayerTreeLayer *>( node ) )
    return layer->isVisible();
  return Qt::Unchecked;
}

void OrvLayerTreeGroup::setChildVisible( OrvLayerTreeNode *child, Qt::CheckState state )
{
  if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( child ) )
    group->setVisible( state );
  else if ( OrvLayerTreeLayer *layer = qobject_cast<OrvLayerTreeLayer *>( child ) )
    layer->setVisible( state );
}

void OrvLayerTreeGroup::setVisible( Qt::CheckState state )
{
  // Stopping at an unchanged state avoids needless signals and ends the exchange between a group
  // and its children.
  if ( mChecked == state || !isCheckState( state ) )
    return;
  mChecked = state;
  emit visibilityChanged( this, state );

  // Set by updateVisibilityFromChildren(), among others: the state was just derived from the
  // children and must not be pushed back onto them.
  if ( mChangingChildVisibility )
    return;  // the children set this state themselves
  if ( mMutuallyExclusive )
    updateMutuallyExclusiveChildren( {} );
  else
    updateChildVisibility();
}

void OrvLayerTreeGroup::setIsMutuallyExclusive( bool enabled, int initialChildIndex )
{
  mMutuallyExclusive = enabled;
  // An index outside the list becomes -1, which makes the search below choose the first child that
  // is not unchecked.
  mMutuallyExclusiveChildIndex = ( initialChildIndex >= 0 && initialChildIndex < mChildren.count() ) ? initialChildIndex : -1;
  // Turning the mode off leaves the children's checks as they are.
  if ( !enabled )
    return;
  if ( mMutuallyExclusiveChildIndex < 0 )
  {
    for ( int i = 0; i < mChildren.count(); ++i )
    {
      if ( nodeState( mChildren.at( i ) ) != Qt::Unchecked )
      {
        mMutuallyExclusiveChildIndex = i;
        break;
      }
    }
  }
  updateChildVisibilityMutuallyExclusive();
  updateVisibilityFromChildren();
}

void OrvLayerTreeGroup::layerDestroyed()
{
  // Nodes of layers that are gone stay in the tree (they may be loaded
  // again); only their check state is refreshed.
  updateVisibilityFromChildren();
}

void OrvLayerTreeGroup::nodeVisibilityChanged( OrvLayerTreeNode *node )
{
  // Signals from deeper nodes, and this group's own, end here; a nested group reports its own
  // change as a direct child.
  if ( !node || node->parent() != this )
    return;
  // Comes before the flag test, so the counts stay right while the group itself is changing its
  // children.
  recount( node );
  if ( mChangingChildVisibility )
    return;

  // Unchecking the exclusive child leaves its index alone. The group then becomes unchecked, and
  // checking it again brings the same child back.
  if ( mMutuallyExclusive && nodeState( node ) != Qt::Unchecked )
  {
    // The child checked takes the place of the one that was.
    const int previous = mMutuallyExclusiveChildIndex;
    mMutuallyExclusiveChildIndex = childIndex( node );
    updateMutuallyExclusiveChildren( { previous } );
  }
  updateVisibilityFromChildren();
}

void OrvLayerTreeGroup::childrenAdded( int from, int to )
{
  if ( mMutuallyExclusive )
  {
    // The new children, and the child that was checked (moved down by
    // them when it came after them), are the ones that may change.
    const int previous = mMutuallyExclusiveChildIndex;
    // With the checked child at 2 and children added at 1 to 3, it now sits at 2 + 3 = 5. A
    // previous index of -1 stays negative and is skipped later.
    QVector<int> changed { previous >= from ? previous + ( to - from + 1 ) : previous };
    for ( int i = from; i <= to; ++i )
      changed << i;
    if ( mMutuallyExclusiveChildIndex >= mChildren.count() )
      mMutuallyExclusiveChildIndex = -1;
    updateMutuallyExclusiveChildren( changed );
  }
  updateVisibilityFromChildren();
}

void OrvLayerTreeGroup::childrenRemoved( int from, int to )
{
  if ( mMutuallyExclusive )
  {
    const int previous = mMutuallyExclusiveChildIndex;
    QVector<int> changed;
    // With 1 to 2 removed, a checked child at 4 now sits at 4 - 2 = 2, and one at 0 stays there.
    // One inside the removed range is gone and needs no entry.
    if ( previous < from )
      changed << previous;
    else if ( previous > to )
      changed << previous - ( to - from + 1 );
    if ( mMutuallyExclusiveChildIndex >= mChildren.count() )
      mMutuallyExclusiveChildIndex = -1;
    updateMutuallyExclusiveChildren( changed );
  }
  updateVisibilityFromChildren();
}

void OrvLayerTreeGroup::updateVisibilityFromChildren()
{
  // An empty group keeps the state it has, since there are no children to derive one from.
  if ( mChildren.isEmpty() || mChangingChildVisibility )
    return;

  const int checked = mCheckedChildren;
  const int unchecked = mUncheckedChildren;

  Qt::CheckState state;
  // One checked child is enough for a mutually exclusive group: with 3 children, 1 checked and 2
  // unchecked, it is checked, where an ordinary group would be partly checked. If its only active
  // child is itself partly checked, the checked count is 0 and the group is partly checked.
  if ( mMutuallyExclusive )
    state = unchecked == mChildren.count() ? Qt::Unchecked
            : ( checked == 1 ? Qt::Checked : Qt::PartiallyChecked );
  else if ( checked == mChildren.count() )
    state = Qt::Checked;
  else if ( unchecked == mChildren.count() )
    state = Qt::Unchecked;
  else
    state = Qt::PartiallyChecked;

  mChangingChildVisibility = true;
  setVisible( state );
  mChangingChildVisibility = false;
}

void OrvLayerTreeGroup::updateChildVisibility()
{
  // Partly checked is a mixture, which gives no single state to hand down.
  if ( mChecked == Qt::PartiallyChecked )
    return;
  // Without the flag, the first child's signal would derive a new state halfway: of 3 unchecked
  // children one is now checked, so mChecked would turn partly checked and the loop would hand
  // that to the rest.
  mChangingChildVisibility = true;
  for ( OrvLayerTreeNode *child : mChildren )
    setChildVisible( child, mChecked );
  mChangingChildVisibility = false;
}

// Visits every child, so it serves for switching the mode on and as the fallback of
// updateMutuallyExclusiveChildren().
void OrvLayerTreeGroup::updateChildVisibilityMutuallyExclusive()
{
  if ( mChildren.isEmpty() )
    return;
  if ( mChecked != Qt::Unchecked && mMutuallyExclusiveChildIndex < 0 )
    mMutuallyExclusiveChildIndex = 0;

  mChangingChildVisibility = true;
  for ( int i = 0; i < mChildren.count(); ++i )
    setMutuallyExclusiveChild( i );
  mChangingChildVisibility = false;
}

void OrvLayerTreeGroup::setMutuallyExclusiveChild( int index )
{
  const bool on = mChecked != Qt::Unchecked && index == mMutuallyExclusiveChildIndex;
  OrvLayerTreeNode *child = mChildren.at( index );
  if ( !on )
    setChildVisible( child, Qt::Unchecked );
  else if ( nodeState( child ) == Qt::Unchecked )
    setChildVisible( child, Qt::Checked );
}

void OrvLayerTreeGroup::updateMutuallyExclusiveChildren( QVector<int> changed )
{
  if ( mChildren.isEmpty() )
    return;
  if ( mChecked != Qt::Unchecked && mMutuallyExclusiveChildIndex < 0 )
    mMutuallyExclusiveChildIndex = 0;
  // The exclusive child is always looked at, so callers need to name only the others.
  changed << mMutuallyExclusiveChildIndex;
  // std::unique drops only neighbouring duplicates, so the sort is needed for more than the order.
  // A previous child 3 and a new one 0 give 0, 3.
  std::sort( changed.begin(), changed.end() );
  changed.erase( std::unique( changed.begin(), changed.end() ), changed.end() );

  // In the children's order, as a pass over all of them would change them.
  mChangingChildVisibility = true;
  for ( const int i : qAsConst( changed ) )
  {
    // Filters out -1 and positions past the end, which callers may pass.
    if ( i >= 0 && i < mChildren.count() )
      setMutuallyExclusiveChild( i );
  }
  mChangingChildVisibility = false;

  // Every other child was unchecked already, unless more are checked than
  // the one kept: those are unchecked by a pass over all the children.
  const OrvLayerTreeNode *kept = mChildren.value( mMutuallyExclusiveChildIndex );
  // Counts partly checked children as checked. With 5 children, 4 of them unchecked, this is 1; if
  // the kept child is the active one, the numbers agree and the full pass is spared.
  const int checked = mChildren.count() - mUncheckedChildren;
  if ( checked != ( kept && nodeState( kept ) != Qt::Unchecked ? 1 : 0 ) )
    updateChildVisibilityMutuallyExclusive();
}
