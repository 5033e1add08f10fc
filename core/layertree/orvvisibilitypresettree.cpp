// Visibility presets taken from a layer tree, and checked legend nodes put
// back through the layers' legends.
#include "layers/orvvisibilitypresetcollection.h"

#include <memory>

#include "layertree/orvlayertreegroup.h"
#include "layertree/orvlayertreelayer.h"
#include "layertree/orvlayertreemodellegendnode.h"
#include "layers/orvmaplayer.h"
#include "layertree/orvmaplayerlegend.h"
#include "layers/orvmaplayerregistry.h"
#include "layers/orvmaplayerstylemanager.h"

namespace
{
  //! The legend nodes a layer's legend makes for \a nodeLayer, deleted with the list.
  class LegendNodes
  {
    public:
      explicit LegendNodes( OrvLayerTreeLayer *nodeLayer )
      {
        OrvMapLayer *layer = nodeLayer ? nodeLayer->layer() : nullptr;
        if ( OrvMapLayerLegend *legend = layer ? layer->legend() : nullptr )
          mNodes = legend->createLayerTreeModelLegendNodes( nodeLayer );
        mNodes.removeAll( nullptr );
      }
      ~LegendNodes() { qDeleteAll( mNodes ); }
      LegendNodes( const LegendNodes & ) = delete;
      LegendNodes &operator=( const LegendNodes & ) = delete;

      //! Only the nodes a user can check or uncheck.
      QList<OrvLayerTreeModelLegendNode *> checkable() const
      {
        QList<OrvLayerTreeModelLegendNode *> out;
        for ( OrvLayerTreeModelLegendNode *node : mNodes )
        {
          if ( node->flags() & Qt::ItemIsUserCheckable )
            out << node;
        }
        return out;
      }

    private:
      QList<OrvLayerTreeModelLegendNode *> mNodes;
  };

  QString keyOf( const OrvLayerTreeModelLegendNode *node )
  {
    return node->data( OrvLayerTreeModelLegendNode::RuleKeyRole ).toString();
  }

  //! Records the checked legend nodes of \a nodeLayer's layer when some of its checkable nodes are unchecked.
  void addCheckedLegendNodes( OrvLayerTreeLayer *nodeLayer, const QString &layerID, OrvVisibilityPresetCollection::PresetRecord &rec )
  {
    const LegendNodes nodes( nodeLayer );
    QSet<QString> checked;
    bool someUnchecked = false;
    for ( const OrvLayerTreeModelLegendNode *node : nodes.checkable() )
    {
      if ( node->data( Qt::CheckStateRole ).toInt() == Qt::Checked )
        checked << keyOf( node );
      else
        someUnchecked = true;
    }
    // A layer with every node checked is left out: a preset without an entry
    // for a layer shows all of its nodes.
    if ( someUnchecked )
      rec.mPerLayerCheckedLegendSymbols.insert( layerID, checked );
  }
}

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
      addCheckedLegendNodes( layerNode, layer->id(), rec );
    }
  }
}

void OrvVisibilityPresetCollection::applyPresetCheckedLegendNodesToLayer( const QString &name, const QString &layerID )
{
  const auto it = mPresets.constFind( name );
  if ( it == mPresets.constEnd() )
    return;
  OrvMapLayer *layer = OrvMapLayerRegistry::instance()->mapLayer( layerID );
  if ( !layer )
    return;

  // The style first: the legend nodes to check are those of the preset's style.
  const auto style = it->mPerLayerCurrentStyle.constFind( layerID );
  if ( style != it->mPerLayerCurrentStyle.constEnd() && layer->styleManager()->styles().contains( *style ) )
    layer->styleManager()->setCurrentStyle( *style );

  const auto checkedIt = it->mPerLayerCheckedLegendSymbols.constFind( layerID );
  const bool all = checkedIt == it->mPerLayerCheckedLegendSymbols.constEnd();
  OrvLayerTreeLayer nodeLayer( layer );
  const LegendNodes nodes( &nodeLayer );
  for ( OrvLayerTreeModelLegendNode *node : nodes.checkable() )
  {
    const Qt::CheckState wanted = all || checkedIt->contains( keyOf( node ) ) ? Qt::Checked : Qt::Unchecked;
    if ( node->data( Qt::CheckStateRole ).toInt() != wanted )
      node->setData( wanted, Qt::CheckStateRole );
  }
}
