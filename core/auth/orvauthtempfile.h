#ifndef ORVAUTHTEMPFILE_H
#define ORVAUTHTEMPFILE_H

#include <memory>

#include <QByteArray>
#include <QString>

#include <sys/types.h>

/**
 * A file in the temporary folder holding secret contents (a certificate, an
 * encrypted key), created exclusively under a random name and readable by
 * the user only. It is removed when the object goes, by the process that
 * made it only: a child forked meanwhile that ends normally leaves it to
 * the parent, which may still be handing its path out. Files whose holder
 * is never deleted (a holder of the process's lifetime) are removed when
 * the process that made them exits.
 */
class OrvAuthTempFile
{
  public:
    /**
     * Writes contents to a new file named from name (its base name and
     * suffix around a random part). Null when it cannot be written.
     */
    static std::unique_ptr<OrvAuthTempFile> create( const QString &name, const QByteArray &contents );

    ~OrvAuthTempFile();

    OrvAuthTempFile( const OrvAuthTempFile & ) = delete;
    OrvAuthTempFile &operator=( const OrvAuthTempFile & ) = delete;

    QString path() const { return mPath; }

  private:
    OrvAuthTempFile( const QString &path );

    QString mPath;
    pid_t mOwner;
};

#endif
