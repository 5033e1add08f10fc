#ifndef ORVOGRCHECKEDWRITES_H
#define ORVOGRCHECKEDWRITES_H

#include <QString>
#include <QStringList>

#include "runtime/orvo_core_export.h"

/**
 * Files written by GDAL's drivers with every write looked at. Many drivers
 * write through buffers and never look at what writing them out, or
 * closing the file, answered: on a full disk they end "successfully" with
 * a file cut short. A driver given path() writes the same file through a
 * file system of ours that hands each call on to the real one and
 * remembers the first write, flush or close that failed in a file whose
 * path begins with the watched start (a folder and its slash, or a file
 * name, which covers its companions); failure() tells it once the data
 * set is closed. While the object lives, the start is watched.
 */
class ORVO_CORE_EXPORT OrvOgrCheckedWrites
{
  public:
    explicit OrvOgrCheckedWrites( const QString &start );
    ~OrvOgrCheckedWrites();
    OrvOgrCheckedWrites( const OrvOgrCheckedWrites & ) = delete;
    OrvOgrCheckedWrites &operator=( const OrvOgrCheckedWrites & ) = delete;

    //! The name under which a driver writes the file at \a path checked.
    static QString path( const QString &path );
    //! Whether a driver can be given such a name (it reads and writes through GDAL's file calls).
    static bool suitsDriver( const char *driverName );

    //! The first failed write watched ("file: what: cause"); empty when none failed.
    QString failure() const;

  private:
    QString mStart;
};

//! Writes the files at \a paths out to the disk (and their folder); false with \a error when that fails.
ORVO_CORE_EXPORT bool orvSyncFiles( const QStringList &paths, const QString &folder, QString *error );

#endif
