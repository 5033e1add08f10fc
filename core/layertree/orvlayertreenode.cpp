/*
 * Keeps the structure of the layer tree and reports changes to it. Insertions and removals run
 * through insertChildrenPrivate() and removeChildrenPrivate(), which change the child list, the
 * parent pointer and the signal forwarding together, between a "will" signal and a "done" signal.
 * canAdoptChildren() is asked before an insertion touches anything, which is what keeps the tree
 * free of shared nodes and cycles.
 */
#include "layertree/orvlayertreenode.h"

#include <QSet>

#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"

OrvLayerTreeNode::OrvLayerTreeNode( NodeType t )
  : mNodeType( t )
{
}

// The copy starts as a root: mParent stays null and no listener is connected. Children are copied
// through the virtual clone(), so each keeps its own kind, and being parentless they pass the
// adoption check.
OrvLayerTreeNode::OrvLayerTreeNode( const OrvLayerTreeNode &other )
  : QObject( nullptr )
  , mNodeType( other.mNodeType )
  , mExpanded( other.mExpanded )
  , mProperties( other.mProperties )
{
  QList<OrvLayerTreeNode *> copies;
  for ( OrvLayerTreeNode *child : other.mChildren )
    copies << child->clone();
  insertChildrenPrivate( 0, copies );
}

OrvLayerTreeNode::~OrvLayerTreeNode()
{
  // Children go first, each telling its own listeners; no signals of this
  // node are sent from its destructor.
  const QList<OrvLayerTreeNode *> children = mChildren;
  // Tree links are separate from QObject parentage, so Qt would not delete the children. Both
  // links are cut first, so that a dying child cannot reach this half-destroyed node.
  mChildren.clear();
  for ( OrvLayerTreeNode *child : children )
  {
    child->mParent = nullptr;
    delete child;
  }
}

bool OrvLayerTreeNode::isInSubtreeOf( const OrvLayerTreeNode *node ) const
{
  // The walk goes upwards and starts at the node itself, so a node counts as inside its own
  // subtree. A null argument gives false.
  for ( const OrvLayerTreeNode *n = this; n; n = n->mParent )
  {
    if ( n == node )
      return true;
  }
  return false;
}

OrvLayerTreeNode *OrvLayerTreeNode::readXML( QDomElement &element, bool looseMatch )
{
  if ( element.tagName() == QLatin1String( "layer-tree-group" ) )
    return OrvLayerTreeGroup::readXML( element, looseMatch );
  if ( element.tagName() == QLatin1String( "layer-tree-layer" ) )
    return OrvLayerTreeLayer::readXML( element, looseMatch );
  return nullptr;
}

void OrvLayerTreeNode::setExpanded( bool expanded )
{
  if ( mExpanded == expanded )
    return;
  mExpanded = expanded;
  emit expandedChanged( this, expanded );
}

void OrvLayerTreeNode::setCustomProperty( const QString &key, const QVariant &value )
{
  // Unlike setExpanded(), this signals even when the value is unchanged. The value is stored
  // first, so listeners can read it back.
  mProperties.setValue( key, value );
  emit customPropertyChanged( this, key );
}

QVariant OrvLayerTreeNode::customProperty( const QString &key, const QVariant &defaultValue ) const
{
  return mProperties.value( key, defaultValue );
}

void OrvLayerTreeNode::removeCustomProperty( const QString &key )
{
  if ( !mProperties.contains( key ) )
    return;
  mProperties.remove( key );
  emit customPropertyChanged( this, key );
}

QStringList OrvLayerTreeNode::customProperties() const
{
  return mProperties.keys();
}

bool OrvLayerTreeNode::takeChild( OrvLayerTreeNode *node )
{
  const int index = node ? mChildren.indexOf( node ) : -1;
  if ( index < 0 )
    return false;
  // Not destroyed, the node is a root again and belongs to the caller.
  removeChildrenPrivate( index, 1, false );
  return true;
}

