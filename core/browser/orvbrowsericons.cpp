#include "browser/orvbrowsericons.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include "app/orvapplication.h"

const QIcon &OrvBrowserIcons::icon( const QString &name )
{
  static QMutex lock;
  // A map's entries stay where they are when others are added, and none is
  // ever removed: the references handed out stay valid.
  static QMap<QString, QIcon> icons;
  QMutexLocker locker( &lock );
  auto it = icons.find( name );
  if ( it == icons.end() )
    it = icons.insert( name, OrvApplication::getThemeIcon( name ) );
  return *it;
}
