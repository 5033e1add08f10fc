/*
 * Carries changes both ways between a layer tree and the layer registry. Registry signals add or
 * drop nodes. Tree signals work in two steps: before a removal the affected layer nodes and ids
 * are noted, and after it the layers left without a node are removed from the registry.
 * mRegistryRemoving is set while the registry is the one removing, which stops one side's removal
 * from being sent back to it.
 */
#include "layertree/orvlayertreeregistrybridge.h"

#include "layertree/orvlayertree.h"
#include "layers/orvmaplayer.h"
#include "layers/orvmaplayerregistry.h"

OrvLayerTreeRegistryBridge::OrvLayerTreeRegistryBridge( OrvLayerTreeGroup *root, QObject *parent )
  : QObject( parent )
  , mRoot( root )
{
  OrvMapLayerRegistry *registry = OrvMapLayerRegistry::instance();
  connect( registry, &OrvMapLayerRegistry::legendLayersAdded, this, &OrvLayerTreeRegistryBridge::layersAdded );
  connect( registry, qOverload<const QStringList &>( &OrvMapLayerRegistry::layersWillBeRemoved ),
           this, &OrvLayerTreeRegistryBridge::layersWillBeRemoved );
  if ( root )
  {
    // Nodes forward their children's signals, so listening to the root covers removals at every
    // depth.
    connect( root, &OrvLayerTreeNode::willRemoveChildren, this, &OrvLayerTreeRegistryBridge::groupWillRemoveChildren );
    connect( root, &OrvLayerTreeNode::removedChildren, this, &OrvLayerTreeRegistryBridge::groupRemovedChildren );
  }
}

OrvLayerTreeRegistryBridge::~OrvLayerTreeRegistryBridge() = default;

void OrvLayerTreeRegistryBridge::setLayerInsertionPoint( OrvLayerTreeGroup *parentGroup, int index )
{
  mInsertionPointGroup = parentGroup;
  mInsertionPointIndex = index;
}

void OrvLayerTreeRegistryBridge::layersAdded( const QList<OrvMapLayer *> &layers )
{
  if ( !mEnabled || !mRoot )
    return;
  OrvLayerTreeGroup *group = mInsertionPointGroup ? mInsertionPointGroup.data() : mRoot.data();
  if ( group != mRoot && !group->isInSubtreeOf( mRoot ) )
    group = mRoot;  // the insertion point left this tree

  QList<OrvLayerTreeNode *> nodes;
  QList<OrvMapLayer *> added;
  for ( OrvMapLayer *layer : layers )
  {
    if ( !layer )
      continue;
    OrvLayerTreeLayer *node = new OrvLayerTreeLayer( layer );
    node->setVisible( mNewLayersVisible ? Qt::Checked : Qt::Unchecked );
    nodes << node;
    added << layer;
  }
  if ( nodes.isEmpty() )
    return;
  group->insertChildNodes( mInsertionPointIndex, nodes );
  // Moves the point past the new nodes so that the next batch follows this one: index 2 and three
  // layers give 5. A negative index is left alone and goes on meaning the end.
  if ( mInsertionPointGroup && mInsertionPointIndex >= 0 )
    mInsertionPointIndex += nodes.count();
  emit addedLayersToLayerTree( added );
}

void OrvLayerTreeRegistryBridge::layersWillBeRemoved( const QStringList &layerIds )
{
  if ( !mEnabled || !mRoot )
    return;
  // The registry removes these itself: the tree follows without asking it
  // to remove them again.
  mRegistryRemoving = true;
  for ( const QString &id : layerIds )
  {
    // One layer may have several nodes, so the search repeats until none is found. A node without
    // a parent group cannot be removed here; without the break it would be found forever.
    while ( OrvLayerTreeLayer *node = mRoot->findLayer( id ) )
    {
      OrvLayerTreeGroup *parent = qobject_cast<OrvLayerTreeGroup *>( node->parent() );
      if ( !parent )
        break;
      parent->removeChildNode( node );
    }
  }
  mRegistryRemoving = false;
}

void OrvLayerTreeRegistryBridge::groupWillRemoveChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo )
{
  if ( !mEnabled || mRegistryRemoving || !node )
    return;
  const QList<OrvLayerTreeNode *> children = node->children();
  for ( int i = std::max( 0, indexFrom ); i <= indexTo && i < children.count(); ++i )
  {
    OrvLayerTreeNode *child = children.at( i );
    QList<OrvLayerTreeLayer *> layers;
    if ( OrvLayerTreeLayer *layer = qobject_cast<OrvLayerTreeLayer *>( child ) )
      layers << layer;
    else if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( child ) )
      layers = group->findLayers();
    for ( OrvLayerTreeLayer *layer : std::as_const( layers ) )
    {
      // The two lists run in parallel, entry by entry. The id is stored apart because a destroyed
      // node, whose pointer turns null, can no longer be asked for it.
      mNodesForRemoval << layer;
      mLayerIdsForRemoval << layer->layerId();
    }
  }
}

void OrvLayerTreeRegistryBridge::groupRemovedChildren()
{
  if ( mLayerIdsForRemoval.isEmpty() )
    return;
  QStringList ids;
  for ( int i = 0; i < mLayerIdsForRemoval.count(); ++i )
  {
    // A node that was only taken out (to be moved) keeps its layer, and so
    // does a layer still shown elsewhere in the tree.
    const QString &id = mLayerIdsForRemoval.at( i );
    // If a layer has two nodes and one is deleted, findLayer() still finds the other and the layer
    // stays. If both go at once, its id is noted twice but passed on once.
    if ( mNodesForRemoval.at( i ) || ( mRoot && mRoot->findLayer( id ) ) || ids.contains( id ) )
      continue;
    ids << id;
  }
  // Cleared before the registry is called, so that whatever the call sets off starts with empty
  // lists.
  mLayerIdsForRemoval.clear();
  mNodesForRemoval.clear();
  removeLayersFromRegistry( ids );
}

void OrvLayerTreeRegistryBridge::removeLayersFromRegistry( const QStringList &layerIds )
{
  if ( layerIds.isEmpty() )
    return;
  mRegistryRemoving = true;
  OrvMapLayerRegistry::instance()->removeMapLayers( layerIds );
  mRegistryRemoving = false;
}
