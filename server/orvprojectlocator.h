#ifndef ORVPROJECTLOCATOR_H
#define ORVPROJECTLOCATOR_H

#include <QString>
#include <QStringList>

/**
 * Finds the project file a request names (MAP=), confined to the project
 * folders: a relative name is looked up in each folder in turn, an absolute
 * name must lie inside one; names holding ".." are refused, and the file's
 * real path (symbolic links followed) must lie inside the folder's real
 * path. Only project files (".orvp") are found.
 */
namespace OrvProjectLocator
{
  //! The real path of the project \a map names; empty when it names none inside \a folders.
  QString locate( const QString &map, const QStringList &folders );
}

#endif
