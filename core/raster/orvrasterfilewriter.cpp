#include "raster/orvrasterfilewriter.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVector>

#include <gdal.h>
#include <gdal_utils.h>

#include "app/orvmessagelog.h"
#include "providers/orvogrcheckedwrites.h"
#include "providers/orvproviderregistry.h"
#include "providers/orvsqlitedatabase.h"
#include "providers/orvsqlitestatement.h"
#include "providers/orvsqlitetransaction.h"
#include "raster/orvrasterblock.h"
#include "raster/orvrasterdataprovider.h"
#include "raster/orvrasterinterface.h"
#include "raster/orvrasterpipe.h"

namespace
{
  //! Files that travel with a raster file: overviews and auxiliary metadata.
  const char *const COMPANIONS[] = { ".ovr", ".aux", ".aux.xml" };

  //! A new, unused name for a temporary file beside path (the file is not kept).
  QString temporaryNameBeside( const QString &path )
  {
    const QFileInfo info( path );
    QTemporaryFile tmp( info.absolutePath() + QStringLiteral( "/." ) + info.fileName() + QStringLiteral( ".XXXXXX.part" ) );
    if ( !tmp.open() )
      return QString();
    const QString name = tmp.fileName();
    tmp.close();
    return name;
  }

  //! Says in the message log why a raster could not be written.
  void logFailure( const QString &path, const QString &why )
  {
    OrvMessageLog::logMessage( QObject::tr( "The raster %1 could not be written: %2" ).arg( path, why ), QObject::tr( "Raster" ) );
  }

  //! The raster at path and its companions that exist.
  QStringList withCompanions( const QString &path )
  {
    QStringList files( path );
    for ( const char *suffix : COMPANIONS )
    {
      if ( QFile::exists( path + QLatin1String( suffix ) ) )
        files << path + QLatin1String( suffix );
    }
    return files;
  }

  //! Removes a temporary raster and its companions.
  void removeWithCompanions( const QString &path )
  {
    QFile::remove( path );
    for ( const char *suffix : COMPANIONS )
      QFile::remove( path + QLatin1String( suffix ) );
  }

  /**
   * Moves the temporary raster and its companions to the target name. The
   * target's old companions go, so that overviews of an older raster are
   * never taken for the new one's.
   */
  bool moveInPlace( const QString &tmp, const QString &target )
  {
    if ( std::rename( QFile::encodeName( tmp ).constData(), QFile::encodeName( target ).constData() ) != 0 )
    {
      logFailure( target, QObject::tr( "cannot move the new file to its name: %1" ).arg( QString::fromLocal8Bit( std::strerror( errno ) ) ) );
      return false;
    }
    for ( const char *suffix : COMPANIONS )
    {
      const QString from = tmp + QLatin1String( suffix );
      const QString to = target + QLatin1String( suffix );
      if ( QFile::exists( from ) )
        std::rename( QFile::encodeName( from ).constData(), QFile::encodeName( to ).constData() );
      else
        QFile::remove( to );
    }
    return true;
  }

  //! Whether the GDAL driver \a format takes the creation option \a name.
  bool takesOption( const QString &format, const char *name )
  {
    GDALDriverH driver = GDALGetDriverByName( format.toUtf8().constData() );
    const char *list = driver ? GDALGetMetadataItem( driver, GDAL_DMD_CREATIONOPTIONLIST, nullptr ) : nullptr;
    return list && QByteArray( list ).contains( QByteArray( "name='" ) + name + '\'' );
  }

  //! The value of the creation option \a name in \a options; empty when it is not there.
  QString optionValue( const QStringList &options, const QString &name )
  {
    const QStringList given = options.filter( QRegularExpression( QStringLiteral( "^%1=" ).arg( name ), QRegularExpression::CaseInsensitiveOption ) );
    return given.isEmpty() ? QString() : given.last().mid( name.size() + 1 );
  }

