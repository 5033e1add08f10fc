#ifndef ORVLAYERTREELAYER_H
#define ORVLAYERTREELAYER_H

#include <QPointer>

#include "layertree/orvlayertreenode.h"
#include "layers/orvmaplayer.h"

/**
 * A layer tree leaf standing for one map layer, known by its layer id. The
 * node follows the layer registry: it attaches to its layer when a layer
 * with its id is registered, and lets go of it when the layer is removed
 * or deleted (layer() is then null).
 */
class ORVO_CORE_EXPORT OrvLayerTreeLayer : public OrvLayerTreeNode
{
    Q_OBJECT

  public:
    //! What identifies a layer when its id is not known: its source, name and provider.
    struct LayerMatchParams
    {
      QString source;
      QString name;
      QString providerKey;
    };

    explicit OrvLayerTreeLayer( OrvMapLayer *layer );
    explicit OrvLayerTreeLayer( const QString &layerId, const QString &name = QString() );
    OrvLayerTreeLayer( const OrvLayerTreeLayer &other );

    QString layerId() const { return mLayerId; }
    OrvMapLayer *layer() const { return mLayer; }

    //! The layer's name while it is attached, the stored name otherwise.
    QString name() const override;
    void setName( const QString &n ) override;
    QString layerName() const;
    void setLayerName( const QString &n );

    Qt::CheckState isVisible() const { return mVisible; }
    void setVisible( Qt::CheckState visible );

    //! Attaches to the first registered layer matching \a params, if there is one.
    void attachToSource( const LayerMatchParams &params );
    //! A new node attached to the registered layer matching \a params; null when none matches.
    static OrvLayerTreeLayer *createLayerFromParams( const LayerMatchParams &params );

    static OrvLayerTreeLayer *readXML( QDomElement &element, bool looseMatch = false );
    void writeXML( QDomElement &parentElement ) override;
    QString dump() const override;
    OrvLayerTreeLayer *clone() const override;

  signals:
    void layerLoaded();
    void layerWillBeUnloaded();

  protected slots:
    void registryLayersAdded( const QList<OrvMapLayer *> &layers );
    void registryLayersWillBeRemoved( const QStringList &layerIds );
    void layerNameChanged();

  protected:
    //! Attaches to the registered layer with the node's id, or waits for it.
    void attachToLayer();

    QString mLayerId;
    QString mLayerName;
    LayerMatchParams mParams;
    QPointer<OrvMapLayer> mLayer;
    Qt::CheckState mVisible = Qt::Checked;

  private:
    void setLayer( OrvMapLayer *layer );
    void listenToRegistry();
};

#endif
