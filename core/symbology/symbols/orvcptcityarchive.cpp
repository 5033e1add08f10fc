/*
 * Finds cpt-city archives on disk, builds their items and keeps a process-wide registry of them by
 * name. Constructing an archive scans its folder for root and selection items, which it owns.
 * initArchive() enters archives in the registry, which holds them until they are replaced or
 * clearArchives() is called. One mutex guards the registry, the default name and the set of live
 * archives; it is not recursive, so archives are built and deleted outside it. Static helpers read
 * the XML notes stored beside the schemes.
 */
#include "symbology/symbols/orvcptcityarchive.h"

#include "app/orvapplication.h"
#include "symbology/symbols/orvcptcitydataitem.h"
#include "runtime/orvxmlutils.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

namespace
{
  QMutex sRegistryMutex;
  QMap<QString, OrvCptCityArchive *> sArchives;
  QString sDefaultArchiveName;
  // Holds each archive from construction to destruction, registered or not, so exists() can judge
  // a pointer without following it.
  QSet<const OrvCptCityArchive *> sLiveArchives;

  QDomElement readRoot( const QString &fileName, const QString &rootName )
  {
    QFile f( fileName );
    // The size is checked before anything is read: 4 << 20 is 4194304 bytes. A missing file has
    // size 0 and fails at open(). Each failure, a wrong root tag included, gives a null element,
    // which callers turn into an empty map.
    if ( fileName.isEmpty() || f.size() > ( 4 << 20 ) || !f.open( QIODevice::ReadOnly ) )
      return QDomElement();
    QDomDocument doc;
    if ( !OrvXmlUtils::setContent( doc, f.readAll(), false ) )
      return QDomElement();
    const QDomElement root = doc.documentElement();
    return root.tagName() == rootName ? root : QDomElement();
  }

  // Folder holding the shipped archives.
  QString archivesDir()
  {
    QSettings settings;
    const QString dir = settings.value( QStringLiteral( "CptCity/baseDir" ) ).toString();
    if ( !dir.isEmpty() )
      return dir;
    const QString installed = OrvApplication::pkgDataPath() + QStringLiteral( "/resources" );
    // The installed folder counts only if it holds the default archive; otherwise the build folder
    // is used. DEFAULT_CPTCITY_ARCHIVE must be a string literal, as it is joined to "/" at compile
    // time.
    if ( QFileInfo::exists( installed + QStringLiteral( "/" DEFAULT_CPTCITY_ARCHIVE ) ) )
      return installed;
    return OrvApplication::buildOutputPath() + QStringLiteral( "/share/orvo/resources" );
  }

  QString defaultArchiveName()
  {
    QSettings settings;
    return settings.value( QStringLiteral( "CptCity/archiveName" ), QStringLiteral( DEFAULT_CPTCITY_ARCHIVE ) ).toString();
  }
}

OrvCptCityArchive::OrvCptCityArchive( const QString &archiveName, const QString &baseDir )
  : mArchiveName( archiveName )
  , mBaseDir( baseDir )
{
  buildItems();
  QMutexLocker locker( &sRegistryMutex );
  sLiveArchives.insert( this );
}

OrvCptCityArchive::~OrvCptCityArchive()
{
  {
    // The archive leaves the live set first, so exists() is already false while its items are
    // being deleted. The block releases the mutex before their destructors run.
    QMutexLocker locker( &sRegistryMutex );
    sLiveArchives.remove( this );
  }
  qDeleteAll( mRootItems );
  qDeleteAll( mSelectionItems );
}

void OrvCptCityArchive::buildItems()
{
  const QString base = baseDir();
  if ( base.isEmpty() || !QFileInfo( base ).isDir() )
    return;
  // This base is process-wide and is cleared at the end of the method, so a return added in
  // between would have to clear it too.
  OrvCptCityDataItem::setParentlessBaseDir( base );
  const QDir dir( base );
  for ( const QString &sub : dir.entryList( QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name ) )
  {
    // Selections are gathered separately below, and a folder without a DESC.xml is not taken as a
    // root item.
    if ( sub == QLatin1String( "selections" ) || !QFileInfo::exists( dir.filePath( sub ) + QStringLiteral( "/DESC.xml" ) ) )
      continue;
    if ( OrvCptCityDataItem *item = OrvCptCityDirectoryItem::dataItem( nullptr, sub, sub ) )
      mRootItems << item;
  }
  const QDir selections( dir.filePath( QStringLiteral( "selections" ) ) );
  for ( const QString &file : selections.entryList( { QStringLiteral( "*.xml" ) }, QDir::Files, QDir::Name ) )
  {
    // chopped( 4 ) drops ".xml": "a.xml" gives the name "a" and the path "selections/a".
    OrvCptCityCollectionItem *item = new OrvCptCitySelectionItem( nullptr, file.chopped( 4 ), QStringLiteral( "selections/" ) + file.chopped( 4 ) );
    if ( item->isValid() )
      mSelectionItems << item;
    else
      delete item;
  }
  OrvCptCityDataItem::setParentlessBaseDir( QString() );
}

