#ifndef ORVMAPLAYERLEGEND_H
#define ORVMAPLAYERLEGEND_H

#include <QObject>
#include <QPointer>

#include "runtime/orvo_core_export.h"

class OrvLayerTreeLayer;
class OrvLayerTreeModelLegendNode;
class OrvPluginLayer;
class OrvRasterLayer;
class OrvVectorLayer;

/**
 * Decides which legend entries a layer shows: makes, for the layer's node
 * of a layer tree, new legend nodes that the caller (the layer tree model)
 * takes over. Every map layer holds one legend (OrvMapLayer::legend()).
 */
class ORVO_CORE_EXPORT OrvMapLayerLegend : public QObject
{
    Q_OBJECT

  public:
    explicit OrvMapLayerLegend( QObject *parent = nullptr );

    //! New legend nodes for \a nodeLayer; the caller owns them.
    virtual QList<OrvLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( OrvLayerTreeLayer *nodeLayer ) = 0;

    //! The default legend of a vector layer: an entry per renderer legend item.
    static OrvMapLayerLegend *defaultVectorLegend( OrvVectorLayer *vl );
    //! The default legend of a raster layer: an entry per colour of its renderer.
    static OrvMapLayerLegend *defaultRasterLegend( OrvRasterLayer *rl );
    static OrvMapLayerLegend *defaultPluginLegend( OrvPluginLayer *pl );

  signals:
    //! The entries changed: nodes made before are out of date.
    void itemsChanged();
};

/**
 * Stores on a layer node the order in which its legend nodes show and user
 * labels of single nodes, by the index of a node in the list the layer's
 * legend makes, and applies both to such a list.
 */
class ORVO_CORE_EXPORT OrvMapLayerLegendUtils
{
  public:
    static void setLegendNodeOrder( OrvLayerTreeLayer *nodeLayer, const QList<int> &order );
    static QList<int> legendNodeOrder( OrvLayerTreeLayer *nodeLayer );
    static bool hasLegendNodeOrder( OrvLayerTreeLayer *nodeLayer );

    static void setLegendNodeUserLabel( OrvLayerTreeLayer *nodeLayer, int originalIndex, const QString &newLabel );
    static QString legendNodeUserLabel( OrvLayerTreeLayer *nodeLayer, int originalIndex );
    static bool hasLegendNodeUserLabel( OrvLayerTreeLayer *nodeLayer, int originalIndex );

    //! Gives the nodes their stored labels and puts them in the stored order (leaving out nodes the order lacks).
    static void applyLayerNodeProperties( OrvLayerTreeLayer *nodeLayer, QList<OrvLayerTreeModelLegendNode *> &nodes );
};

//! The default legend of a vector layer: an entry per legend item of its renderer.
class ORVO_CORE_EXPORT OrvDefaultVectorLayerLegend : public OrvMapLayerLegend
{
    Q_OBJECT

  public:
    explicit OrvDefaultVectorLayerLegend( OrvVectorLayer *vl );
    QList<OrvLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( OrvLayerTreeLayer *nodeLayer ) override;

  private:
    QPointer<OrvVectorLayer> mLayer;
};

//! The default legend of a raster layer: its legend graphic, or an entry per colour of its renderer.
class ORVO_CORE_EXPORT OrvDefaultRasterLayerLegend : public OrvMapLayerLegend
{
    Q_OBJECT

  public:
    explicit OrvDefaultRasterLayerLegend( OrvRasterLayer *rl );
    QList<OrvLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( OrvLayerTreeLayer *nodeLayer ) override;

  private:
    QPointer<OrvRasterLayer> mLayer;
};

//! The default legend of a plug-in layer: one entry with the layer's name.
class ORVO_CORE_EXPORT OrvDefaultPluginLayerLegend : public OrvMapLayerLegend
{
    Q_OBJECT

  public:
    explicit OrvDefaultPluginLayerLegend( OrvPluginLayer *pl );
    QList<OrvLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( OrvLayerTreeLayer *nodeLayer ) override;

  private:
    QPointer<OrvPluginLayer> mLayer;
};

#endif
