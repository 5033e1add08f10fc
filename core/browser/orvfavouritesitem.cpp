/*
 * Shows the directories named in one settings entry as items. Adding and removing change the
 * settings first and then bring the shown children into line. The items come from itemFor(), which
 * puts a prefix before the item path so that it differs from the directory's own path.
 */
#include "browser/orvfavouritesitem.h"

#include <QSettings>

#include "browser/orvbrowsericons.h"
#include "browser/orvdirectoryitem.h"

namespace
{
  const QString KEY = QStringLiteral( "browser/favourites" );
}

OrvFavouritesItem::OrvFavouritesItem( OrvDataItem *parent, const QString &name, const QString &path )
  : OrvDataCollectionItem( parent, name, path )
{
  mType = Favourites;
  mIconName = QStringLiteral( "mIconFavourites.svg" );
}

OrvFavouritesItem::~OrvFavouritesItem() = default;

OrvDirectoryItem *OrvFavouritesItem::itemFor( const QString &directory )
{
  return new OrvDirectoryItem( this, directory, directory, QStringLiteral( "favourites:" ) + directory );
}

QVector<OrvDataItem *> OrvFavouritesItem::createChildren()
{
  QVector<OrvDataItem *> children;
  for ( const QString &directory : QSettings().value( KEY ).toStringList() )
    children << itemFor( directory );
  return children;
}

void OrvFavouritesItem::addDirectory( const QString &directory )
{
  QSettings settings;
  QStringList favourites = settings.value( KEY ).toStringList();
  if ( directory.isEmpty() || favourites.contains( directory ) )
    return;
  favourites << directory;
  settings.setValue( KEY, favourites );
  // Before the item is populated no child is needed here: createChildren() reads the new entry
  // from the settings.
  if ( state() == Populated )
    addChildItem( itemFor( directory ), true );
}

void OrvFavouritesItem::removeDirectory( OrvDirectoryItem *item )
{
  if ( !item )
    return;
  QSettings settings;
  QStringList favourites = settings.value( KEY ).toStringList();
  // The settings hold plain directories, so dirPath() is compared and not the prefixed item path.
  // It is read before the item is deleted.
  favourites.removeAll( item->dirPath() );
  settings.setValue( KEY, favourites );
  if ( mChildren.contains( item ) )
    deleteChildItem( item );
}

const QIcon &OrvFavouritesItem::iconFavourites()
{
  return OrvBrowserIcons::icon( QStringLiteral( "mIconFavourites.svg" ) );
}
