#ifndef ORVSIMPLELEGENDNODE_H
#define ORVSIMPLELEGENDNODE_H

#include <QColor>
#include <QImage>
#include <QPointer>

#include "layertree/orvlayertreemodellegendnode.h"

class QNetworkReply;

//! A legend entry of a label, an optional icon and an optional rule key.
class ORVO_CORE_EXPORT OrvSimpleLegendNode : public OrvLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    OrvSimpleLegendNode( OrvLayerTreeLayer *nodeLayer, const QString &label, const QIcon &icon = QIcon(),
                         QObject *parent = nullptr, const QString &key = QString() );

    QVariant data( int role ) const override;

  private:
    QString mLabel;
    QString mId;
    QIcon mIcon;
    QString mKey;
};

//! A legend entry showing an image, drawn at the settings' WMS legend size.
class ORVO_CORE_EXPORT OrvImageLegendNode : public OrvLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    OrvImageLegendNode( OrvLayerTreeLayer *nodeLayer, const QImage &img, QObject *parent = nullptr );

    QVariant data( int role ) const override;
    QSizeF drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;

  private:
    QImage mImage;
};

//! A legend entry of a raster layer: a colour box and a label.
class ORVO_CORE_EXPORT OrvRasterSymbolLegendNode : public OrvLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    OrvRasterSymbolLegendNode( OrvLayerTreeLayer *nodeLayer, const QColor &color, const QString &label, QObject *parent = nullptr );

    QVariant data( int role ) const override;
    QSizeF drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;

  private:
    QColor mColor;
    QString mLabel;
};

/**
 * A legend entry showing the legend graphic of a layer: the image at the
 * layer's legend URL (a file, or fetched over HTTP and shown when it
 * arrives).
 */
class ORVO_CORE_EXPORT OrvWMSLegendNode : public OrvLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    OrvWMSLegendNode( OrvLayerTreeLayer *nodeLayer, QObject *parent = nullptr );
    ~OrvWMSLegendNode() override;

    QVariant data( int role ) const override;
    QSizeF drawSymbol( const OrvLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;
    void invalidateMapBasedData() override;

  private slots:
    void replyFinished();

  private:
    //! The legend graphic, read or requested on first use.
    const QImage &getLegendGraphic() const;

    mutable QImage mImage;
    mutable bool mValid = false;
    mutable QPointer<QNetworkReply> mReply;
};

#endif
