/*
 * Sets up items that hold children and leaves that report an error, which differ in icon and
 * initial state.
 */
#include "browser/orvdatacollectionitem.h"

#include "browser/orvbrowsericons.h"

OrvDataCollectionItem::OrvDataCollectionItem( OrvDataItem *parent, const QString &name, const QString &path )
  : OrvDataItem( Collection, parent, name, path )
{
  // Makes hasChildren() true before the children are made, so that the item can be expanded.
  mCapabilities = Fertile;
  mIconName = QStringLiteral( "mIconDbSchema.svg" );
}

OrvDataCollectionItem::~OrvDataCollectionItem() = default;

const QIcon &OrvDataCollectionItem::iconDataCollection()
{
  return OrvBrowserIcons::icon( QStringLiteral( "mIconDbSchema.svg" ) );
}

const QIcon &OrvDataCollectionItem::iconDir()
{
  return OrvBrowserIcons::icon( QStringLiteral( "mIconFolder.svg" ) );
}

OrvErrorItem::OrvErrorItem( OrvDataItem *parent, const QString &error, const QString &path )
  : OrvDataItem( Error, parent, error, path )
{
  mIconName = QStringLiteral( "mIconDelete.svg" );
  mToolTip = error;
  // Nothing is left to make: populate() returns at once and hasChildren() is false.
  setState( Populated );
}

OrvErrorItem::~OrvErrorItem() = default;
