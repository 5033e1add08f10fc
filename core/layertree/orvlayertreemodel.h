#ifndef ORVLAYERTREEMODEL_H
#define ORVLAYERTREEMODEL_H

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

#include "runtime/orvo_core_export.h"
#include "geometry/orvgeometry.h"

class QMimeData;
class OrvLayerTreeGroup;
class OrvLayerTreeLayer;
class OrvLayerTreeModelLegendNode;
class OrvLayerTreeNode;
class OrvMapHitTest;
class OrvMapSettings;

/**
 * A Qt item model over a layer tree: the groups and layers of a root group
 * and, under each layer, the legend nodes its legend makes (the model owns
 * those). The model follows every change of the tree and of the layers'
 * legends with the item-model notifications. It does not own the tree; when
 * the root group is deleted the model becomes empty.
 *
 * Tree nodes and legend nodes are told apart by the class of the object an
 * index points at.
 */
class ORVO_CORE_EXPORT OrvLayerTreeModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    explicit OrvLayerTreeModel( OrvLayerTreeGroup *rootNode, QObject *parent = nullptr );
    ~OrvLayerTreeModel() override;

    // Item model.
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &child ) const override;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData( const QModelIndexList &indexes ) const override;
    bool dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent ) override;
    bool removeRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;

    enum Flag
    {
      ShowLegend = 0x0001,
      ShowSymbology = ShowLegend,
      ShowRasterPreviewIcon = 0x0002,
      ShowLegendAsTree = 0x0004,
      DeferredLegendInvalidation = 0x0008,
      AllowNodeReorder = 0x1000,
      AllowNodeRename = 0x2000,
      AllowNodeChangeVisibility = 0x4000,
      AllowLegendChangeState = 0x8000,
      AllowSymbologyChangeState = AllowLegendChangeState,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    void setFlags( Flags f );
    void setFlag( Flag f, bool on = true );
    Flags flags() const { return mFlags; }
    bool testFlag( Flag f ) const { return mFlags.testFlag( f ); }

    //! The tree node of \a index, the root for an invalid index, null for a legend node.
    OrvLayerTreeNode *index2node( const QModelIndex &index ) const;
    //! The index of \a node, invalid for the root and for a node outside the model's tree.
    QModelIndex node2index( OrvLayerTreeNode *node ) const;
    //! The tree nodes of \a list, those whose parent is in the list too left out with \a skipInternal.
    QList<OrvLayerTreeNode *> indexes2nodes( const QModelIndexList &list, bool skipInternal = false ) const;

    //! The legend node of \a index, null for anything else.
    static OrvLayerTreeModelLegendNode *index2legendNode( const QModelIndex &index );
    //! The index of \a legendNode (its layer's index when it is shown in the layer's row).
    QModelIndex legendNode2index( OrvLayerTreeModelLegendNode *legendNode );

    //! The legend nodes shown under \a nodeLayer; the one in the layer's row first unless skipped.
    QList<OrvLayerTreeModelLegendNode *> layerLegendNodes( OrvLayerTreeLayer *nodeLayer, bool skipNodeEmbeddedInParent = false );
    //! Every legend node the layer's legend made, filtered out or not.
    QList<OrvLayerTreeModelLegendNode *> layerOriginalLegendNodes( OrvLayerTreeLayer *nodeLayer );
    OrvLayerTreeModelLegendNode *legendNodeEmbeddedInParent( OrvLayerTreeLayer *nodeLayer ) const;
    //! The legend node of the layer \a layerId whose rule key is \a ruleKey, null when none.
    OrvLayerTreeModelLegendNode *findLegendNode( const QString &layerId, const QString &ruleKey ) const;

    OrvLayerTreeGroup *rootGroup() const;
    //! Shows the tree of \a newRootGroup (not taken over) in place of the current one.
    void setRootGroup( OrvLayerTreeGroup *newRootGroup );

    //! Makes the layer's legend nodes anew.
    void refreshLayerLegend( OrvLayerTreeLayer *nodeLayer );

    QModelIndex currentIndex() const;
    void setCurrentIndex( const QModelIndex &currentIndex );

    void setLayerTreeNodeFont( int nodeType, const QFont &font );
    QFont layerTreeNodeFont( int nodeType ) const;

    void setAutoCollapseLegendNodes( int nodeCount ) { mAutoCollapseLegendNodesCount = nodeCount; }
    int autoCollapseLegendNodes() const { return mAutoCollapseLegendNodesCount; }

    //! Shows only the legend nodes that apply at the scale denominator \a scaleDenominator (<= 0: all).
    void setLegendFilterByScale( double scaleDenominator );
    double legendFilterByScale() const { return mLegendFilterByScale; }

    /**
     * Shows only the legend nodes of entries that features inside the map
     * view of \a settings (and \a polygon, when not empty) are drawn with;
     * null shows all again.
     */
    void setLegendFilter( const OrvMapSettings *settings, bool useExtent = true, const OrvGeometry &polygon = OrvGeometry(), bool useExpressions = true );
    void setLegendFilterByMap( const OrvMapSettings *settings );
    const OrvMapSettings *legendFilterMapSettings() const { return mLegendFilterMapSettings.get(); }

    void setLegendMapViewData( double mapUnitsPerPixel, int dpi, double scale );
    void legendMapViewData( double *mapUnitsPerPixel, int *dpi, double *scale ) const;

    QMap<QString, QString> layerStyleOverrides() const { return mLayerStyleOverrides; }
    //! Styles to show in the legends of layers (by layer id): the legends of the layers whose override changed are built again.
    void setLayerStyleOverrides( const QMap<QString, QString> &overrides );

    static QIcon iconGroup();

  protected slots:
    void nodeWillAddChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void nodeAddedChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void nodeWillRemoveChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void nodeRemovedChildren();
    void nodeVisibilityChanged( OrvLayerTreeNode *node );
    void nodeNameChanged( OrvLayerTreeNode *node, const QString &name );
    void nodeCustomPropertyChanged( OrvLayerTreeNode *node, const QString &key );
    void nodeLayerLoaded();
    void nodeLayerWillBeUnloaded();
    void layerLegendChanged();
    void layerNeedsUpdate();
    void legendNodeDataChanged();
    void invalidateLegendMapBasedData();

  protected:
    void removeLegendFromLayer( OrvLayerTreeLayer *nodeLayer );
    void addLegendToLayer( OrvLayerTreeLayer *nodeL );

    void connectToLayer( OrvLayerTreeLayer *nodeLayer );
    void disconnectFromLayer( OrvLayerTreeLayer *nodeLayer );
    void connectToLayers( OrvLayerTreeGroup *parentGroup );
    void disconnectFromLayers( OrvLayerTreeGroup *parentGroup );
    void connectToRootNode();
    void disconnectFromRootNode();

    //! Emits dataChanged() for the subtree below \a index.
    void recursivelyEmitDataChanged( const QModelIndex &index = QModelIndex() );
    //! Emits dataChanged() for the layers below \a index that have a scale range.
    void refreshScaleBasedLayers( const QModelIndex &index = QModelIndex() );

    //! The nodes of \a nodes that the legend filters let through.
    QList<OrvLayerTreeModelLegendNode *> filterLegendNodes( const QList<OrvLayerTreeModelLegendNode *> &nodes );
    void legendCleanup();
    void legendInvalidateMapBasedData();

    QModelIndex indexOfParentLayerTreeNode( OrvLayerTreeNode *parentNode ) const;

    int legendRootRowCount( OrvLayerTreeLayer *nL ) const;
    int legendNodeRowCount( OrvLayerTreeModelLegendNode *node ) const;
    QModelIndex legendRootIndex( int row, int column, OrvLayerTreeLayer *nL ) const;
    QModelIndex legendNodeIndex( int row, int column, OrvLayerTreeModelLegendNode *node ) const;
    QModelIndex legendParent( OrvLayerTreeModelLegendNode *legendNode ) const;
    QVariant legendNodeData( OrvLayerTreeModelLegendNode *node, int role ) const;
    Qt::ItemFlags legendNodeFlags( OrvLayerTreeModelLegendNode *node ) const;
    bool legendEmbeddedInParent( OrvLayerTreeLayer *nodeLayer ) const;
    QIcon legendIconEmbeddedInParent( OrvLayerTreeLayer *nodeLayer ) const;

    //! What the model keeps of one layer's legend.
    struct LayerLegendData
    {
      //! What the legend made (order and labels applied), the model owns them.
      QList<OrvLayerTreeModelLegendNode *> originalNodes;
      //! The nodes shown as rows.
      QList<OrvLayerTreeModelLegendNode *> activeNodes;
      //! The node shown in the layer's own row, if any.
      OrvLayerTreeModelLegendNode *embeddedNodeInParent = nullptr;
      //! With ShowLegendAsTree: each shown node's parent node (null at the top) ...
      QHash<OrvLayerTreeModelLegendNode *, OrvLayerTreeModelLegendNode *> treeParents;
      //! ... and the children of each (those of null are the top rows). Empty for a flat legend.
      QHash<OrvLayerTreeModelLegendNode *, QList<OrvLayerTreeModelLegendNode *>> treeChildren;
    };

    QPointer<OrvLayerTreeGroup> mRootNode;
    Flags mFlags;
    QHash<OrvLayerTreeLayer *, LayerLegendData> mLegend;
    //! The layers whose legend was made while their rows were being inserted.
    QSet<OrvLayerTreeLayer *> mConnectedLayers;
    QPersistentModelIndex mCurrentIndex;
    int mAutoCollapseLegendNodesCount = -1;
    QFont mFontLayer;
    QFont mFontGroup;
    QMap<QString, QString> mLayerStyleOverrides;

    double mLegendFilterByScale = 0;
    std::unique_ptr<OrvMapSettings> mLegendFilterMapSettings;
    //! Per layer id, the rule keys that the map filter lets through.
    QHash<QString, QSet<QString>> mLegendFilterKeys;
    double mLegendMapViewMupp = 0;
    int mLegendMapViewDpi = 0;
    double mLegendMapViewScale = 0;

  private slots:
    /**
     * Forgets \a layer as it goes (a vector layer's layerDeleted(), any
     * layer's destroyed()): the legends of its nodes are removed, their
     * layer is not read again.
     */
    void forgetLayer( QObject *layer = nullptr );
    void vectorLayerDeleted();

  private:
    //! Follows what \a layer says of its legend, its name and its going.
    void connectToMapLayer( OrvMapLayer *layer );

    //! Nests the shown nodes of \a data by their parent rule keys (ShowLegendAsTree).
    void buildLegendTree( LayerLegendData &data ) const;
    //! The rows below \a parent (null: the layer's top rows) of a layer's legend.
    QList<OrvLayerTreeModelLegendNode *> legendRows( const LayerLegendData &data, OrvLayerTreeModelLegendNode *parent ) const;
    //! Makes the legend data of \a nodeL without notifying views.
    void buildLegendData( OrvLayerTreeLayer *nodeL );
    //! Drops the legend data of \a nodeL and deletes its nodes without notifying views.
    void dropLegendData( OrvLayerTreeLayer *nodeL );
    //! Calls \a f for every layer node in the subtree of \a node.
    void forEachLayer( OrvLayerTreeNode *node, const std::function<void( OrvLayerTreeLayer * )> &f ) const;
    //! Makes every layer's legend nodes anew, as one model reset.
    void refreshAllLegends();
    //! The rule keys drawn inside the legend filter's map view, per layer id.
    void computeLegendFilterKeys( const OrvGeometry &polygon, bool useExtent, bool useExpressions );
    void rootNodeDestroyed();
    void knowSubtree( OrvLayerTreeNode *node );
    void forgetSubtree( OrvLayerTreeNode *node );

    //! Whether \a node is the root or a node of the shown tree.
    bool isShownNode( OrvLayerTreeNode *node ) const;

    //! The tree nodes and legend nodes the model shows: an index is only followed to one of these.
    QSet<const QObject *> mKnown;
    //! Row insertions and removals begun and not yet ended.
    int mPendingInserts = 0;
    int mPendingRemoves = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( OrvLayerTreeModel::Flags )

#endif
