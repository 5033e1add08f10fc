/*
 * Turns data files into layer items, with one provider for vector and one for raster data.
 * createDataItem() first goes by the file extension; a full scan then opens the file through
 * openedItem(), while other scans make an item from the name alone. A collection made from the
 * name reads its layers later, through createChildren() or the function that childrenWork()
 * returns. Items keep only values copied from the dataset, so it is open just while its layers are
 * read.
 */
#include "browser/orvfiledataitemproviders.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <typeinfo>

#include <gdal.h>
#include <ogr_api.h>
#include <cpl_vsi.h>

#include "providers/orvdataprovider.h"
#include "crs/orvcoordinatereferencesystem.h"
#include "providers/orvogrutils.h"
#include "browser/orvbrowserscan.h"

namespace
{
  QString fileNameOf( const QString &path )
  {
    return path.section( '/', -1 );
  }

  OrvLayerItem::LayerType layerTypeOf( OGRwkbGeometryType type )
  {
    // Flattening drops the Z and M variants, so a point with Z counts as Point. Types without a
    // case here, such as unknown or a geometry collection, become Vector.
    switch ( wkbFlatten( type ) )
    {
      case wkbNone:
        return OrvLayerItem::TableLayer;
      case wkbPoint:
      case wkbMultiPoint:
        return OrvLayerItem::Point;
      case wkbLineString:
      case wkbMultiLineString:
      case wkbCircularString:
      case wkbCompoundCurve:
      case wkbMultiCurve:
        return OrvLayerItem::Line;
      case wkbPolygon:
      case wkbMultiPolygon:
      case wkbCurvePolygon:
      case wkbMultiSurface:
        return OrvLayerItem::Polygon;
      default:
        return OrvLayerItem::Vector;
    }
  }

  //! Whether \a path can be read at all (a plain file that is not readable, or a member of an archive that is too large, cannot).
  bool readable( const QString &path, QString &why )
  {
    const QByteArray p = path.toUtf8();
    VSIStatBufL st;
    if ( VSIStatExL( p.constData(), &st, VSI_STAT_EXISTS_FLAG | VSI_STAT_SIZE_FLAG ) != 0 )
    {
      why = QCoreApplication::translate( "OrvDataItem", "cannot be found" );
      return false;
    }
    // Such paths exist only in GDAL's virtual file systems, where QFileInfo cannot test them, so
    // the size from the stat call decides. A member of exactly the maximum size still passes.
    if ( p.startsWith( "/vsi" ) )
    {
      if ( st.st_size > OrvBrowserScan::MAX_ARCHIVE_MEMBER_SIZE )
      {
        why = QCoreApplication::translate( "OrvDataItem", "too large to open inside an archive" );
        return false;
      }
      return true;
    }
    if ( !QFileInfo( path ).isReadable() )
    {
      why = QCoreApplication::translate( "OrvDataItem", "cannot be read" );
      return false;
    }
    return true;
  }

  OrvDataItem *unreadableItem( OrvDataItem *parent, const QString &path, const QString &why )
  {
    return new OrvErrorItem( parent, QStringLiteral( "%1: %2" ).arg( fileNameOf( path ), why ), path );
  }

  //! The authority id of a layer's reference system, as the one entry of a list; none when it has none.
  QStringList crsOf( OGRSpatialReferenceH srs )
  {
    // A layer may have no reference system, or one without an authority id; both give an empty
    // list.
    const QString authid = srs ? OrvOgrUtils::readCrs( srs ).authid() : QString();
    return authid.isEmpty() ? QStringList() : QStringList( authid );
  }

  //! A layer item of a file opened as \a ds.
  OrvFileLayerItem *layerItem( GDALDatasetH ds, const QString &name, const QString &uri, OrvLayerItem::LayerType type,
                               const QString &providerKey, OGRSpatialReferenceH srs )
  {
    GDALDriverH driver = GDALGetDatasetDriver( ds );
    // The item has no parent yet; the callers see to that. The uri serves as the item path too,
    // which keeps the layers of one file apart: "/data/a.gpkg|layername=roads" and
    // "/data/a.gpkg|layername=rivers".
    return new OrvFileLayerItem( nullptr, name, uri, uri, type, providerKey, crsOf( srs ),
                                 driver ? QString::fromUtf8( GDALGetDriverShortName( driver ) ) : QString(),
                                 driver ? QString::fromUtf8( GDALGetDriverLongName( driver ) ) : QString() );
  }

  QVector<OrvDataItem *> vectorLayers( GDALDatasetH ds, const QString &path )
  {
    QVector<OrvDataItem *> items;
    const int count = GDALDatasetGetLayerCount( ds );
    for ( int i = 0; i < count; ++i )
    {
      OGRLayerH layer = GDALDatasetGetLayer( ds, i );
      if ( !layer )
        continue;
      const QString name = QString::fromUtf8( OGR_L_GetName( layer ) );
      const QString uri = QStringLiteral( "%1|layername=%2" ).arg( path, name );
      items << layerItem( ds, name, uri, layerTypeOf( OGR_L_GetGeomType( layer ) ), QStringLiteral( "ogr" ), OGR_L_GetSpatialRef( layer ) );
    }
    return items;
  }

