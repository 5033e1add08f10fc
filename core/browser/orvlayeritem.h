#ifndef ORVLAYERITEM_H
#define ORVLAYERITEM_H

#include <QStringList>

#include "runtime/orvo_core_export.h"
#include "layers/orvmaplayer.h"
#include "browser/orvdataitem.h"

/**
 * A layer that can be loaded: the key of the data provider and the data
 * source URI that open it, the kind of layer and what the source offers.
 */
class ORVO_CORE_EXPORT OrvLayerItem : public OrvDataItem
{
    Q_OBJECT

  public:
    enum LayerType
    {
      NoType,
      Vector,
      Raster,
      Point,
      Line,
      Polygon,
      TableLayer,
      Database,
      Table,
      Plugin
    };

    OrvLayerItem( OrvDataItem *parent, const QString &name, const QString &path, const QString &uri,
                  LayerType layerType, const QString &providerKey );
    ~OrvLayerItem() override;

    bool equal( const OrvDataItem *other ) override;

    QString uri() const { return mUri; }
    QString providerKey() const { return mProviderKey; }
    LayerType layerType() const { return mLayerType; }
    OrvMapLayer::LayerType mapLayerType();
    QStringList supportedCRS() const { return mSupportedCRS; }
    QStringList supportedFormats() const { return mSupportedFormats; }

    //! The name a layer opened from the item gets.
    virtual QString layerName() const { return mName; }
    virtual QString comments() const { return QString(); }

    static const QIcon &iconDefault();
    static const QIcon &iconPoint();
    static const QIcon &iconLine();
    static const QIcon &iconPolygon();
    static const QIcon &iconTable();
    static const QIcon &iconRaster();

  protected:
    QString mProviderKey;
    QString mUri;
    LayerType mLayerType;
    QStringList mSupportedCRS;
    QStringList mSupportedFormats;
};

#endif // ORVLAYERITEM_H
