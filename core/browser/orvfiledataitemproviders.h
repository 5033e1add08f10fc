#ifndef ORVFILEDATAITEMPROVIDERS_H
#define ORVFILEDATAITEMPROVIDERS_H

#include "runtime/orvo_core_export.h"
#include "browser/orvdatacollectionitem.h"
#include "browser/orvdataitemprovider.h"
#include "browser/orvlayeritem.h"

/**
 * Items of vector files through OGR: a layer item for a file of one layer,
 * a collection of layer items for a file of several (a GeoPackage), and a
 * layer item of a table for a file without geometries. With the basic scan
 * the file is judged by its extension and opened only when a collection
 * is expanded; with the full scan it is opened at once.
 */
class ORVO_CORE_EXPORT OrvOgrDataItemProvider : public OrvDataItemProvider
{
  public:
    QString name() override { return QStringLiteral( "OGR" ); }
    int capabilities() override;
    OrvDataItem *createDataItem( const QString &path, OrvDataItem *parentItem ) override;
    bool worksOnAnyThread() const override { return true; }
};

/**
 * Items of raster files through GDAL: a layer item per file, or a collection
 * of its sub-datasets.
 */
class ORVO_CORE_EXPORT OrvGdalDataItemProvider : public OrvDataItemProvider
{
  public:
    QString name() override { return QStringLiteral( "GDAL" ); }
    int capabilities() override;
    OrvDataItem *createDataItem( const QString &path, OrvDataItem *parentItem ) override;
    bool worksOnAnyThread() const override { return true; }
};

/**
 * A layer of a file that GDAL opened: it knows the layer's reference system
 * (its authority id, when it has one), the driver's format name, and gives
 * the driver's description as its comments.
 */
class ORVO_CORE_EXPORT OrvFileLayerItem : public OrvLayerItem
{
  public:
    OrvFileLayerItem( OrvDataItem *parent, const QString &name, const QString &path, const QString &uri,
                      LayerType layerType, const QString &providerKey,
                      const QStringList &crs, const QString &format, const QString &description );
    //! A copy of \a other under another name, path and URI.
    OrvFileLayerItem( OrvDataItem *parent, const QString &name, const QString &path, const QString &uri,
                      const OrvFileLayerItem &other );

    QString comments() const override { return mDescription; }

  private:
    QString mDescription;
};

/**
 * The layers of one file (vector layers, or raster sub-datasets), read when
 * the item is populated (on a worker).
 */
class ORVO_CORE_EXPORT OrvLayerCollectionItem : public OrvDataCollectionItem
{
    Q_OBJECT

  public:
    OrvLayerCollectionItem( OrvDataItem *parent, const QString &name, const QString &path, bool raster );

    QVector<OrvDataItem *> createChildren() override;
    //! Makes \a layers the children (a file read already); the item is then populated.
    void takeLayers( const QVector<OrvDataItem *> &layers );

    //! The layer items of the file at \a path (new items without a parent); an error item when it cannot be read.
    static QVector<OrvDataItem *> readLayers( const QString &path, bool raster );

  protected:
    ChildrenWork childrenWork() override;

  private:
    bool mRaster;
};

#endif // ORVFILEDATAITEMPROVIDERS_H
