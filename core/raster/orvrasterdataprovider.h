#ifndef ORVRASTERDATAPROVIDER_H
#define ORVRASTERDATAPROVIDER_H

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QStringList>

#include "raster/orvcolorrampshader.h"
#include "crs/orvcoordinatereferencesystem.h"
#include "providers/orvdataprovider.h"
#include "runtime/orvo_core_export.h"
#include "types/orvpoint.h"
#include "raster/orvraster.h"
#include "raster/orvrasteridentifyresult.h"
#include "raster/orvrasterinterface.h"
#include "raster/orvrasterpyramid.h"
#include "raster/orvrasterrange.h"

class OrvImageFetcher;
class OrvMapSettings;

/**
 * Base of the providers of raster data: the first element of a raster
 * pipe. It keeps per band the source no-data value, whether the source
 * has one, whether it is used, and the user's no-data ranges, and applies
 * them, the band's scale and offset to the blocks that a subclass reads
 * with readBlock().
 */
class ORVO_CORE_EXPORT OrvRasterDataProvider : public OrvDataProvider, public OrvRasterInterface
{
    Q_OBJECT

  public:
    OrvRasterDataProvider();
    explicit OrvRasterDataProvider( const QString &uri );
    ~OrvRasterDataProvider() override;

    OrvRasterInterface *clone() const override = 0;
    //! The extent of the raster (both bases declare it).
    OrvRectangle extent() override = 0;

    //! A provider has no input.
    bool setInput( OrvRasterInterface *input ) override { return false; }

    //! Draws the data over \a viewExtent into a new image the caller owns.
    virtual QImage *draw( const OrvRectangle &viewExtent, int pixelWidth, int pixelHeight ) = 0;

    Orvo::DataType dataType( int bandNo ) const override = 0;
    Orvo::DataType srcDataType( int bandNo ) const override = 0;

    //! An OrvRaster::ColorInterpretation value.
    virtual int colorInterpretation( int bandNo ) const { return OrvRaster::UndefinedColorInterpretation; }
    //! The name of a colour interpretation value ("Red"...); "Unknown" for others.
    QString colorName( int colorInterpretation ) const;
    virtual bool reload() { return true; }
    virtual QString colorInterpretationName( int bandNo ) const { return colorName( colorInterpretation( bandNo ) ); }
    virtual double bandScale( int bandNo ) const { return 1.0; }
    /**
     * The colour table of a band: one item per entry, its value the cell
     * value it colours; empty for a band without one.
     */
    virtual QList<OrvColorRampShader::ColorRampItem> colorTable( int bandNo ) const
    {
      Q_UNUSED( bandNo );
      return QList<OrvColorRampShader::ColorRampItem>();
    }
    virtual double bandOffset( int bandNo ) const { return 0.0; }

    /**
     * A new block of the band: no-data outside the provider's extent, the
     * no-data values and ranges applied, scaled by the band's scale and
     * offset. An invalid empty block for a bad band or size.
     */
    OrvRasterBlock *block( int bandNo, const OrvRectangle &extent, int width, int height ) override;
    OrvRasterBlock *block2( int bandNo, const OrvRectangle &extent, int width, int height, OrvRasterBlockFeedback *feedback = nullptr ) override;
    //! Straight from readFloatBlock() into \a out where the cells need no more than no-data marks; as block2() otherwise.
    bool readFloats( int bandNo, const OrvRectangle &extent, int width, int height, float *out, size_t lineStride,
                     OrvRasterBlockFeedback *feedback = nullptr ) override;

    virtual bool srcHasNoDataValue( int bandNo ) const;
    virtual bool useSrcNoDataValue( int bandNo ) const;
    virtual void setUseSrcNoDataValue( int bandNo, bool use );
    virtual double srcNoDataValue( int bandNo ) const;
    virtual void setUserNoDataValue( int bandNo, const OrvRasterRangeList &noData );
    virtual OrvRasterRangeList userNoDataValues( int bandNo ) const;

    virtual bool supportsLegendGraphic() const { return false; }
    virtual QImage getLegendGraphic( double scale = 0, bool forceRefresh = false, const OrvRectangle *visibleExtent = nullptr ) { return QImage(); }
    //! A new fetcher of the legend graphic for the caller to own; null by default.
    virtual OrvImageFetcher *getLegendGraphicFetcher( const OrvMapSettings *mapSettings ) { return nullptr; }

    /**
     * Builds the overviews of \a pyramidList marked to build; an empty text
     * on success, else an error code such as "ERROR_WRITE_ACCESS",
     * "ERROR_WRITE_FORMAT", "FAILED_NOT_SUPPORTED" or "ERROR_VIRTUAL".
     */
    virtual QString buildPyramids( const QList<OrvRasterPyramid> &pyramidList,
                                   const QString &resamplingMethod = QStringLiteral( "NEAREST" ),
                                   OrvRaster::RasterPyramidsFormat format = OrvRaster::PyramidsGTiff,
                                   const QStringList &configOptions = QStringList() )
    { return QStringLiteral( "FAILED_NOT_SUPPORTED" ); }
    //! The overview levels of the raster (those of \a overviewList, or a default series).
    virtual QList<OrvRasterPyramid> buildPyramidList( QList<int> overviewList = QList<int>() ) { return QList<OrvRasterPyramid>(); }
    //! Whether any overview exists.
    bool hasPyramids();

