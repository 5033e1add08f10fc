#include "runtime/orvfilewriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
  //! Symbolic links followed in a chain before it is taken for a loop (as the kernel does).
  const int MAX_LINKS = 40;

  /**
   * Whether a link at path may be followed: not when it lies in a sticky
   * folder that everyone may write to (the temporary folder) and belongs
   * neither to us nor to the folder's owner, for anyone could have put it
   * there to send the file elsewhere. The kernel's rule for such links,
   * applied here because the link is read and its target opened by name.
   */
  bool mayFollowLink( const QFileInfo &link )
  {
    struct stat linkStat;
    struct stat dirStat;
    if ( ::lstat( QFile::encodeName( link.absoluteFilePath() ).constData(), &linkStat ) != 0
         || ::stat( QFile::encodeName( link.absolutePath() ).constData(), &dirStat ) != 0 )
      return false;
    const bool shared = ( dirStat.st_mode & S_ISVTX ) && ( dirStat.st_mode & S_IWOTH );
    return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == dirStat.st_uid;
  }
}

OrvFileWriter::OrvFileWriter( const QString &path )
  : mPath( path )
  , mTarget( path )
{
}

OrvFileWriter::~OrvFileWriter()
{
  cancelWriting();
}

bool OrvFileWriter::open( QIODevice::OpenMode mode )
{
  mDevice.reset();
  mError.clear();
  if ( mPath.isEmpty() )
  {
    mError = QStringLiteral( "No file name given" );
    return false;
  }

  // Follow a chain of links to the file it ends at; a dangling link names
  // the file to create.
  mTarget = mPath;
  QFileInfo info( mTarget );
  for ( int links = 0; info.isSymLink(); ++links )
  {
    if ( links == MAX_LINKS )
    {
      mError = QStringLiteral( "Too many levels of symbolic links: %1" ).arg( mPath );
      return false;
    }
    if ( !mayFollowLink( info ) )
    {
      mError = QStringLiteral( "A symbolic link of another user in a shared folder is not followed: %1" ).arg( mTarget );
      return false;
    }
    mTarget = info.symLinkTarget();
    info = QFileInfo( mTarget );
  }

  mAside = !info.exists() || info.isFile();
  if ( mAside )
    mDevice.reset( new QSaveFile( mTarget ) );
  else
    mDevice.reset( new QFile( mTarget ) );
  if ( !mDevice->open( mode | QIODevice::WriteOnly ) )
  {
    mError = mDevice->errorString();
    // Qt tells of a file it may not replace without the reason (an
    // immutable file, a read-only file system); the system tells it.
    if ( info.exists() && ::access( QFile::encodeName( mTarget ).constData(), W_OK ) != 0 )
      mError += QStringLiteral( ": %1" ).arg( QString::fromLocal8Bit( std::strerror( errno ) ) );
    mDevice.reset();
    return false;
  }
  return true;
}

bool OrvFileWriter::write( const QByteArray &bytes )
{
  if ( !mDevice )
    return false;
  // A write the disk takes only part of fails without a reason; the next
  // one, of the rest, gives it (a full disk).
  qint64 done = 0;
  while ( done < bytes.size() )
  {
    const qint64 n = mDevice->write( bytes.constData() + done, bytes.size() - done );
    if ( n <= 0 )
    {
      mError = mDevice->error() != QFileDevice::NoError ? mDevice->errorString() : QStringLiteral( "the file could not be written whole" );
      return false;
    }
    done += n;
  }
  return true;
}

bool OrvFileWriter::setPermissions( QFileDevice::Permissions permissions )
{
  return mDevice && mDevice->setPermissions( permissions );
}

bool OrvFileWriter::commit()
{
  if ( !mDevice )
  {
    if ( mError.isEmpty() )
      mError = QStringLiteral( "The file is not open" );
    return false;
  }
  bool ok;
  if ( mAside )
  {
    // QSaveFile::commit() sees only the failures of writes made so far, not
    // one of the buffered rest it writes on closing (a full disk): the last
    // part of the file goes out first, and a failure drops the file.
    QSaveFile *file = static_cast<QSaveFile *>( mDevice.get() );
    ok = file->flush() && file->error() == QFileDevice::NoError;
    if ( !ok )
    {
      // A buffer the disk took only part of fails without a reason; writing
      // the rest of it again gives one (a full disk).
      file->flush();
      mError = file->errorString();
      file->cancelWriting();
      mDevice.reset();
      return false;
    }
    ok = file->commit();
  }
  else
  {
    ok = mDevice->flush() && mDevice->error() == QFileDevice::NoError;
    mDevice->close();
    ok = ok && mDevice->error() == QFileDevice::NoError;
  }
  if ( !ok )
    mError = mDevice->errorString();
  mDevice.reset();
  return ok;
}

void OrvFileWriter::cancelWriting()
{
  if ( !mDevice )
    return;
  if ( mAside )
    static_cast<QSaveFile *>( mDevice.get() )->cancelWriting();
  else
    mDevice->close();
  mDevice.reset();
}

QString OrvFileWriter::errorString() const
{
  if ( mDevice && mDevice->error() != QFileDevice::NoError )
    return mDevice->errorString();
  return mError;
}
