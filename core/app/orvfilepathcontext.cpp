/*
 * Converts file paths between absolute form and a form relative to a document's folder. The
 * constructor puts a folder in a thread-local variable and the destructor restores the one before,
 * so contexts nest and must end in reverse order. The one-argument path methods use that folder;
 * the two-argument ones take it from the caller and hold the rules.
 */
#include "app/orvfilepathcontext.h"

#include "app/orvapplication.h"

#include <QDir>
#include <QFileInfo>

namespace
{
  // One per thread, so a context made on one thread has no effect on paths handled by another.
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
  return writePath( path, tBaseDirectory );
}

QString OrvFilePathContext::readPath( const QString &path )
{
  return readPath( path, tBaseDirectory );
}

QString OrvFilePathContext::writeSymbolPath( const QString &path )
{
  const QString clean = QDir::cleanPath( path );
  for ( const QString &dir : OrvApplication::svgPaths() )
  {
    // The closing slash keeps "/svg" from matching "/svg2/a.svg". Subfolders stay in the result:
    // "/svg/arrows/n.svg" becomes "arrows/n.svg".
    const QString base = QDir::cleanPath( dir ) + '/';
    if ( clean.startsWith( base ) )
      return clean.mid( base.length() );
  }
  // Other files go relative to the document being written, where there is one.
  return writePath( path );
}

QString OrvFilePathContext::writePath( const QString &path, const QString &baseDirectory )
{
  if ( baseDirectory.isEmpty() || path.isEmpty() || isRemoteOrInline( path ) || !QFileInfo( path ).isAbsolute()
       || path.startsWith( QLatin1String( "/vsi" ) ) )
    return path;
  QString relative = QDir( baseDirectory ).relativeFilePath( path );
  // Another drive (or root) cannot be reached by a relative path.
  if ( QFileInfo( relative ).isAbsolute() )
    return path;
  // The prefix marks the path as relative to the document, which readPath() looks for. With the
  // folder "/data/p", "/data/p/a.svg" becomes "./a.svg", while "/data/a.svg" is already
  // "../a.svg".
  if ( !relative.startsWith( QLatin1String( "../" ) ) && relative != QLatin1String( ".." ) )
    relative.prepend( QStringLiteral( "./" ) );
  return relative;
}

QString OrvFilePathContext::readPath( const QString &path, const QString &baseDirectory )
{
  // A bare name such as "a.svg" is returned unchanged, since writeSymbolPath() writes files of the
  // SVG search paths that way.
  if ( baseDirectory.isEmpty() || !( path.startsWith( QLatin1String( "./" ) ) || path.startsWith( QLatin1String( "../" ) ) ) )
    return path;
  return QDir::cleanPath( QDir( baseDirectory ).absoluteFilePath( path ) );
}
