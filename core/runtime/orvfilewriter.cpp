#include "runtime/orvfilewriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{
  //! Symbolic links followed in a chain before it is taken for a loop (as the kernel does).
  const int MAX_LINKS = 40;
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
    mDevice.reset();
    return false;
  }
  return true;
}

bool OrvFileWriter::write( const QByteArray &bytes )
{
  if ( !mDevice )
    return false;
  return mDevice->write( bytes ) == bytes.size();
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
