#ifndef ORVLAYERTREE_H
#define ORVLAYERTREE_H

#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"

//! Type tests of layer tree nodes, by the node's class (not its declared type).
namespace OrvLayerTree
{
  inline bool isGroup( OrvLayerTreeNode *node ) { return qobject_cast<OrvLayerTreeGroup *>( node ) != nullptr; }
  inline bool isLayer( OrvLayerTreeNode *node ) { return qobject_cast<OrvLayerTreeLayer *>( node ) != nullptr; }
}

#endif
