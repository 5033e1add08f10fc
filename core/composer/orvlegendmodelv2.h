#ifndef ORVLEGENDMODELV2_H
#define ORVLEGENDMODELV2_H

#include "runtime/orvo_core_export.h"
#include "layertree/orvlayertreemodel.h"

/**
 * The layer tree model a layout legend draws: the groups, layers and
 * legend entries of a tree, without the visibility check boxes of the
 * layer panel. A layer's or group's legend title (the "legend/title-label"
 * custom property) is shown in place of its name when set.
 */
class ORVO_CORE_EXPORT OrvLegendModelV2 : public OrvLayerTreeModel
{
    Q_OBJECT

  public:
    explicit OrvLegendModelV2( OrvLayerTreeGroup *rootNode, QObject *parent = nullptr );

    QVariant data( const QModelIndex &index, int role ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;

    //! The custom property of a node that holds its legend title.
    static QString titleLabelKey();
};

#endif