QString OrvCptCityArchive::baseDir() const
{
  return mBaseDir.isEmpty() ? baseDir( mArchiveName ) : mBaseDir;
}

QString OrvCptCityArchive::baseDir( QString archiveName )
{
  // The name becomes part of a path, so an empty name or one such as "a/b" falls back to the
  // default archive.
  if ( archiveName.isEmpty() || archiveName.contains( '/' ) || archiveName.contains( QLatin1String( ".." ) ) )
    archiveName = QStringLiteral( DEFAULT_CPTCITY_ARCHIVE );
  return archivesDir() + '/' + archiveName;
}

QString OrvCptCityArchive::defaultBaseDir()
{
  {
    QMutexLocker locker( &sRegistryMutex );
    // Runs with the mutex held, so baseDir() must go on taking no lock of its own.
    if ( OrvCptCityArchive *a = sArchives.value( sDefaultArchiveName ) )
      return a->baseDir();
  }
  return baseDir( defaultArchiveName() );
}

// Walks up from startDir and returns the first match, so the nearest file wins. With base /c and
// start /c/a/b it tries /c/a/b, /c/a and then /c, because the test for the base follows the
// look-up. The result is empty when no folder on the way has the target.
QString OrvCptCityArchive::findFileName( const QString &target, const QString &startDir, const QString &baseDir )
{
  if ( startDir.isEmpty() || target.isEmpty() )
    return QString();
  const QString base = QDir::cleanPath( QFileInfo( baseDir ).absoluteFilePath() );
  QDir dir( QFileInfo( startDir ).absoluteFilePath() );
  // Up from startDir, never above the archive's folder.
  for ( int depth = 0; depth < 100; ++depth )
  {
    const QString path = QDir::cleanPath( dir.absolutePath() );
    if ( !path.startsWith( base ) )
      break;
    if ( QFileInfo::exists( dir.filePath( target ) ) )
      return dir.filePath( target );
    if ( path == base || !dir.cdUp() )
      break;
  }
  return QString();
}

QString OrvCptCityArchive::copyingFileName( const QString &path ) const
{
  // dir() is the folder that contains path, so for "a/b" the search starts in "a".
  return findFileName( QStringLiteral( "COPYING.xml" ), QFileInfo( baseDir() + '/' + path ).dir().path(), baseDir() );
}

QString OrvCptCityArchive::descFileName( const QString &path ) const
{
  return findFileName( QStringLiteral( "DESC.xml" ), QFileInfo( baseDir() + '/' + path ).dir().path(), baseDir() );
}

// A key is present only when its value is not empty. Null elements answer with further null
// elements and empty text, so a missing branch needs no test of its own.
OrvStringMap OrvCptCityArchive::copyingInfo( const QString &fileName )
{
  OrvStringMap info;
  const QDomElement root = readRoot( fileName, QStringLiteral( "copying" ) );
  if ( root.isNull() )
    return info;
  QStringList authors;
  const QDomElement authorsElem = root.firstChildElement( QStringLiteral( "authors" ) );
  for ( QDomElement a = authorsElem.firstChildElement( QStringLiteral( "author" ) ); !a.isNull(); a = a.nextSiblingElement( QStringLiteral( "author" ) ) )
  {
    const QString name = a.firstChildElement( QStringLiteral( "name" ) ).text().simplified();
    if ( !name.isEmpty() )
      authors << name;
  }
  // Authors A and B give the single value "A, B"; unnamed ones were skipped above.
  if ( !authors.isEmpty() )
    info.insert( QStringLiteral( "authors" ), authors.join( QLatin1String( ", " ) ) );
  const QDomElement license = root.firstChildElement( QStringLiteral( "license" ) );
  for ( const char *key : { "informal", "year", "text" } )
  {
    const QString value = license.firstChildElement( QLatin1String( key ) ).text().simplified();
    if ( !value.isEmpty() )
      info.insert( QStringLiteral( "license/" ) + QLatin1String( key ), value );
  }
  const QString licenseUrl = license.firstChildElement( QStringLiteral( "text" ) ).attribute( QStringLiteral( "href" ) );
  if ( !licenseUrl.isEmpty() )
    info.insert( QStringLiteral( "license/url" ), licenseUrl );
  const QString src = root.firstChildElement( QStringLiteral( "src" ) ).firstChildElement( QStringLiteral( "link" ) ).attribute( QStringLiteral( "href" ) );
  if ( !src.isEmpty() )
    info.insert( QStringLiteral( "src/link" ), src );
  return info;
}

