#include "app/orvfilepathcontext.h"

#include <QDir>
#include <QFileInfo>

namespace
{
  thread_local QString tBaseDirectory;

  bool isRemoteOrInline( const QString &path )
  {
    return path.startsWith( QLatin1String( "http://" ) ) || path.startsWith( QLatin1String( "https://" ) )
           || path.startsWith( QLatin1String( "base64:" ) ) || path.startsWith( QLatin1String( "file://" ) );
  }
}

OrvFilePathContext::OrvFilePathContext( const QString &baseDirectory )
  : mPrevious( tBaseDirectory )
{
  tBaseDirectory = baseDirectory;
}

OrvFilePathContext::~OrvFilePathContext()
{
  tBaseDirectory = mPrevious;
}

QString OrvFilePathContext::baseDirectory()
{
  return tBaseDirectory;
}

QString OrvFilePathContext::writePath( const QString &path )
{
  if ( tBaseDirectory.isEmpty() || path.isEmpty() || isRemoteOrInline( path ) || !QFileInfo( path ).isAbsolute() )
    return path;
  QString relative = QDir( tBaseDirectory ).relativeFilePath( path );
  // Another drive (or root) cannot be reached by a relative path.
  if ( QFileInfo( relative ).isAbsolute() )
    return path;
  if ( !relative.startsWith( QLatin1String( "../" ) ) && relative != QLatin1String( ".." ) )
    relative.prepend( QStringLiteral( "./" ) );
  return relative;
}

QString OrvFilePathContext::readPath( const QString &path )
{
  if ( tBaseDirectory.isEmpty() || !( path.startsWith( QLatin1String( "./" ) ) || path.startsWith( QLatin1String( "../" ) ) ) )
    return path;
  return QDir::cleanPath( QDir( tBaseDirectory ).absoluteFilePath( path ) );
}
