#ifndef ORVRASTERLAYER_H
#define ORVRASTERLAYER_H

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include "orvmaplayer.h"
#include "orvo_core_export.h"
#include "orvraster.h"
#include "orvrasterdataprovider.h"

/**
 * A map layer of raster data, read through a raster data provider ("gdal"
 * by default). The layer owns its provider.
 */
class ORVO_CORE_EXPORT OrvRasterLayer : public OrvMapLayer
{
    Q_OBJECT

  public:
    //! The share of cells cut at the low end by a cumulative cut stretch.
    static const double CUMULATIVE_CUT_LOWER;
    //! The share of cells below the high end of a cumulative cut stretch.
    static const double CUMULATIVE_CUT_UPPER;
    //! The number of cells read for statistics by default.
    static const double SAMPLE_SIZE;

    enum LayerType
    {
      GrayOrUndefined,
      Palette,
      Multiband,
      ColorLayer
    };

    enum ColorShadingAlgorithm
    {
      UndefinedShader,
      PseudoColorShader,
      FreakOutShader,
      ColorRampShader,
      UserDefinedShader
    };

    OrvRasterLayer();
    explicit OrvRasterLayer( const QString &path, const QString &baseName = QString(), bool loadDefaultStyleFlag = true );
    OrvRasterLayer( const QString &uri, const QString &baseName, const QString &providerKey, bool loadDefaultStyleFlag = true );
    ~OrvRasterLayer() override;

    //! Whether GDAL can open \a fileNameQString as a raster; the reason in \a retError when not.
    static bool isValidRasterFileName( const QString &fileNameQString, QString &retError );
    static bool isValidRasterFileName( const QString &fileNameQString );
    //! The last modification time of a raster file (the newest of its companion files).
    static QDateTime lastModified( const QString &name );

    //! Replaces the provider by a new one of \a provider for the layer's source.
    void setDataProvider( const QString &provider );

    LayerType rasterType() const { return mRasterType; }
    OrvRasterDataProvider *dataProvider() { return mDataProvider; }
    const OrvRasterDataProvider *constDataProvider() const { return mDataProvider; }

    void reload() override;
    bool isSpatial() const override { return true; }

    int bandCount() const;
    QString bandName( int bandNoInt ) const;
    int width() const;
    int height() const;
    double rasterUnitsPerPixelX() const;
    double rasterUnitsPerPixelY() const;
    QString providerType() const;

    QString metadata() override;
    //! The provider's timestamp; a null date-time for a layer without provider.
    QDateTime timestamp() const override;
    QStringList subLayers() const override;
    void setLayerOrder( const QStringList &layers ) override;
    void setSubLayerVisibility( const QString &name, bool vis ) override;

    //! The colour table of a band as a strip of colour swatches.
    QPixmap paletteAsPixmap( int bandNumber = 1 );

    bool readSymbology( const QDomNode &node, QString &errorMessage ) override;
    bool readStyle( const QDomNode &node, QString &errorMessage ) override;
    bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const override;
    bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage ) const override;

    void showProgress( int value );
    void showStatusMessage( const QString &message );
    void onProgress( int type, double progress, const QString &message );
    //! Deprecated: progress as a share of \a total.
    void updateProgress( int progress, int total );

    // Protected in use; public so that every layer reaches them from Python.
    bool readXml( const QDomNode &layer_node ) override;
    bool writeXml( QDomNode &layer_node, QDomDocument &document ) override;

  signals:
    void progressUpdate( int value );

  private:
    void init();
    void closeDataProvider();

    QString mProviderKey;
    OrvRasterDataProvider *mDataProvider = nullptr;
    LayerType mRasterType = GrayOrUndefined;
    QDateTime mLastModified;
};

#endif
