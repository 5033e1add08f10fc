// Visibility presets taken from a layer tree.
#include "orvvisibilitypresetcollection.h"

#include "orvlayertreegroup.h"
#include "orvlayertreelayer.h"
#include "orvmaplayer.h"
#include "orvmaplayerstylemanager.h"

void OrvVisibilityPresetCollection::addVisibleLayersToPreset( OrvLayerTreeGroup *parent, PresetRecord &rec )
{
  if ( !parent )
    return;
  // A checked layer under an unchecked group is not shown: the walk stops
  // at unchecked groups.
  const QList<OrvLayerTreeNode *> children = parent->children();
  for ( OrvLayerTreeNode *node : children )
  {
    if ( OrvLayerTreeGroup *group = qobject_cast<OrvLayerTreeGroup *>( node ) )
    {
      if ( group->isVisible() != Qt::Unchecked )
        addVisibleLayersToPreset( group, rec );
    }
    else if ( OrvLayerTreeLayer *layerNode = qobject_cast<OrvLayerTreeLayer *>( node ) )
    {
      OrvMapLayer *layer = layerNode->layer();
      if ( !layer || layerNode->isVisible() == Qt::Unchecked )
        continue;
      if ( !rec.mVisibleLayerIDs.contains( layer->id() ) )
        rec.mVisibleLayerIDs << layer->id();
      const QString style = layer->styleManager()->currentStyle();
      if ( !style.isEmpty() )
        rec.mPerLayerCurrentStyle.insert( layer->id(), style );
    }
  }
}
