#include "auth/orvauthtempfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTemporaryFile>

#include <unistd.h>

namespace
{
  //! The files not removed yet, with the process that made each.
  struct LiveFiles
  {
    QMutex mutex;
    QHash<QString, pid_t> owners;
  };

  // Never deleted: holders kept in other static objects may go after the
  // clean-up below has run.
  LiveFiles &liveFiles()
  {
    static LiveFiles *files = new LiveFiles;
    return *files;
  }

  //! At exit, removes the files this process made whose holders were never deleted.
  struct ExitCleanup
  {
    ~ExitCleanup()
    {
      // Without waiting: in a forked child the lock may be held by a
      // thread of the parent that the child does not have.
      LiveFiles &files = liveFiles();
      if ( !files.mutex.tryLock() )
        return;
      for ( auto it = files.owners.constBegin(); it != files.owners.constEnd(); ++it )
      {
        if ( it.value() == getpid() )
          QFile::remove( it.key() );
      }
      files.owners.clear();
      files.mutex.unlock();
    }
  } sExitCleanup;
}

std::unique_ptr<OrvAuthTempFile> OrvAuthTempFile::create( const QString &name, const QByteArray &contents )
{
  // QTemporaryFile makes the file exclusively (never through a link found
  // there) with mode 0600; its removal is ours, so that a forked child's
  // exit does not take it away.
  const QFileInfo info( QFileInfo( name ).fileName() );
  QString pattern = info.completeBaseName().isEmpty() ? QStringLiteral( "orvo" ) : info.completeBaseName();
  pattern += QStringLiteral( "-XXXXXX" );
  if ( !info.suffix().isEmpty() )
    pattern += QLatin1Char( '.' ) + info.suffix();
  QTemporaryFile file( QDir::temp().filePath( pattern ) );
  if ( !file.open() )
    return nullptr;
  std::unique_ptr<OrvAuthTempFile> made( new OrvAuthTempFile( file.fileName() ) );
  file.setAutoRemove( false );
  if ( file.write( contents ) != contents.size() || !file.flush() )
    return nullptr;
  return made;
}

OrvAuthTempFile::OrvAuthTempFile( const QString &path )
  : mPath( path )
  , mOwner( getpid() )
{
  LiveFiles &files = liveFiles();
  const QMutexLocker locker( &files.mutex );
  files.owners.insert( mPath, mOwner );
}

OrvAuthTempFile::~OrvAuthTempFile()
{
  // Another process (a forked child) leaves the file, and the list, alone.
  if ( getpid() != mOwner )
    return;
  {
    LiveFiles &files = liveFiles();
    const QMutexLocker locker( &files.mutex );
    files.owners.remove( mPath );
  }
  QFile::remove( mPath );
}
