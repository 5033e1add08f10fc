/*
 * Backs the browser items that stand for one loadable layer. The constructor stores the provider
 * key, URI and layer kind and derives the icon name from the kind. That stored kind later decides
 * which map layer class mapLayerType() reports. The static icon getters go through the same
 * kind-to-file mapping, so an item and its getter agree on the picture.
 */
#include "browser/orvlayeritem.h"

#include "browser/orvbrowsericons.h"

namespace
{
  // Vector, Database, Plugin and NoType share the generic layer icon through the default branch.
  QString iconNameFor( OrvLayerItem::LayerType type )
  {
    switch ( type )
    {
      case OrvLayerItem::Point:
        return QStringLiteral( "mIconPointLayer.svg" );
      case OrvLayerItem::Line:
        return QStringLiteral( "mIconLineLayer.svg" );
      case OrvLayerItem::Polygon:
        return QStringLiteral( "mIconPolygonLayer.svg" );
      case OrvLayerItem::TableLayer:
      case OrvLayerItem::Table:
        return QStringLiteral( "mIconTableLayer.svg" );
      case OrvLayerItem::Raster:
        return QStringLiteral( "mIconRaster.svg" );
      default:
        return QStringLiteral( "mIconLayer.svg" );
    }
  }
}

OrvLayerItem::OrvLayerItem( OrvDataItem *parent, const QString &name, const QString &path, const QString &uri,
                            LayerType layerType, const QString &providerKey )
  : OrvDataItem( Layer, parent, name, path )
  , mProviderKey( providerKey )
  , mUri( uri )
  , mLayerType( layerType )
{
  mIconName = iconNameFor( layerType );
  // A layer has no children to read, so it starts out populated.
  setState( Populated );
}

OrvLayerItem::~OrvLayerItem() = default;

bool OrvLayerItem::equal( const OrvDataItem *other )
{
  if ( !other || other->type() != type() )
    return false;
  // The cast can still give null for an item that reports the Layer type but is of another class;
  // such an item is unequal. Name and layer kind are not compared.
  const OrvLayerItem *o = qobject_cast<const OrvLayerItem *>( other );
  return o && o->mPath == mPath && o->mUri == mUri && o->mProviderKey == mProviderKey;
}

OrvMapLayer::LayerType OrvLayerItem::mapLayerType()
{
  if ( mLayerType == Raster )
    return OrvMapLayer::RasterLayer;
  if ( mLayerType == Plugin )
    return OrvMapLayer::PluginLayer;
  // Every kind other than Raster and Plugin counts as vector, including tables, Database and
  // NoType.
  return OrvMapLayer::VectorLayer;
}

const QIcon &OrvLayerItem::iconDefault() { return OrvBrowserIcons::icon( iconNameFor( NoType ) ); }
const QIcon &OrvLayerItem::iconPoint() { return OrvBrowserIcons::icon( iconNameFor( Point ) ); }
const QIcon &OrvLayerItem::iconLine() { return OrvBrowserIcons::icon( iconNameFor( Line ) ); }
const QIcon &OrvLayerItem::iconPolygon() { return OrvBrowserIcons::icon( iconNameFor( Polygon ) ); }
const QIcon &OrvLayerItem::iconTable() { return OrvBrowserIcons::icon( iconNameFor( Table ) ); }
const QIcon &OrvLayerItem::iconRaster() { return OrvBrowserIcons::icon( iconNameFor( Raster ) ); }