  /**
   * Records in the GeoPackage at \a path that its tiles table \a table holds
   * \a bands bands, in the dataset metadata GDAL writes and reads for it
   * (else GDAL reads the tiles back as four bands: red, green, blue, alpha).
   */
  bool recordBandCount( const QString &path, const QString &table, int bands, QString &why )
  {
    OrvSqliteDatabase db;
    if ( !db.open( path, OrvSqliteDatabase::ReadWrite, false, &why ) )
      return false;
    OrvSqliteTransaction tx( db );
    if ( !tx.isActive() )
    {
      why = tx.error();
      return false;
    }
    const QString uri = QStringLiteral( "http://www.geopackage.org/spec120/#extension_metadata" );
    if ( !db.exec( QStringLiteral( "CREATE TABLE IF NOT EXISTS gpkg_extensions (table_name TEXT,column_name TEXT,extension_name TEXT NOT NULL,"
                                   "definition TEXT NOT NULL,scope TEXT NOT NULL,CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name));"
                                   "CREATE TABLE IF NOT EXISTS gpkg_metadata (id INTEGER CONSTRAINT m_pk PRIMARY KEY ASC NOT NULL,"
                                   "md_scope TEXT NOT NULL DEFAULT 'dataset',md_standard_uri TEXT NOT NULL,mime_type TEXT NOT NULL DEFAULT 'text/xml',"
                                   "metadata TEXT NOT NULL DEFAULT '');"
                                   "CREATE TABLE IF NOT EXISTS gpkg_metadata_reference (reference_scope TEXT NOT NULL,table_name TEXT,column_name TEXT,"
                                   "row_id_value INTEGER,timestamp DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),"
                                   "md_file_id INTEGER NOT NULL,md_parent_id INTEGER,"
                                   "CONSTRAINT crmr_mfi_fk FOREIGN KEY (md_file_id) REFERENCES gpkg_metadata(id),"
                                   "CONSTRAINT crmr_mpi_fk FOREIGN KEY (md_parent_id) REFERENCES gpkg_metadata(id))" ), &why ) )
      return false;
    for ( const QString &extended : { QStringLiteral( "gpkg_metadata" ), QStringLiteral( "gpkg_metadata_reference" ) } )
    {
      OrvSqliteStatement ext( db.handle(), QStringLiteral( "INSERT INTO gpkg_extensions (table_name, column_name, extension_name, definition, scope) "
                              "SELECT ?1, NULL, 'gpkg_metadata', ?2, 'read-write' WHERE NOT EXISTS "
                              "(SELECT 1 FROM gpkg_extensions WHERE table_name = ?1 AND column_name IS NULL AND extension_name = 'gpkg_metadata')" ) );
      ext.bind( 1, extended );
      ext.bind( 2, uri );
      if ( !ext.exec() )
      {
        why = ext.error();
        return false;
      }
    }
    OrvSqliteStatement md( db.handle(), QStringLiteral( "INSERT INTO gpkg_metadata (md_scope, md_standard_uri, mime_type, metadata) "
                           "VALUES ('dataset', 'http://gdal.org', 'text/xml', ?)" ) );
    md.bind( 1, QStringLiteral( "<GDALMultiDomainMetadata>\n  <Metadata domain=\"IMAGE_STRUCTURE\">\n"
                                "    <MDI key=\"BAND_COUNT\">%1</MDI>\n  </Metadata>\n</GDALMultiDomainMetadata>\n" ).arg( bands ) );
    if ( !md.exec() )
    {
      why = md.error();
      return false;
    }
    OrvSqliteStatement ref( db.handle(), QStringLiteral( "INSERT INTO gpkg_metadata_reference (reference_scope, table_name, md_file_id) "
                            "VALUES ('table', ?, last_insert_rowid())" ) );
    ref.bind( 1, table );
    if ( !ref.exec() )
    {
      why = ref.error();
      return false;
    }
    return tx.commit( &why );
  }

  //! The data type in which all bands of iface can be written.
  Orvo::DataType commonType( OrvRasterInterface *iface )
  {
    Orvo::DataType type = iface->dataType( 1 );
    for ( int band = 2; band <= iface->bandCount(); ++band )
    {
      if ( iface->dataType( band ) != type )
        return Orvo::Float64;
    }
    return type;
  }

  //! Whether the progress dialog (if any) was cancelled, after showing the parts done.
  bool progressCancelled( QProgressDialog *p, int done, int total )
  {
    if ( !p )
      return false;
    // Asked first: reaching the maximum resets the dialog, and its cancel with it.
    QCoreApplication::processEvents();
    if ( p->wasCanceled() )
      return true;
    p->setMaximum( total );
    p->setValue( done );
    QCoreApplication::processEvents();
    return p->wasCanceled();
  }
}

