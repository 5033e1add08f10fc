#ifndef ORVFILEWRITER_H
#define ORVFILEWRITER_H

#include <QFileDevice>
#include <QString>

#include <memory>

#include "runtime/orvo_core_export.h"

/**
 * Writes a file whole or not at all where a file system allows it, and
 * never puts a plain file in the place of anything else.
 *
 * A path naming a regular file, or nothing yet, is written under a
 * temporary name beside it and renamed over it by commit(): a write that
 * fails at any point leaves the earlier file as it was. A symbolic link is
 * followed to the file it names, which is written so; the link stays.
 * A link in a sticky folder that everyone may write to (the temporary
 * folder) is followed only when it is ours or the folder owner's.
 * Anything else found at the path (a device, a FIFO, a socket) is opened
 * and written in place, as a program reading from it expects.
 *
 * open() and then write through device() (a QTextStream, an image writer,
 * a PDF writer...) or write(); commit() ends the writing and reports
 * whether all of it reached the file.
 */
class ORVO_CORE_EXPORT OrvFileWriter
{
  public:
    explicit OrvFileWriter( const QString &path );
    ~OrvFileWriter();

    OrvFileWriter( const OrvFileWriter & ) = delete;
    OrvFileWriter &operator=( const OrvFileWriter & ) = delete;

    //! Opens for writing (mode adds to QIODevice::WriteOnly, e.g. QIODevice::Text).
    bool open( QIODevice::OpenMode mode = QIODevice::WriteOnly );

    //! The device to write to; open() must have succeeded.
    QFileDevice *device() const { return mDevice.get(); }

    //! Writes all of \a bytes; false if any part was not written.
    bool write( const QByteArray &bytes );

    //! Sets the permissions the written file gets.
    bool setPermissions( QFileDevice::Permissions permissions );

    /**
     * Ends the writing: a file written aside replaces the target, one written
     * in place is flushed and closed. False if anything failed on the way,
     * in which case a file written aside is dropped.
     */
    bool commit();

    //! Gives the writing up: a file written aside is dropped, the target left as it was.
    void cancelWriting();

    //! Whether the file is written aside and renamed (false for a device, FIFO or socket).
    bool writesAside() const { return mAside; }

    //! The file actually written: the path with symbolic links followed.
    QString targetPath() const { return mTarget; }

    QString errorString() const;

  private:
    QString mPath;
    QString mTarget;
    bool mAside = true;
    QString mError;
    std::unique_ptr<QFileDevice> mDevice;
};

#endif