bool OrvLayerTreeNode::canAdoptChildren( const QList<OrvLayerTreeNode *> &nodes, QString *why ) const
{
  QSet<const OrvLayerTreeNode *> seen;
  for ( const OrvLayerTreeNode *node : nodes )
  {
    if ( !node )
      continue;
    // Example of a cycle: root R holds G, and R is offered to G. R has no parent, so only the
    // subtree test, run from G upwards, refuses it.
    QString reason;
    if ( node->mParent )
      reason = QStringLiteral( "the node already belongs to a group" );
    else if ( isInSubtreeOf( node ) )
      reason = QStringLiteral( "a node cannot be placed inside itself" );
    else if ( seen.contains( node ) )
      reason = QStringLiteral( "the same node is given twice" );
    if ( !reason.isEmpty() )
    {
      if ( why )
        *why = reason;
      return false;
    }
    seen.insert( node );
  }
  return true;
}

void OrvLayerTreeNode::readCommonXML( QDomElement &element )
{
  mProperties.readXml( element );
}

void OrvLayerTreeNode::writeCommonXML( QDomElement &element )
{
  QDomDocument doc = element.ownerDocument();
  mProperties.writeXml( element, doc );
}

bool OrvLayerTreeNode::insertChildrenPrivate( int index, QList<OrvLayerTreeNode *> nodes )
{
  // Nulls go before the indexes are worked out: A, null, B at index 2 is announced as 2 to 3, both
  // ends included.
  nodes.removeAll( nullptr );
  if ( !canAdoptChildren( nodes ) )
    return false;
  if ( nodes.isEmpty() )
    return true;
  if ( index < 0 || index > mChildren.count() )
    index = mChildren.count();

  const int indexTo = index + nodes.count() - 1;
  emit willAddChildren( this, index, indexTo );
  for ( int i = 0; i < nodes.count(); ++i )
  {
    OrvLayerTreeNode *node = nodes.at( i );
    mChildren.insert( index + i, node );
    node->mParent = this;
    connectChild( node );
  }
  emit addedChildren( this, index, indexTo );
  return true;
}

void OrvLayerTreeNode::removeChildrenPrivate( int from, int count, bool destroy )
{
  // A negative start uses up part of the count: from -2 with count 5 removes 3 children from 0.
  // The end is clipped next.
  if ( from < 0 )
  {
    count += from;
    from = 0;
  }
  count = std::min( count, static_cast<int>( mChildren.count() ) - from );
  if ( count <= 0 )
    return;

  const int to = from + count - 1;
  emit willRemoveChildren( this, from, to );
  QList<OrvLayerTreeNode *> removed;
  for ( int i = 0; i < count; ++i )
  {
    // Each removal shifts the rest down, so the next one is at the same index.
    OrvLayerTreeNode *node = mChildren.takeAt( from );
    node->mParent = nullptr;
    // Ends the forwarding set up by connectChild(); otherwise a taken node would go on reporting
    // to this tree's listeners.
    disconnect( node, nullptr, this, nullptr );
    removed << node;
  }
  // Removed nodes that are destroyed are gone by the time listeners hear
  // of the removal; taken nodes are still alive then.
  if ( destroy )
    qDeleteAll( removed );
  emit removedChildren( this, from, to );
}

// Signals are connected to signals, so a change climbs level by level to the root with its first
// argument untouched. Call it once per adoption: a second connection would deliver each signal
// twice.
void OrvLayerTreeNode::connectChild( OrvLayerTreeNode *node )
{
  connect( node, &OrvLayerTreeNode::willAddChildren, this, &OrvLayerTreeNode::willAddChildren );
  connect( node, &OrvLayerTreeNode::addedChildren, this, &OrvLayerTreeNode::addedChildren );
  connect( node, &OrvLayerTreeNode::willRemoveChildren, this, &OrvLayerTreeNode::willRemoveChildren );
  connect( node, &OrvLayerTreeNode::removedChildren, this, &OrvLayerTreeNode::removedChildren );
  connect( node, &OrvLayerTreeNode::customPropertyChanged, this, &OrvLayerTreeNode::customPropertyChanged );
  connect( node, &OrvLayerTreeNode::visibilityChanged, this, &OrvLayerTreeNode::visibilityChanged );
  connect( node, &OrvLayerTreeNode::expandedChanged, this, &OrvLayerTreeNode::expandedChanged );
  connect( node, &OrvLayerTreeNode::nameChanged, this, &OrvLayerTreeNode::nameChanged );
}