  QVector<OrvDataItem *> rasterLayers( GDALDatasetH ds, const QString &path )
  {
    QVector<OrvDataItem *> items;
    // The list belongs to the dataset and must not be freed here. It is null for a file without
    // sub-datasets; CSLFetchNameValue() then finds nothing and the loop ends at its first step.
    char **subs = GDALGetMetadata( ds, "SUBDATASETS" );
    for ( int i = 1;; ++i )
    {
      const char *name = CSLFetchNameValue( subs, QStringLiteral( "SUBDATASET_%1_NAME" ).arg( i ).toLatin1().constData() );
      if ( !name )
        break;
      const char *desc = CSLFetchNameValue( subs, QStringLiteral( "SUBDATASET_%1_DESC" ).arg( i ).toLatin1().constData() );
      const QString uri = QString::fromUtf8( name );
      // A sub-dataset's reference system is known once it is opened.
      items << layerItem( ds, desc ? QString::fromUtf8( desc ) : uri, uri, OrvLayerItem::Raster, QStringLiteral( "gdal" ), nullptr );
    }
    // The file's own bands become a layer only when it has no sub-datasets. With no bands either,
    // the result is empty.
    if ( items.isEmpty() && GDALGetRasterCount( ds ) > 0 )
      items << layerItem( ds, fileNameOf( path ), path, OrvLayerItem::Raster, QStringLiteral( "gdal" ), GDALGetSpatialRef( ds ) );
    return items;
  }

  //! The file opened as vector or raster data; a null handle when GDAL cannot read it.
  OrvOgrDatasetH open( const QString &path, bool raster )
  {
    OrvOgrUtils::registerDrivers();
    // The trap has to exist before the open call: GDAL_OF_VERBOSE_ERROR makes a failed open report
    // an error, and failing is an ordinary answer here.
    OrvOgrErrorTrap trap;
    const unsigned flags = GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR | ( raster ? GDAL_OF_RASTER : GDAL_OF_VECTOR );
    return OrvOgrDatasetH( GDALOpenEx( path.toUtf8().constData(), flags, nullptr, nullptr, nullptr ) );
  }

  /**
   * The item of one file read now: its only layer, a collection of its
   * layers, an error item, or null when GDAL does not read it as that kind
   * of data.
   */
  OrvDataItem *openedItem( OrvDataItem *parent, const QString &path, bool raster )
  {
    QString why;
    // A file that cannot be reached gives an error item. One that GDAL does not open as this kind
    // of data gives null further down, and the listing then adds nothing for it.
    if ( !readable( path, why ) )
      return unreadableItem( parent, path, why );
    OrvOgrDatasetH ds = open( path, raster );
    if ( !ds )
      return nullptr;
    QVector<OrvDataItem *> layers = raster ? rasterLayers( ds.get(), path ) : vectorLayers( ds.get(), path );
    ds.reset();
    if ( layers.isEmpty() )
      return nullptr;
    if ( layers.size() == 1 && !raster )
    {
      // One layer: the file itself, opened without naming the layer.
      OrvFileLayerItem *only = static_cast<OrvFileLayerItem *>( layers.at( 0 ) );
      // For towns.shp with the layer "towns", the item for "towns.shp|layername=towns" is replaced
      // by one whose path and uri are the file's. The cast holds because vectorLayers() adds
      // nothing but results of layerItem().
      OrvLayerItem *item = new OrvFileLayerItem( parent, fileNameOf( path ), path, path, *only );
      delete only;
      return item;
    }
    // A single raster keeps the item it has, because its uri may name a sub-dataset and not the
    // file.
    if ( layers.size() == 1 )
    {
      layers.at( 0 )->setParent( parent );
      return layers.at( 0 );
    }
    OrvLayerCollectionItem *collection = new OrvLayerCollectionItem( parent, fileNameOf( path ), path, raster );
    collection->takeLayers( layers );
    return collection;
  }
}

OrvFileLayerItem::OrvFileLayerItem( OrvDataItem *parent, const QString &name, const QString &path, const QString &uri,
                                    LayerType layerType, const QString &providerKey,
                                    const QStringList &crs, const QString &format, const QString &description )
  : OrvLayerItem( parent, name, path, uri, layerType, providerKey )
  , mDescription( description )
{
  mSupportedCRS = crs;
  if ( !format.isEmpty() )
    mSupportedFormats << format;
}

