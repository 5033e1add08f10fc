#ifndef ORVPLUGINLAYER_H
#define ORVPLUGINLAYER_H

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QSize>

#include "layers/orvmaplayer.h"

typedef QList<QPair<QString, QPixmap>> OrvLegendSymbologyList;

/**
 * A map layer whose data and drawing come from a plug-in (a Python class).
 * Its kind is the name of the plug-in layer type that makes layers of it
 * (OrvPluginLayerRegistry); the kind is written with the layer's XML, so a
 * project recreates the layer through the registered type.
 */
class ORVO_CORE_EXPORT OrvPluginLayer : public OrvMapLayer
{
    Q_OBJECT

  public:
    explicit OrvPluginLayer( const QString &layerType, const QString &layerName = QString() );

    //! The name of the plug-in layer type of this layer.
    QString pluginLayerType() const { return mPluginLayerType; }

    void setExtent( const OrvRectangle &extent ) override;

    //! A renderer that draws the layer through draw(), which the plug-in's class gives.
    OrvMapLayerRenderer *createMapRenderer( OrvRenderContext &rendererContext ) override;

    /**
     * Draws the layer into \a rendererContext (its painter, map-to-pixel
     * transform and extent); false when nothing could be drawn. A plug-in's
     * class gives it; the base draws nothing.
     */
    virtual bool draw( OrvRenderContext &rendererContext );
    //! Draws the layer's labels into \a rendererContext; nothing by default.
    virtual void drawLabels( OrvRenderContext &rendererContext );
    void setSource( const QString &source ) { mDataSource = source; }

    //! The legend of the layer: a label and an icon per entry; none by default.
    virtual OrvLegendSymbologyList legendSymbologyItems( const QSize &iconSize );

  private:
    QString mPluginLayerType;
};

#endif