OrvRasterFileWriter::OrvRasterFileWriter( const QString &outputUrl )
  : mOutputUrl( outputUrl )
{
}

OrvRasterFileWriter::WriterError OrvRasterFileWriter::writeRaster( const OrvRasterPipe *pipe, int nCols, int nRows, OrvRectangle outputExtent,
    const OrvCoordinateReferenceSystem &crs, QProgressDialog *p )
{
  if ( !pipe )
    return SourceProviderError;
  OrvRasterInterface *iface = pipe->last();
  if ( !iface || iface->bandCount() < 1 || nCols < 1 || nRows < 1 || outputExtent.isEmpty() || !outputExtent.isFinite()
       || mOutputUrl.isEmpty() )
    return SourceProviderError;
  if ( !OrvProviderRegistry::instance()->function( mOutputProviderKey, QStringLiteral( "createRasterDataProvider" ) ) )
    return DestProviderError;

  mOutputCRS = crs;
  const Orvo::DataType type = iface->dataType( 1 );
  mMode = type == Orvo::ARGB32 || type == Orvo::ARGB32_Premultiplied ? Image : Raw;
  if ( mMode == Raw && ( OrvRasterBlock::typeIsColor( commonType( iface ) ) || commonType( iface ) == Orvo::UnknownDataType ) )
    return SourceProviderError;

  if ( mTiledMode )
    return writeTiles( iface, pipe, mMode, nCols, nRows, outputExtent, crs, p );

  int done = 0;
  const int tileWidth = std::max( 1, maxTileWidth() );
  const int tileHeight = std::max( 1, maxTileHeight() );
  const int total = ( ( nCols + tileWidth - 1 ) / tileWidth ) * ( ( nRows + tileHeight - 1 ) / tileHeight );
  const QString tmp = temporaryNameBeside( mOutputUrl );
  if ( tmp.isEmpty() )
  {
    logFailure( mOutputUrl, QObject::tr( "cannot create a file beside it" ) );
    return CreateDatasourceError;
  }
  WriterError err = writeOne( iface, pipe, mMode, tmp, mOutputUrl, nCols, nRows, outputExtent, crs, p, done, total );
  if ( err == NoError && !moveInPlace( tmp, mOutputUrl ) )
    err = WriteError;
  if ( err != NoError )
    removeWithCompanions( tmp );
  return err;
}

