/*
 * Resolves a requested project name in two stages: the text is checked first, then the file system
 * gives the real path of each candidate, which is compared with the real path of the folder. The
 * first folder that yields a match ends the search, so the order of the folders decides between
 * projects of the same name.
 */
#include "server/orvprojectlocator.h"

#include <QDir>
#include <QFileInfo>

namespace
{
  //! The real path of \a path when it is a project file inside the real folder \a folder.
  QString inside( const QString &path, const QString &folder )
  {
    const QFileInfo info( path );
    const QString real = info.canonicalFilePath();
    if ( real.isEmpty() || !QFileInfo( real ).isFile() || !real.endsWith( QLatin1String( ".orvp" ) ) )
      return QString();
    // The added slash keeps /data/maps2/a.orvp from matching the folder /data/maps.
    return real.startsWith( folder + QLatin1Char( '/' ) ) ? real : QString();
  }
}

QString OrvProjectLocator::locate( const QString &map, const QStringList &folders )
{
  if ( map.isEmpty() || map.contains( QChar( 0 ) ) )
    return QString();
  const QStringList parts = QString( map ).replace( QLatin1Char( '\\' ), QLatin1Char( '/' ) ).split( QLatin1Char( '/' ) );
  if ( parts.contains( QStringLiteral( ".." ) ) )
    return QString();
  const bool absolute = QFileInfo( map ).isAbsolute();
  for ( const QString &f : folders )
  {
    if ( f.isEmpty() )
      continue;
    const QString folder = QFileInfo( f ).canonicalFilePath();
    if ( folder.isEmpty() || !QFileInfo( folder ).isDir() )
      continue;
    // The root folder is passed as an empty string, since "/" plus the slash inside() adds would
    // ask for paths starting with "//".
    const QString real = inside( absolute ? map : QDir( folder ).filePath( map ), folder == QLatin1String( "/" ) ? QString() : folder );
    if ( !real.isEmpty() )
      return real;
  }
  return QString();
}
