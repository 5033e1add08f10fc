#ifndef ORVLAYERTREEREGISTRYBRIDGE_H
#define ORVLAYERTREEREGISTRYBRIDGE_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvLayerTreeGroup;
class OrvLayerTreeLayer;
class OrvLayerTreeNode;
class OrvMapLayer;

/**
 * Keeps a layer tree in step with the layer registry: layers added to the
 * registry for the legend get a node at the insertion point, layers removed
 * from the registry lose their nodes, and layers whose last node is removed
 * from the tree are removed from the registry.
 *
 * The bridge does not own the root group or the insertion point group; it
 * does nothing while they are gone.
 */
class ORVO_CORE_EXPORT OrvLayerTreeRegistryBridge : public QObject
{
    Q_OBJECT

  public:
    explicit OrvLayerTreeRegistryBridge( OrvLayerTreeGroup *root, QObject *parent = nullptr );
    ~OrvLayerTreeRegistryBridge() override;

    void setEnabled( bool enabled ) { mEnabled = enabled; }
    bool isEnabled() const { return mEnabled; }

    void setNewLayersVisible( bool enabled ) { mNewLayersVisible = enabled; }
    bool newLayersVisible() const { return mNewLayersVisible; }

    //! Where new layers go: \a parentGroup (the root when null) at \a index (the end when out of range).
    void setLayerInsertionPoint( OrvLayerTreeGroup *parentGroup, int index );

  signals:
    void addedLayersToLayerTree( const QList<OrvMapLayer *> &layers );

  protected slots:
    void layersAdded( const QList<OrvMapLayer *> &layers );
    void layersWillBeRemoved( const QStringList &layerIds );
    void groupWillRemoveChildren( OrvLayerTreeNode *node, int indexFrom, int indexTo );
    void groupRemovedChildren();
    void removeLayersFromRegistry( const QStringList &layerIds );

  private:
    QPointer<OrvLayerTreeGroup> mRoot;
    //! Layer nodes on their way out; those destroyed (not just taken) free their layers.
    QList<QPointer<OrvLayerTreeLayer>> mNodesForRemoval;
    QStringList mLayerIdsForRemoval;
    bool mEnabled = true;
    bool mNewLayersVisible = true;
    bool mRegistryRemoving = false;
    QPointer<OrvLayerTreeGroup> mInsertionPointGroup;
    int mInsertionPointIndex = -1;
};

#endif