OrvRasterFileWriter::WriterError OrvRasterFileWriter::writeOne( OrvRasterInterface *iface, const OrvRasterPipe *pipe, Mode mode, const QString &path,
    const QString &target, int nCols, int nRows, const OrvRectangle &extent, const OrvCoordinateReferenceSystem &crs, QProgressDialog *p, int &partsDone, int partsTotal )
{
  const QString &tmp = path;
  // The driver's writes are looked at (most of them go out when the file
  // is closed, where a driver does not say that they failed).
  const bool checked = mOutputProviderKey == QLatin1String( "gdal" ) && OrvOgrCheckedWrites::suitsDriver( mOutputFormat.toUtf8().constData() );
  const OrvOgrCheckedWrites watch( tmp );
  const QString writePath = checked ? OrvOgrCheckedWrites::path( tmp ) : tmp;

  // What is written: four byte bands of colour, or the interface's bands.
  const int inBands = iface->bandCount();
  const int outBands = mode == Image ? 4 : inBands;
  Orvo::DataType outType = mode == Image ? Orvo::Byte : commonType( iface );
  QVector<bool> hasNoData( outBands + 1, false );
  QVector<double> noData( outBands + 1, 0.0 );
  OrvRasterDataProvider *source = pipe->provider();
  if ( mode == Raw )
  {
    // A cell without data needs a value that says so: the source's own, or
    // one outside the values of a wider type when cells may lack data.
    OrvRectangle sourceExtent = source ? source->extent() : OrvRectangle();
    const bool beyondSource = !source || !sourceExtent.contains( extent );
    bool needed = beyondSource || pipe->nuller();
    for ( int band = 1; band <= inBands; ++band )
    {
      if ( source && band <= source->bandCount() && source->srcHasNoDataValue( band ) && source->useSrcNoDataValue( band ) )
      {
        hasNoData[band] = true;
        noData[band] = source->srcNoDataValue( band );
      }
      else if ( source && band <= source->bandCount() && !source->userNoDataValues( band ).isEmpty() )
        needed = true;
    }
    if ( needed )
    {
      double value = 0;
      const Orvo::DataType wide = OrvRasterBlock::typeWithNoDataValue( outType, &value );
      for ( int band = 1; band <= inBands; ++band )
      {
        if ( !hasNoData[band] )
        {
          hasNoData[band] = true;
          noData[band] = value;
          outType = wide;
        }
      }
    }
  }

  QStringList options = mCreateOptions;
  if ( mode == Image && mOutputFormat.compare( QLatin1String( "GTiff" ), Qt::CaseInsensitive ) == 0 )
  {
    // Red, green, blue and an alpha band, unless the caller said otherwise.
    if ( options.filter( QRegularExpression( QStringLiteral( "^PHOTOMETRIC=" ), QRegularExpression::CaseInsensitiveOption ) ).isEmpty() )
      options << QStringLiteral( "PHOTOMETRIC=RGB" );
    if ( options.filter( QRegularExpression( QStringLiteral( "^ALPHA=" ), QRegularExpression::CaseInsensitiveOption ) ).isEmpty() )
      options << QStringLiteral( "ALPHA=YES" );
  }

  // A table inside the file (GeoPackage's tiles) is named after the file
  // the user asked for, not after the temporary one.
  const bool gdal = mOutputProviderKey == QLatin1String( "gdal" );
  if ( gdal && optionValue( options, QStringLiteral( "RASTER_TABLE" ) ).isEmpty() && takesOption( mOutputFormat, "RASTER_TABLE" ) )
    options << QStringLiteral( "RASTER_TABLE=%1" ).arg( QFileInfo( target ).completeBaseName() );

  double geoTransform[6] = { extent.xMinimum(), extent.width() / nCols, 0.0, extent.yMaximum(), 0.0, -extent.height() / nRows };
  std::unique_ptr<OrvRasterDataProvider> dest( OrvRasterDataProvider::create( mOutputProviderKey, writePath, mOutputFormat, outBands, outType,
      nCols, nRows, geoTransform, crs, options ) );
  if ( !dest || !dest->isValid() )
  {
    logFailure( mOutputUrl, dest ? dest->lastError() : QObject::tr( "the provider %1 cannot create %2 files" ).arg( mOutputProviderKey, mOutputFormat ) );
    dest.reset();
    removeWithCompanions( tmp );
    return CreateDatasourceError;
  }
  for ( int band = 1; band <= outBands; ++band )
  {
    if ( hasNoData[band] )
      dest->setNoDataValue( band, noData[band] );
  }

  const int tileWidth = std::max( 1, maxTileWidth() );
  const int tileHeight = std::max( 1, maxTileHeight() );
  const double cellX = extent.width() / nCols;
  const double cellY = extent.height() / nRows;
  WriterError result = NoError;
  for ( int top = 0; top < nRows && result == NoError; top += tileHeight )
  {
    for ( int left = 0; left < nCols && result == NoError; left += tileWidth )
    {
      const int w = std::min( tileWidth, nCols - left );
      const int h = std::min( tileHeight, nRows - top );
      const OrvRectangle part( extent.xMinimum() + left * cellX, extent.yMaximum() - ( top + h ) * cellY,
                               extent.xMinimum() + ( left + w ) * cellX, extent.yMaximum() - top * cellY );
      if ( progressCancelled( p, partsDone, partsTotal ) )
      {
        result = WriteError;
        break;
      }
      if ( mode == Image )
      {
        std::unique_ptr<OrvRasterBlock> block( iface->block( 1, part, w, h ) );
        if ( !block || block->isEmpty() || !OrvRasterBlock::typeIsColor( block->dataType() ) )
        {
          result = WriteError;
          break;
        }
        const quint64 n = block->cellCount();
        QVector<QByteArray> channels( 4, QByteArray( static_cast<int>( n ), '\0' ) );
        for ( quint64 i = 0; i < n; ++i )
        {
          const QRgb c = block->isNoData( i ) ? 0 : qUnpremultiply( block->color( i ) );
          channels[0][static_cast<int>( i )] = static_cast<char>( qRed( c ) );
          channels[1][static_cast<int>( i )] = static_cast<char>( qGreen( c ) );
          channels[2][static_cast<int>( i )] = static_cast<char>( qBlue( c ) );
          channels[3][static_cast<int>( i )] = static_cast<char>( qAlpha( c ) );
        }
        for ( int band = 1; band <= 4 && result == NoError; ++band )
        {
          if ( !dest->write( channels[band - 1].data(), band, w, h, left, top ) )
          {
            logFailure( mOutputUrl, dest->lastError() );
            result = WriteError;
          }
        }
      }
      else
      {
        for ( int band = 1; band <= inBands && result == NoError; ++band )
        {
          std::unique_ptr<OrvRasterBlock> block( iface->block( band, part, w, h ) );
          if ( !block || block->isEmpty() || block->width() != w || block->height() != h )
          {
            result = WriteError;
            break;
          }
          if ( block->dataType() != outType && !block->convert( outType ) )
          {
            result = WriteError;
            break;
          }
          if ( block->hasNoData() )
          {
            const quint64 n = block->cellCount();
            char *bits = block->bits();
            // A NaN cell of a floating-point band is written as it is; other
            // cells of no data need a value that says so.
            const bool floating = outType == Orvo::Float32 || outType == Orvo::Float64;
            for ( quint64 i = 0; i < n && result == NoError; ++i )
            {
              if ( !block->isNoData( i ) )
                continue;
              if ( hasNoData[band] )
                OrvRasterBlock::writeValue( bits, outType, i, noData[band] );
              else if ( !floating || !std::isnan( OrvRasterBlock::readValue( bits, outType, i ) ) )
                result = NoDataConflict;
            }
            if ( result != NoError )
              break;
          }
          if ( !dest->write( block->bits(), band, w, h, left, top ) )
          {
            logFailure( mOutputUrl, dest->lastError() );
            result = WriteError;
          }
        }
      }
      ++partsDone;
      if ( result == NoError && progressCancelled( p, partsDone, partsTotal ) )
        result = WriteError;
    }
  }

  // Closing the provider flushes the raster to the file; its overviews
  // are built before the file takes the place of another.
  dest.reset();
  // GDAL reads a GeoPackage's tiles as four bands unless told otherwise, as
  // its own copies of other band counts tell it.
  QString unrecorded;
  if ( result == NoError && gdal && outBands != 4 && mOutputFormat.compare( QLatin1String( "GPKG" ), Qt::CaseInsensitive ) == 0
       && !recordBandCount( tmp, optionValue( options, QStringLiteral( "RASTER_TABLE" ) ), outBands, unrecorded ) )
  {
    logFailure( mOutputUrl, unrecorded );
    result = WriteError;
  }
  if ( result == NoError && mBuildPyramidsFlag != OrvRaster::PyramidsFlagNo && !buildPyramids( tmp, pipe ) )
  {
    logFailure( mOutputUrl, QObject::tr( "its overviews could not be built" ) );
    result = WriteError;
  }
  // Every block reached the file and the file the disk, or it is no raster.
  QString why = watch.failure();
  if ( result == NoError && ( !why.isEmpty() || !orvSyncFiles( withCompanions( tmp ), QString(), &why ) ) )
  {
    logFailure( mOutputUrl, why );
    result = WriteError;
  }
  if ( result != NoError )
    removeWithCompanions( tmp );
  return result;
}

