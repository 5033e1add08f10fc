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

#include "layers/orvmaplayer.h"
#include "runtime/orvo_core_export.h"
#include "raster/orvcontrastenhancement.h"
#include "raster/orvraster.h"
#include "raster/orvrasterdataprovider.h"
#include "raster/orvrasterpipe.h"
#include "raster/orvrastershaderfunction.h"

class OrvBrightnessContrastFilter;
class OrvHueSaturationFilter;
class OrvMapToPixel;
class OrvRasterRenderer;
class OrvRasterResampleFilter;
class OrvRenderContext;
struct OrvRasterViewPort;

/**
 * A map layer of raster data, read through a raster data provider ("gdal"
 * by default). The layer owns a raster pipe: the provider first, then the
 * renderer, brightness/contrast, hue/saturation, resampler and projector.
 * A new provider gets a renderer chosen from its data: paletted for a band
 * with a colour table, multiband colour for red, green and blue bands,
 * single band colour data for ARGB data and single band gray otherwise.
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

    //! The layer's pipe; it lives as long as the layer.
    OrvRasterPipe *pipe() { return &mPipe; }
    OrvRasterRenderer *renderer() const;
    OrvBrightnessContrastFilter *brightnessFilter() const;
    OrvHueSaturationFilter *hueSaturationFilter() const;
    OrvRasterResampleFilter *resampleFilter() const;

    /**
     * Takes the renderer into the pipe in place of the one held (deleted);
     * null changes nothing (a layer keeps a renderer). False, with the
     * renderer deleted, when it does not accept the layer's data.
     */
    bool setRenderer( OrvRasterRenderer *renderer );

    /**
     * Gives the bands that the renderer (single band gray or multiband
     * colour) draws a new contrast enhancement of the algorithm, limits
     * from the band statistics over the extent (the whole raster when
     * empty) from a sample of about sampleSize cells: minimum and maximum,
     * mean plus or minus two standard deviations, or a cumulative cut from
     * CUMULATIVE_CUT_LOWER to CUMULATIVE_CUT_UPPER (ContrastEnhancementNone
     * keeps the limits of the band's data type). Other renderers are left
     * alone.
     */
    void setContrastEnhancement( OrvContrastEnhancement::ContrastEnhancementAlgorithm algorithm,
                                 OrvRaster::ContrastEnhancementLimits limits = OrvRaster::ContrastEnhancementMinMax,
                                 const OrvRectangle &extent = OrvRectangle(),
                                 int sampleSize = static_cast<int>( SAMPLE_SIZE ),
                                 bool generateLookupTableFlag = true );
    /**
     * The contrast enhancement a new layer gets: a stretch between the
     * limits of a cumulative cut for one band of any type and for colour
     * bands of more than eight bits, none for byte colour bands.
     */
    void setDefaultContrastEnhancement();
    //! Deprecated: sets the renderer that the named drawing style stands for.
    void setDrawingStyle( const QString &drawingStyle );

    //! The legend entries (label and colour) of the renderer.
    OrvRasterLegendItemList legendSymbologyItems() const;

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

    //! The colour table of a band as a square of colour swatches (null without a colour table).
    QPixmap paletteAsPixmap( int bandNumber = 1 );

    OrvMapLayerRenderer *createMapRenderer( OrvRenderContext &rendererContext ) override;
    //! Draws the layer with the context once; false when it cannot be drawn.
    virtual bool draw( OrvRenderContext &rendererContext );
    //! Draws the pipe's output into the view port with the painter.
    void draw( QPainter *theQPainter, OrvRasterViewPort *myRasterViewPort, const OrvMapToPixel *theQgsMapToPixel = nullptr );

    //! The whole raster drawn into an image of the size, centred on bgColor and keeping the raster's proportions.
    QImage previewAsImage( QSize size, const QColor &bgColor = Qt::white, QImage::Format format = QImage::Format_ARGB32_Premultiplied );
    //! Deprecated: previewAsImage() as a pixmap.
    QPixmap previewAsPixmap( QSize size, const QColor &bgColor = Qt::white );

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
    //! The renderer chosen from the provider's data, with its default contrast enhancement.
    void setDefaultRenderer();
    //! The limits of a band for a contrast enhancement.
    bool bandLimits( int band, OrvRaster::ContrastEnhancementLimits limits, const OrvRectangle &extent, int sampleSize,
                     double &min, double &max ) const;
    //! The first band of a colour interpretation; 0 for none.
    int bandOfColor( int colorInterpretation ) const;

    OrvRasterPipe mPipe;
    QString mProviderKey;
    OrvRasterDataProvider *mDataProvider = nullptr;
    LayerType mRasterType = GrayOrUndefined;
    QDateTime mLastModified;
};

#endif