    virtual QString metadata() = 0;

    /**
     * The values (or text) at \a point. With IdentifyFormatValue the result
     * maps each band number to its value, a null variant for no-data or a
     * point outside the raster.
     */
    virtual OrvRasterIdentifyResult identify( const OrvPoint &point, OrvRaster::IdentifyFormat format,
        const OrvRectangle &boundingBox = OrvRectangle(), int width = 0, int height = 0, int dpi = 96 );

    virtual QString lastErrorTitle() = 0;
    virtual QString lastError() = 0;
    virtual QString lastErrorFormat() { return QStringLiteral( "text/plain" ); }

    int dpi() const { return mDpi; }
    void setDpi( int dpi ) { mDpi = dpi; }

    QDateTime timestamp() const override { return mTimestamp; }
    QDateTime dataTimestamp() const override { return QDateTime(); }

    //! Writes a \a width x \a height block of cells at the offset into the band.
    virtual bool write( void *data, int band, int width, int height, int xOffset, int yOffset ) { return false; }

    /**
     * A new provider of \a providerKey writing a new raster at \a uri, for
     * the caller to own; null when the provider cannot create rasters.
     * \a geoTransform holds six values (origin x, pixel width, row
     * rotation, origin y, column rotation, pixel height); all zero for none.
     */
    static OrvRasterDataProvider *create( const QString &providerKey, const QString &uri, const QString &format, int nBands,
                                          Orvo::DataType type, int width, int height, double *geoTransform,
                                          const OrvCoordinateReferenceSystem &crs, const QStringList &createOptions = QStringList() );

    virtual bool setNoDataValue( int bandNo, double noDataValue ) { return false; }
    virtual bool remove() { return false; }

    //! The resampling methods (key, label) of pyramid building of a provider.
    static QList<QPair<QString, QString>> pyramidResamplingMethods( const QString &providerKey );

    //! An error text when \a createOptions are not valid for \a format; empty when they are.
    virtual QString validateCreationOptions( const QStringList &createOptions, const QString &format ) { return QString(); }
    virtual QString validatePyramidsConfigOptions( OrvRaster::RasterPyramidsFormat pyramidsFormat,
        const QStringList &configOptions, const QString &fileFormat )
    { return QString(); }

    static QString identifyFormatName( OrvRaster::IdentifyFormat format );
    static OrvRaster::IdentifyFormat identifyFormatFromName( const QString &formatName );
    static QString identifyFormatLabel( OrvRaster::IdentifyFormat format );
    static OrvRasterInterface::Capability identifyFormatToCapability( OrvRaster::IdentifyFormat format );

    // Protected in use, public so that every provider reaches them from Python.

    /**
     * Reads block (\a xBlock, \a yBlock) of the band, xBlockSize() x
     * yBlockSize() cells of dataType(), into \a data.
     */
    virtual void readBlock( int bandNo, int xBlock, int yBlock, void *data ) {}
    bool userNoDataValuesContains( int bandNo, double value ) const;
    //! Takes the no-data settings and resolution of \a other.
    void copyBaseSettings( const OrvRasterDataProvider &other );
    static QString makeTableCell( const QString &value );
    static QString makeTableCells( const QStringList &values );

  signals:
    void statusChanged( const QString &status ) const;
    void progressUpdate( int progress );
    void progress( int type, double progress, const QString &message );

  protected:
    /**
     * Reads the band over \a viewExtent, \a width x \a height cells of
     * dataType(), into \a data; false when the provider reads by blocks
     * (readBlock() by block number) instead.
     */
    virtual bool readBlock( int bandNo, const OrvRectangle &viewExtent, int width, int height, void *data,
                            OrvRasterBlockFeedback *feedback = nullptr )
    { return false; }

    /**
     * Whether an extent that readBlock() did not read is read block by
     * block instead: true unless the provider reads every extent itself, so
     * that its false is a failure to report.
     */
    virtual bool readsExtentsByBlocks() const { return true; }

    /**
     * As readBlock() over an extent within the data, the values converted to
     * floats and each row \a lineStride floats after the one before; false
     * when the provider does not read so (the default) or could not.
     */
    virtual bool readFloatBlock( int bandNo, const OrvRectangle &viewExtent, int width, int height, float *data, size_t lineStride,
                                 OrvRasterBlockFeedback *feedback )
    { return false; }

    int mDpi = -1;
    QList<double> mSrcNoDataValue;
    QList<bool> mSrcHasNoDataValue;
    QList<bool> mUseSrcNoDataValue;
    QList<OrvRasterRangeList> mUserNoDataValue;

  private:
    //! Fills \a data from readBlock() by block numbers, nearest cell for each requested cell.
    bool readByBlocks( int bandNo, const OrvRectangle &viewExtent, int width, int height, void *data, OrvRasterBlockFeedback *feedback );
};

#endif