OrvRasterFileWriter::WriterError OrvRasterFileWriter::writeTiles( OrvRasterInterface *iface, const OrvRasterPipe *pipe, Mode mode, int nCols, int nRows,
    const OrvRectangle &extent, const OrvCoordinateReferenceSystem &crs, QProgressDialog *p )
{
  const QDir dir( mOutputUrl );
  const bool madeFolder = !dir.exists();
  if ( madeFolder && !QDir().mkpath( mOutputUrl ) )
    return CreateDatasourceError;
  const QString base = QFileInfo( dir.absolutePath() ).fileName();
  // Every file is written in a hidden folder of the output folder first.
  QTemporaryDir stage( dir.absoluteFilePath( QStringLiteral( ".orvo-tiles-XXXXXX" ) ) );
  auto failed = [&]( WriterError err ) {
    stage.remove();
    if ( madeFolder )
      QDir( mOutputUrl ).removeRecursively();
    return err;
  };
  if ( !stage.isValid() )
    return failed( CreateDatasourceError );
  const QDir staged( stage.path() );

  const int tileWidth = std::max( 1, maxTileWidth() );
  const int tileHeight = std::max( 1, maxTileHeight() );
  const double cellX = extent.width() / nCols;
  const double cellY = extent.height() / nRows;
  const int total = ( ( nCols + tileWidth - 1 ) / tileWidth ) * ( ( nRows + tileHeight - 1 ) / tileHeight );
  int done = 0;
  QStringList tiles;
  for ( int top = 0; top < nRows; top += tileHeight )
  {
    for ( int left = 0; left < nCols; left += tileWidth )
    {
      const int w = std::min( tileWidth, nCols - left );
      const int h = std::min( tileHeight, nRows - top );
      const OrvRectangle part( extent.xMinimum() + left * cellX, extent.yMaximum() - ( top + h ) * cellY,
                               extent.xMinimum() + ( left + w ) * cellX, extent.yMaximum() - top * cellY );
      const QString tile = staged.absoluteFilePath( QStringLiteral( "%1.%2.tif" ).arg( base ).arg( tiles.size() ) );
      int partDone = 0;
      const WriterError err = writeOne( iface, pipe, mode, tile, dir.absoluteFilePath( QFileInfo( tile ).fileName() ), w, h, part, crs, nullptr, partDone, 1 );
      if ( err != NoError )
        return failed( err );
      tiles << tile;
      if ( progressCancelled( p, ++done, total ) )
        return failed( WriteError );
    }
  }

  // The virtual raster that joins the tiles, beside them (so that it names
  // them relative to itself).
  const QString vrtName = base + QStringLiteral( ".vrt" );
  QVector<QByteArray> names;
  for ( const QString &t : qAsConst( tiles ) )
    names << QFile::encodeName( t );
  QVector<const char *> namePointers;
  for ( const QByteArray &n : qAsConst( names ) )
    namePointers << n.constData();
  int usageError = FALSE;
  GDALDatasetH ds = GDALBuildVRT( QFile::encodeName( staged.absoluteFilePath( vrtName ) ).constData(), namePointers.size(), nullptr,
                                  namePointers.data(), nullptr, &usageError );
  if ( !ds )
    return failed( CreateDatasourceError );
  GDALClose( ds );

  // Everything was written: the tiles take their places, the virtual raster last.
  for ( const QString &t : qAsConst( tiles ) )
  {
    if ( !moveInPlace( t, dir.absoluteFilePath( QFileInfo( t ).fileName() ) ) )
      return failed( WriteError );
  }
  if ( !moveInPlace( staged.absoluteFilePath( vrtName ), dir.absoluteFilePath( vrtName ) ) )
    return failed( WriteError );
  return NoError;
}

bool OrvRasterFileWriter::buildPyramids( const QString &path, const OrvRasterPipe *pipe )
{
  std::unique_ptr<OrvDataProvider> opened( OrvProviderRegistry::instance()->provider( mOutputProviderKey, path ) );
  auto *dest = qobject_cast<OrvRasterDataProvider *>( opened.get() );
  if ( !dest || !dest->isValid() )
    return false;
  QList<int> levels = mPyramidsList;
  if ( mBuildPyramidsFlag == OrvRaster::PyramidsCopyExisting )
  {
    // The levels the source has.
    levels.clear();
    if ( OrvRasterDataProvider *source = pipe->provider() )
    {
      for ( const OrvRasterPyramid &pyramid : source->buildPyramidList() )
      {
        if ( pyramid.exists )
          levels << pyramid.level;
      }
    }
    if ( levels.isEmpty() )
      return true;
  }
  QList<OrvRasterPyramid> pyramids = dest->buildPyramidList( levels );
  for ( OrvRasterPyramid &pyramid : pyramids )
    pyramid.build = true;
  return dest->buildPyramids( pyramids, mPyramidsResampling, mPyramidsFormat, mPyramidsConfigOptions ).isEmpty();
}
