#ifndef ORVMAPLAYERREGISTRY_H
#define ORVMAPLAYERREGISTRY_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "runtime/orvo_core_export.h"

class OrvMapLayer;

/**
 * The layers loaded in the process, by id. The registry deletes the layers
 * it owns when they are removed; a layer it does not own that is deleted
 * elsewhere leaves the registry on its own.
 */
class ORVO_CORE_EXPORT OrvMapLayerRegistry : public QObject
{
    Q_OBJECT

  public:
    static OrvMapLayerRegistry *instance();

    int count() const { return mMapLayers.size(); }
    OrvMapLayer *mapLayer( const QString &theLayerId ) const;
    QList<OrvMapLayer *> mapLayersByName( const QString &layerName ) const;
    QMap<QString, OrvMapLayer *> mapLayers() const { return mMapLayers; }

    /**
     * Adds the valid layers whose ids are not registered yet (null, invalid
     * and duplicate layers are left alone) and returns those added. With
     * \a takeOwnership the registry deletes them when they are removed.
     */
    QList<OrvMapLayer *> addMapLayers( const QList<OrvMapLayer *> &theMapLayers, bool addToLegend = true, bool takeOwnership = true );
    OrvMapLayer *addMapLayer( OrvMapLayer *theMapLayer, bool addToLegend = true, bool takeOwnership = true );

    void removeMapLayers( const QStringList &theLayerIds );
    void removeMapLayers( const QList<OrvMapLayer *> &layers );
    void removeMapLayer( const QString &theLayerId );
    void removeMapLayer( OrvMapLayer *layer );
    void removeAllMapLayers();

    //! Kept for old scripts: layers keep no cache images any more.
    void clearAllLayerCaches() {}
    void reloadAllLayers();

    /**
     * Emits legendLayersAdded() for the layers added to the legend while
     * nothing listened (before the project, and its layer tree, existed),
     * those still registered, in the order they came: the project's layer
     * tree gets them as it gets the later ones.
     */
    void announceUnheardLegendLayers();

  signals:
    void layersWillBeRemoved( const QStringList &theLayerIds );
    void layersWillBeRemoved( const QList<OrvMapLayer *> &layers );
    void layerWillBeRemoved( const QString &theLayerId );
    void layerWillBeRemoved( OrvMapLayer *layer );
    void layersRemoved( const QStringList &theLayerIds );
    void layerRemoved( const QString &theLayerId );
    void removeAll();
    void layersAdded( const QList<OrvMapLayer *> &theMapLayers );
    void layerWasAdded( OrvMapLayer *theMapLayer );
    void legendLayersAdded( const QList<OrvMapLayer *> &theMapLayers );

  protected:
    void connectNotify( const QMetaMethod &signal ) override;

  private:
    explicit OrvMapLayerRegistry( QObject *parent = nullptr );
    ~OrvMapLayerRegistry() override;

    //! A registered layer was deleted by someone else.
    void layerDestroyed( QObject *layer );

    QMap<QString, OrvMapLayer *> mMapLayers;
    QSet<OrvMapLayer *> mOwnedLayers;
    //! See announceUnheardLegendLayers().
    QList<QPointer<OrvMapLayer>> mUnheardLegendLayers;
};

#endif
