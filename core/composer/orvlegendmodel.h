#ifndef ORVLEGENDMODEL_H
#define ORVLEGENDMODEL_H

#include <QDomDocument>
#include <QDomElement>
#include <QPair>
#include <QStandardItemModel>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvLayerTreeGroup;
class OrvMapLayer;
class OrvVectorLayer;

/**
 * The item-based legend model: groups, layers and their classification
 * entries as rows of legend items (OrvComposerLegendItem), filled from a
 * layer tree, from layer ids or item by item. Rows move by drag and drop
 * within the model as XML. With automatic update it follows the layers
 * added to and removed from the layer registry.
 */
class ORVO_CORE_EXPORT OrvLegendModel : public QStandardItemModel
{
    Q_OBJECT

  public:
    enum ItemType
    {
      GroupItem = 0,
      LayerItem,
      ClassificationItem,
    };

    OrvLegendModel();
    ~OrvLegendModel() override;

    //! Fills the model with the groups and layers of \a rootGroup (null: empty).
    void setLayerSetAndGroups( OrvLayerTreeGroup *rootGroup );
    //! Fills the model with the layers \a layerIds, then the groups of \a groupInfo (a name and the ids of its layers each).
    void setLayerSetAndGroups( const QStringList &layerIds, const QList<QPair<QString, QList<QString>>> &groupInfo );
    //! Fills the model with the layers \a layerIds.
    void setLayerSet( const QStringList &layerIds, double scaleDenominator = -1, const QString &rule = QString() );
    //! A new group row at \a position (the end for -1) under \a parentItem (the top for none); owned by the model.
    QStandardItem *addGroup( QString text = QString(), int position = -1, QStandardItem *parentItem = nullptr );

    void updateItem( QStandardItem *item );
    //! Rebuilds the entries of a layer row.
    void updateLayer( QStandardItem *layerItem );
    //! Sets the text of a row from its user text or its layer.
    void updateItemText( QStandardItem *item );

    bool writeXML( QDomElement &composerLegendElem, QDomDocument &doc ) const;
    bool readXML( const QDomElement &legendModelElem, const QDomDocument &doc );

    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool removeRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;
    QMimeData *mimeData( const QModelIndexList &indexes ) const override;
    QStringList mimeTypes() const override;
    bool dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent ) override;

    void setAutoUpdate( bool autoUpdate );
    bool autoUpdate() const { return mAutoUpdate; }

  public slots:
    void removeLayer( const QString &layerId );
    void addLayer( OrvMapLayer *theMapLayer, double scaleDenominator = -1, const QString &rule = QString(), QStandardItem *parentItem = nullptr );

  signals:
    void layersChanged();

  private:
    void addTreeGroup( OrvLayerTreeGroup *group, QStandardItem *parentItem );
    void addLayerEntries( QStandardItem *layerItem, OrvMapLayer *layer, double scaleDenominator );
    //! The legend items of the model below \a parent, depth first.
    void layerItems( QStandardItem *parent, QList<QStandardItem *> &out ) const;

    bool mAutoUpdate = false;
    //! The links to the layer registry while the model follows it.
    QList<QMetaObject::Connection> mRegistryLinks;
};

#endif
