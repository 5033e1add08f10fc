/*
 * Adapts the layer tree model for a legend by turning off check boxes and visibility changes and
 * by letting a node's custom title replace its name; everything else comes from the base class.
 */
#include "composer/orvlegendmodelv2.h"

#include "layertree/orvlayertreenode.h"

OrvLegendModelV2::OrvLegendModelV2( OrvLayerTreeGroup *rootNode, QObject *parent )
  : OrvLayerTreeModel( rootNode, parent )
{
  setFlag( OrvLayerTreeModel::AllowLegendChangeState, false );
  setFlag( OrvLayerTreeModel::AllowNodeChangeVisibility, false );
}

QString OrvLegendModelV2::titleLabelKey()
{
  return QStringLiteral( "legend/title-label" );
}

QVariant OrvLegendModelV2::data( const QModelIndex &index, int role ) const
{
  if ( role == Qt::CheckStateRole )
    return QVariant();
  // Edit role included, so an editor opens with the title shown. An empty title falls back to the
  // base class.
  if ( role == Qt::DisplayRole || role == Qt::EditRole )
  {
    if ( OrvLayerTreeNode *node = index.isValid() ? index2node( index ) : nullptr )
    {
      const QString title = node->customProperty( titleLabelKey() ).toString();
      if ( !title.isEmpty() )
        return title;
    }
  }
  return OrvLayerTreeModel::data( index, role );
}

Qt::ItemFlags OrvLegendModelV2::flags( const QModelIndex &index ) const
{
  return OrvLayerTreeModel::flags( index ) & ~Qt::ItemIsUserCheckable;
}
