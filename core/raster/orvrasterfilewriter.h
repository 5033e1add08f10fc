#ifndef ORVRASTERFILEWRITER_H
#define ORVRASTERFILEWRITER_H

#include <QList>
#include <QString>
#include <QStringList>

#include "crs/orvcoordinatereferencesystem.h"
#include "runtime/orvo_core_export.h"
#include "raster/orvraster.h"
#include "types/orvrectangle.h"

class QProgressDialog;
class OrvRasterDataProvider;
class OrvRasterInterface;
class OrvRasterPipe;

/**
 * Writes the output of a raster pipe to a new raster through a raster data
 * provider that can create rasters (the "gdal" provider and its GeoTIFF
 * format by default). A pipe that ends in colours is written as four byte
 * bands (red, green, blue and alpha); one that ends in data values as the
 * bands of the last element, with a no-data value where cells have none.
 * The raster is read and written in parts no larger than the maximum tile
 * size and goes to a temporary file beside the output, which takes the
 * output's name (with its overviews) only when everything was written:
 * a failed or cancelled write leaves an existing file as it was.
 *
 * In tiled mode the output location is a folder that receives one GeoTIFF
 * per tile and a virtual raster ("<folder name>.vrt") joining them. The
 * tiles and the virtual raster are written into a hidden folder inside it
 * and moved into place, the virtual raster last, only when all of them
 * were written: a failed write leaves the folder's files as they were, and
 * no folder where there was none.
 */
class ORVO_CORE_EXPORT OrvRasterFileWriter
{
  public:
    enum Mode
    {
      Raw = 0,
      Image = 1
    };

    enum WriterError
    {
      NoError = 0,
      SourceProviderError = 1,
      DestProviderError = 2,
      CreateDatasourceError = 3,
      WriteError = 4,
      NoDataConflict = 5
    };

    explicit OrvRasterFileWriter( const QString &outputUrl );

    /**
     * Writes \a nCols x \a nRows cells of the pipe over \a outputExtent in
     * \a crs. SourceProviderError for a missing or empty pipe or a bad size
     * or extent; DestProviderError when the output provider cannot create
     * rasters; CreateDatasourceError when the output cannot be created;
     * WriteError when a part cannot be read or written, the output cannot
     * take its name, or the progress dialog was cancelled.
     */
    WriterError writeRaster( const OrvRasterPipe *pipe, int nCols, int nRows, OrvRectangle outputExtent,
                             const OrvCoordinateReferenceSystem &crs, QProgressDialog *p = nullptr );

    void setOutputFormat( const QString &format ) { mOutputFormat = format; }
    QString outputFormat() const { return mOutputFormat; }
    void setOutputProviderKey( const QString &key ) { mOutputProviderKey = key; }
    QString outputProviderKey() const { return mOutputProviderKey; }
    void setTiledMode( bool t ) { mTiledMode = t; }
    bool tiledMode() const { return mTiledMode; }
    void setMaxTileWidth( int w ) { mMaxTileWidth = w; }
    int maxTileWidth() const { return static_cast<int>( mMaxTileWidth ); }
    void setMaxTileHeight( int h ) { mMaxTileHeight = h; }
    int maxTileHeight() const { return static_cast<int>( mMaxTileHeight ); }
    void setCreateOptions( const QStringList &list ) { mCreateOptions = list; }
    QStringList createOptions() const { return mCreateOptions; }
    void setBuildPyramidsFlag( OrvRaster::RasterBuildPyramids f ) { mBuildPyramidsFlag = f; }
    OrvRaster::RasterBuildPyramids buildPyramidsFlag() const { return mBuildPyramidsFlag; }
    void setPyramidsList( const QList<int> &list ) { mPyramidsList = list; }
    QList<int> pyramidsList() const { return mPyramidsList; }
    void setPyramidsResampling( const QString &str ) { mPyramidsResampling = str; }
    QString pyramidsResampling() const { return mPyramidsResampling; }
    void setPyramidsFormat( OrvRaster::RasterPyramidsFormat f ) { mPyramidsFormat = f; }
    OrvRaster::RasterPyramidsFormat pyramidsFormat() const { return mPyramidsFormat; }
    void setPyramidsConfigOptions( const QStringList &list ) { mPyramidsConfigOptions = list; }
    QStringList pyramidsConfigOptions() const { return mPyramidsConfigOptions; }

  private:
    /**
     * Writes the raster (with its overviews) at \a path, which should not
     * exist, for the name \a target it takes once written (tables inside
     * the file are named after that); on a failure nothing stays there.
     */
    WriterError writeOne( OrvRasterInterface *iface, const OrvRasterPipe *pipe, Mode mode, const QString &path, const QString &target, int nCols, int nRows,
                          const OrvRectangle &extent, const OrvCoordinateReferenceSystem &crs, QProgressDialog *p,
                          int &partsDone, int partsTotal );
    WriterError writeTiles( OrvRasterInterface *iface, const OrvRasterPipe *pipe, Mode mode, int nCols, int nRows,
                            const OrvRectangle &extent, const OrvCoordinateReferenceSystem &crs, QProgressDialog *p );
    //! Builds the overviews asked for on the raster written at path; false when that failed.
    bool buildPyramids( const QString &path, const OrvRasterPipe *pipe );

    Mode mMode = Raw;
    QString mOutputUrl;
    QString mOutputProviderKey = QStringLiteral( "gdal" );
    QString mOutputFormat = QStringLiteral( "GTiff" );
    QStringList mCreateOptions;
    OrvCoordinateReferenceSystem mOutputCRS;
    bool mTiledMode = false;
    double mMaxTileWidth = 500;
    double mMaxTileHeight = 500;
    QList<int> mPyramidsList;
    QString mPyramidsResampling = QStringLiteral( "AVERAGE" );
    OrvRaster::RasterBuildPyramids mBuildPyramidsFlag = OrvRaster::PyramidsFlagNo;
    OrvRaster::RasterPyramidsFormat mPyramidsFormat = OrvRaster::PyramidsGTiff;
    QStringList mPyramidsConfigOptions;
};

#endif
