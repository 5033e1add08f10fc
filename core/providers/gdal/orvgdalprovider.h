#ifndef ORVGDALPROVIDER_H
#define ORVGDALPROVIDER_H

#include <memory>

#include <QMutex>

#include <gdal.h>

#include "providers/gdal/orvgdalcellreader.h"
#include "providers/orvogrutils.h"
#include "raster/orvrasterdataprovider.h"

/**
 * Raster data through GDAL's raster drivers. The data source is a path or
 * a GDAL connection string (sub-datasets included). A raster whose
 * geotransform is rotated or south-up is read through a north-up warped
 * view of it, so extents and blocks are always axis-aligned.
 *
 * Blocks are read with GDALRasterIO, nearest cell, at the requested size;
 * GDAL takes its overviews when the request is coarser than the data. A
 * much coarser request of an uncompressed GeoTIFF without overviews reads
 * the same cells straight from the file (OrvGdalCellReader).
 */
class OrvGdalProvider : public OrvRasterDataProvider
{
    Q_OBJECT

  public:
    explicit OrvGdalProvider( const QString &uri = QString(), bool update = false );
    //! Takes an open dataset (of a raster just created).
    OrvGdalProvider( const QString &uri, GDALDatasetH dataset );
    ~OrvGdalProvider() override;

    static QString providerKey() { return QStringLiteral( "gdal" ); }
    static QString providerDescription() { return QStringLiteral( "GDAL raster data provider" ); }

    OrvRasterInterface *clone() const override;
    OrvCoordinateReferenceSystem crs() override;
    OrvRectangle extent() override;
    bool isValid() override { return mValid; }
    QString name() const override { return providerKey(); }
    QString description() const override { return providerDescription(); }
    QStringList subLayers() const override { return mSubLayers; }
    QDateTime dataTimestamp() const override;
    void reloadData() override;
    bool reload() override;

    int capabilities() const override;
    Orvo::DataType dataType( int bandNo ) const override;
    Orvo::DataType srcDataType( int bandNo ) const override;
    int bandCount() const override { return mBandCount; }
    int xBlockSize() const override;
    int yBlockSize() const override;
    int xSize() const override { return mWidth; }
    int ySize() const override { return mHeight; }
    QString generateBandName( int bandNumber ) const override;
    int colorInterpretation( int bandNo ) const override;
    QList<OrvColorRampShader::ColorRampItem> colorTable( int bandNo ) const override;
    double bandScale( int bandNo ) const override;
    double bandOffset( int bandNo ) const override;
    bool setNoDataValue( int bandNo, double noDataValue ) override;

    QImage *draw( const OrvRectangle &viewExtent, int pixelWidth, int pixelHeight ) override;
    QString metadata() override;
    OrvRasterIdentifyResult identify( const OrvPoint &point, OrvRaster::IdentifyFormat format,
                                      const OrvRectangle &boundingBox = OrvRectangle(), int width = 0, int height = 0, int dpi = 96 ) override;
    QString lastErrorTitle() override { return mLastErrorTitle; }
    QString lastError() override { return mLastError; }

    QString buildPyramids( const QList<OrvRasterPyramid> &pyramidList, const QString &resamplingMethod = QStringLiteral( "NEAREST" ),
                           OrvRaster::RasterPyramidsFormat format = OrvRaster::PyramidsGTiff,
                           const QStringList &configOptions = QStringList() ) override;
    QList<OrvRasterPyramid> buildPyramidList( QList<int> overviewList = QList<int>() ) override;

    bool write( void *data, int band, int width, int height, int xOffset, int yOffset ) override;
    bool remove() override;
    QString validateCreationOptions( const QStringList &createOptions, const QString &format ) override;
    QString validatePyramidsConfigOptions( OrvRaster::RasterPyramidsFormat pyramidsFormat,
                                           const QStringList &configOptions, const QString &fileFormat ) override;

    void readBlock( int bandNo, int xBlock, int yBlock, void *data ) override;

    //! The Orvo data type of a GDAL one; UnknownDataType for types without one.
    static Orvo::DataType toOrvoType( GDALDataType type );
    static GDALDataType toGdalType( Orvo::DataType type );

    //! Resampling methods of overview building (key, label).
    static QList<QPair<QString, QString>> resamplingMethods();

  protected:
    bool readBlock( int bandNo, const OrvRectangle &viewExtent, int width, int height, void *data,
                    OrvRasterBlockFeedback *feedback = nullptr ) override;
    //! GDAL reads every extent: a failed read is reported, not retried by blocks.
    bool readsExtentsByBlocks() const override { return false; }
    bool readFloatBlock( int bandNo, const OrvRectangle &viewExtent, int width, int height, float *data, size_t lineStride,
                         OrvRasterBlockFeedback *feedback ) override;

  private:
    void open( bool update );
    void initFromDataset();
    void close();
    //! Has exitOrvo() close the provider if it still lives then.
    void addCloser();
    void setLastError( const QString &title, const QString &message );
    //! The dataset blocks are read from (the north-up view when there is one).
    GDALDatasetH readDataset() const { return mWarped ? mWarped.get() : mDataset.get(); }
    GDALRasterBandH band( int bandNo ) const;

    //! The window of source cells under a view extent, in whole and in fractional cells.
    struct Window
    {
      int xOff = 0, yOff = 0, xSize = 0, ySize = 0;
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    //! The window under \a viewExtent; false when it holds no cell.
    bool window( const OrvRectangle &viewExtent, Window &w ) const;
    /**
     * GDAL's read of window \a w resampled to \a width x \a height cells of
     * \a type into \a data, rows \a lineSpace bytes apart (0: packed);
     * the error is reported. Called with the mutex held.
     */
    bool readWindow( GDALRasterBandH h, int bandNo, const Window &w, int width, int height, void *data, GDALDataType type,
                     GSpacing lineSpace, OrvRasterBlockFeedback *feedback );

    mutable QMutex mMutex;
    OrvOgrDatasetH mDataset;
    OrvOgrDatasetH mWarped;
    std::unique_ptr<OrvGdalCellReader> mCellReader;
    bool mUpdate = false;
    bool mValid = false;
    int mBandCount = 0;
    int mWidth = 0;
    int mHeight = 0;
    double mGeoTransform[6] = { 0, 1, 0, 0, 0, -1 };
    OrvRectangle mExtent;
    OrvCoordinateReferenceSystem mCrs;
    QStringList mSubLayers;
    QList<Orvo::DataType> mDataTypes;
    QString mLastErrorTitle;
    QString mLastError;
};

#endif