OrvStringMap OrvCptCityArchive::description( const QString &fileName )
{
  OrvStringMap desc;
  const QDomElement root = readRoot( fileName, QStringLiteral( "description" ) );
  if ( root.isNull() )
    return desc;
  for ( const char *key : { "name", "full", "description" } )
  {
    const QString value = root.firstChildElement( QLatin1String( key ) ).text().simplified();
    if ( !value.isEmpty() )
      desc.insert( QLatin1String( key ), value );
  }
  return desc;
}

bool OrvCptCityArchive::isEmpty()
{
  // Selections do not count: an archive holding nothing else is still empty.
  return mRootItems.isEmpty();
}

void OrvCptCityArchive::initArchive( const QString &archiveName, const QString &archiveBaseDir )
{
  OrvCptCityArchive *archive = new OrvCptCityArchive( archiveName, archiveBaseDir );
  OrvCptCityArchive *old = nullptr;
  {
    QMutexLocker locker( &sRegistryMutex );
    old = sArchives.value( archiveName );
    sArchives.insert( archiveName, archive );
  }
  // Deleted after the block, since the destructor takes the same mutex and would wait for itself.
  // Pointers to the replaced archive are dead from here on.
  delete old;
}

void OrvCptCityArchive::initDefaultArchive()
{
  const QString name = defaultArchiveName();
  initArchive( name, baseDir( name ) );
  QMutexLocker locker( &sRegistryMutex );
  // Set only once the archive is registered, so defaultArchive() does not look up the new name too
  // early.
  sDefaultArchiveName = name;
}

void OrvCptCityArchive::initArchives( bool loadAll )
{
  initDefaultArchive();
  if ( !loadAll )
    return;
  const QDir dir( archivesDir() );
  for ( const QString &sub : dir.entryList( QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name ) )
  {
    if ( !sub.startsWith( QLatin1String( "cpt-city" ) ) )
      continue;
    bool known;
    {
      QMutexLocker locker( &sRegistryMutex );
      // An archive already registered, such as the default one, is skipped, because initArchive()
      // would delete and rebuild it. The lock ends with the block, as initArchive() takes it
      // again.
      known = sArchives.contains( sub );
    }
    if ( !known )
      initArchive( sub, dir.filePath( sub ) );
  }
}

void OrvCptCityArchive::clearArchives()
{
  QMap<QString, OrvCptCityArchive *> archives;
  {
    QMutexLocker locker( &sRegistryMutex );
    // The swap empties the registry under the lock; the archives are deleted after it, since each
    // destructor locks the mutex itself.
    archives.swap( sArchives );
    sDefaultArchiveName.clear();
  }
  qDeleteAll( archives );
}

OrvCptCityArchive *OrvCptCityArchive::defaultArchive()
{
  QMutexLocker locker( &sRegistryMutex );
  return sArchives.value( sDefaultArchiveName );
}

QMap<QString, OrvCptCityArchive *> OrvCptCityArchive::archiveRegistry()
{
  QMutexLocker locker( &sRegistryMutex );
  // The map is a snapshot, but the archives in it still belong to the registry and may be deleted
  // later; exists() tells whether one is still there.
  return sArchives;
}

bool OrvCptCityArchive::exists( const OrvCptCityArchive *archive )
{
  QMutexLocker locker( &sRegistryMutex );
  return archive && sLiveArchives.contains( archive );
}