OrvFileLayerItem::OrvFileLayerItem( OrvDataItem *parent, const QString &name, const QString &path, const QString &uri,
                                    const OrvFileLayerItem &other )
  : OrvLayerItem( parent, name, path, uri, other.layerType(), other.providerKey() )
  , mDescription( other.mDescription )
{
  // What was read from the opened file is taken over; only parent, name, path and uri are the new
  // item's own.
  mSupportedCRS = other.mSupportedCRS;
  mSupportedFormats = other.mSupportedFormats;
}

OrvLayerCollectionItem::OrvLayerCollectionItem( OrvDataItem *parent, const QString &name, const QString &path, bool raster )
  : OrvDataCollectionItem( parent, name, path )
  , mRaster( raster )
{
  mToolTip = path;
}

QVector<OrvDataItem *> OrvLayerCollectionItem::readLayers( const QString &path, bool raster )
{
  // No member is used and the items get no parent, so this can run apart from the collection item.
  // Unlike openedItem(), it answers a file that does not open with an error item, so an expanded
  // collection shows why it has no layers.
  QString why;
  if ( !readable( path, why ) )
    return { unreadableItem( nullptr, path, why ) };
  OrvOgrDatasetH ds = open( path, raster );
  if ( !ds )
  {
    OrvOgrErrorTrap trap;
    return { new OrvErrorItem( nullptr, QCoreApplication::translate( "OrvDataItem", "%1: not readable as %2 data" )
                               .arg( fileNameOf( path ), raster ? QStringLiteral( "raster" ) : QStringLiteral( "vector" ) ), path ) };
  }
  return raster ? rasterLayers( ds.get(), path ) : vectorLayers( ds.get(), path );
}

void OrvLayerCollectionItem::takeLayers( const QVector<OrvDataItem *> &layers )
{
  populate( layers );
}

QVector<OrvDataItem *> OrvLayerCollectionItem::createChildren()
{
  return parented( readLayers( mPath, mRaster ) );
}

OrvDataItem::ChildrenWork OrvLayerCollectionItem::childrenWork()
{
  // A subclass may read its children in another way and gets no work from here. The function below
  // captures copies of path and kind, not the item.
  if ( typeid( *this ) != typeid( OrvLayerCollectionItem ) )
    return ChildrenWork();
  const QString path = mPath;
  const bool raster = mRaster;
  return [path, raster]( const Cancel & ) { return readLayers( path, raster ); };
}

int OrvOgrDataItemProvider::capabilities()
{
  // With Dir, a directory that holds a data set, such as a file geodatabase, can become a data
  // item; for other directories createDataItem() returns null by their extension.
  return OrvDataProvider::File | OrvDataProvider::Dir;
}

OrvDataItem *OrvOgrDataItemProvider::createDataItem( const QString &path, OrvDataItem *parentItem )
{
  const QString ext = OrvBrowserFiles::extension( path );
  if ( !OrvBrowserFiles::isVectorExtension( ext ) )
    return nullptr;
  const OrvBrowserScan scan = OrvBrowserScan::current();
  // Archives have a setting of their own: inside one, archives set to Full opens the file even
  // when items is set to something else.
  if ( scan.items == OrvBrowserScan::Full || ( scan.inArchive && scan.archives == OrvBrowserScan::Full ) )
    return openedItem( parentItem, path, false );
  // The file is not opened for this, so its layers, or an error, appear only when the children of
  // the collection are made.
  if ( OrvBrowserFiles::isMultiLayerExtension( ext ) )
    return new OrvLayerCollectionItem( parentItem, fileNameOf( path ), path, false );
  const OrvLayerItem::LayerType type = ext == QLatin1String( "dbf" ) ? OrvLayerItem::TableLayer : OrvLayerItem::Vector;
  return new OrvLayerItem( parentItem, fileNameOf( path ), path, path, type, QStringLiteral( "ogr" ) );
}

int OrvGdalDataItemProvider::capabilities()
{
  return OrvDataProvider::File;
}

OrvDataItem *OrvGdalDataItemProvider::createDataItem( const QString &path, OrvDataItem *parentItem )
{
  const QString ext = OrvBrowserFiles::extension( path );
  if ( !OrvBrowserFiles::isRasterExtension( ext ) )
    return nullptr;
  const OrvBrowserScan scan = OrvBrowserScan::current();
  // The vector provider uses the same rule. In a full scan a GeoPackage can thus give two items,
  // one from each provider, as each opens it for its own kind of data.
  const bool full = scan.items == OrvBrowserScan::Full || ( scan.inArchive && scan.archives == OrvBrowserScan::Full );
  if ( full )
    return openedItem( parentItem, path, true );
  // A name that vector formats use too (a GeoPackage) shows its rasters only once it is opened.
  if ( OrvBrowserFiles::isVectorExtension( ext ) )
    return nullptr;
  return new OrvLayerItem( parentItem, fileNameOf( path ), path, path, OrvLayerItem::Raster, QStringLiteral( "gdal" ) );
}
