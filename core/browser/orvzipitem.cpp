/*
 * Shows an archive as a browser collection by listing its files through GDAL's virtual file
 * systems and offering each one to the named item providers. Children are made in one go by
 * createChildren(), or in two passes: childrenWork() supplies a function for the providers that
 * work on any thread, and moreChildren() asks the others. All three routes end in
 * archiveChildren(), which picks the providers, lists the archive and builds the items. The worker
 * function uses copies of the path, provider names and scan settings, so it does not touch the
 * item.
 */
#include "browser/orvzipitem.h"

#include <QCoreApplication>
#include <QSet>
#include <typeinfo>

#include <cpl_vsi.h>

#include "runtime/orvcatchall.h"
#include "providers/orvogrutils.h"
#include "browser/orvbrowserscan.h"
#include "browser/orvbrowsericons.h"
#include "browser/orvdataitemprovider.h"

// Compared with each provider's name() in archiveChildren(), so a provider is asked only when its
// exact name is here.
QStringList OrvZipItem::mProviderNames { QStringLiteral( "OGR" ), QStringLiteral( "GDAL" ) };

QString orvVsiPrefix( const QString &path )
{
  // A path that already carries a prefix keeps it, whatever its extension: "/vsizip//data/a.zip"
  // gives "/vsizip/".
  for ( const char *prefix : { "/vsizip/", "/vsitar/", "/vsigzip/" } )
  {
    if ( path.startsWith( QLatin1String( prefix ) ) )
      return QLatin1String( prefix );
  }
  const QString ext = OrvBrowserFiles::extension( path );
  if ( ext == QLatin1String( "zip" ) )
    return QStringLiteral( "/vsizip/" );
  if ( ext == QLatin1String( "tar" ) || ext == QLatin1String( "tgz" ) || ext == QLatin1String( "tar.gz" ) )
    return QStringLiteral( "/vsitar/" );
  if ( ext == QLatin1String( "gz" ) )
    return QStringLiteral( "/vsigzip/" );
  return QString();
}

OrvZipItem::OrvZipItem( OrvDataItem *parent, const QString &name, const QString &path )
  : OrvDataCollectionItem( parent, name, path )
  , mFilePath( path )
  , mVsiPrefix( orvVsiPrefix( path ) )
{
  mIconName = QStringLiteral( "mIconZip.svg" );
  mToolTip = path;
}

OrvZipItem::~OrvZipItem() = default;

const QIcon &OrvZipItem::iconZip()
{
  return OrvBrowserIcons::icon( QStringLiteral( "mIconZip.svg" ) );
}

QStringList OrvZipItem::listArchive( const QString &filePath, bool *truncated )
{
  QStringList files;
  if ( truncated )
    *truncated = false;
  const QString prefix = orvVsiPrefix( filePath );
  if ( prefix.isEmpty() )
    return files;
  // A path that has its prefix is used as it stands, so the prefix is not put on twice.
  const QString root = filePath.startsWith( prefix ) ? filePath : prefix + filePath;
  if ( prefix == QLatin1String( "/vsigzip/" ) )
  {
    // One packed file: the archive's name without ".gz".
    VSIStatBufL st;
    // VSIStatL() returns 0 on success; a file that cannot be found gives an empty list. Chopping
    // three characters turns "roads.csv.gz" into "roads.csv".
    if ( VSIStatL( root.toUtf8().constData(), &st ) == 0 )
      files << filePath.section( '/', -1 ).chopped( 3 );
    return files;
  }
  OrvOgrErrorTrap trap;
  // A depth of -1 means no limit, so files in nested folders are listed too, with their path
  // inside the archive.
  VSIDIR *dir = VSIOpenDir( root.toUtf8().constData(), -1, nullptr );
  if ( !dir )
    return files;
  while ( const VSIDIREntry *entry = VSIGetNextDirEntry( dir ) )
  {
    // Folders are left out as entries; their files still come up in the recursive walk.
    if ( VSI_ISDIR( entry->nMode ) )
      continue;
    // Tested before the append, so the list counts as truncated only when a further file exists:
    // exactly 10000 files give false, 10001 give true.
    if ( files.size() >= MAX_ARCHIVE_ENTRIES )
    {
      if ( truncated )
        *truncated = true;
      break;
    }
    files << QString::fromUtf8( entry->pszName );
  }
  VSICloseDir( dir );
  return files;
}

const QStringList &OrvZipItem::getZipFileList()
{
  if ( !mListed )
  {
    mZipFileList = listArchive( mFilePath );
    mListed = true;
  }
  return mZipFileList;
}

QVector<OrvDataItem *> OrvZipItem::archiveChildren( const QString &filePath, const QStringList &providerNames, Which which,
    OrvDataItem *parent, QStringList *files, const Cancel &cancel )
{
  // The providers are asked under the current scan settings, with the addition that the file lies
  // inside an archive.
  OrvBrowserScan scan = OrvBrowserScan::current();
  scan.inArchive = true;
  OrvBrowserScanScope scope( scan );

  QList<OrvDataItemProvider *> asked;
  for ( OrvDataItemProvider *p : OrvDataItemProviderRegistry::instance()->providers() )
  {
    // AnyThread and Others split the providers into two sets without overlap, so the two passes
    // together ask each named provider once, as All does.
    if ( !p || ( which == AnyThread && !p->worksOnAnyThread() ) || ( which == Others && p->worksOnAnyThread() ) )
      continue;
    if ( providerNames.contains( p->name() ) )
      asked << p;
  }
  QVector<OrvDataItem *> items;
  // Without a provider for this pass the archive need not be listed again.
  if ( which == Others && asked.isEmpty() )
    return items;
  bool truncated = false;
  const QStringList members = listArchive( filePath, &truncated );
  if ( files )
    *files = members;
  // The Others pass leaves the notice out, as it would otherwise appear a second time beside the
  // one from the AnyThread pass.
  if ( truncated && which != Others )
  {
    items << new OrvErrorItem( parent, QCoreApplication::translate( "OrvDataItem", "Only the first %1 files of the archive are shown" )
                               .arg( MAX_ARCHIVE_ENTRIES ), filePath );
  }
  const QString prefix = orvVsiPrefix( filePath );
  const QString root = filePath.startsWith( prefix ) ? filePath : prefix + filePath;


  // Sidecars are judged within each folder of the archive.
  QSet<QString> names;
  for ( const QString &m : members )
    names.insert( m );
  for ( const QString &member : members )
  {
    // Items made before the cancellation are still returned, so the caller has to deal with them.
    if ( cancel.isCancelled() )
      break;
    if ( OrvBrowserFiles::isArchive( member ) || OrvBrowserFiles::isSidecar( member, names ) )
      continue;
    // A gzip holds a single file, which GDAL opens by the archive's own path. In the other kinds
    // the member is appended: "/data/a.zip" and "roads/r.shp" give
    // "/vsizip//data/a.zip/roads/r.shp".
    const QString path = prefix == QLatin1String( "/vsigzip/" ) ? root : root + '/' + member;
    for ( OrvDataItemProvider *p : qAsConst( asked ) )
    {
      OrvDataItem *item = nullptr;
      QString error;
      // An exception from one provider becomes an error item for that member, and the loop goes on
      // with the next provider. Each provider may add an item, so one member can appear more than
      // once.
      if ( !orvCatchAll( [&] { item = p->createDataItem( path, parent ); }, &error ) )
        item = new OrvErrorItem( parent, QStringLiteral( "%1: %2" ).arg( member, error ), path );
      if ( item )
        items << item;
    }
  }
  return items;
}

QVector<OrvDataItem *> OrvZipItem::createChildren()
{
  const QVector<OrvDataItem *> children = archiveChildren( mFilePath, mProviderNames, All, this, &mZipFileList, Cancel() );
  mListed = true;
  return parented( children );
}

OrvDataItem::ChildrenWork OrvZipItem::childrenWork()
{
  // The work below calls archiveChildren() directly and would bypass a createChildren() overridden
  // in a subclass, so only an exact OrvZipItem offers it.
  if ( typeid( *this ) != typeid( OrvZipItem ) )
    return ChildrenWork();
  const QString filePath = mFilePath;
  const QStringList names = mProviderNames;
  // Settings are read here, when the work is requested, and put in force inside the function when
  // it runs.
  const OrvBrowserScan scan = OrvBrowserScan::fromSettings();
  return [filePath, names, scan]( const Cancel &cancel )
  {
    OrvBrowserScanScope scope( scan );
    // The items are made without a parent, and no file list is handed back, because this item must
    // not be touched from the worker.
    return archiveChildren( filePath, names, AnyThread, nullptr, nullptr, cancel );
  };
}

QVector<OrvDataItem *> OrvZipItem::moreChildren( const QVector<OrvDataItem *> & )
{
  // Providers that are not fit for any thread are asked here, with this item as the parent
  // directly.
  QVector<OrvDataItem *> more = archiveChildren( mFilePath, mProviderNames, Others, this, &mZipFileList, Cancel() );
  mListed = true;
  return more;
}

OrvDataItem *OrvZipItem::itemFromPath( OrvDataItem *parent, QString path, QString name )
{
  return itemFromPath( parent, path, name, path );
}

OrvDataItem *OrvZipItem::itemFromPath( OrvDataItem *parent, const QString &filePath, const QString &name, const QString &path )
{
  // Only paths with a virtual file system prefix qualify, and none do when the scan setting for
  // archives is None.
  if ( orvVsiPrefix( filePath ).isEmpty() || OrvBrowserScan::current().archives == OrvBrowserScan::None )
    return nullptr;
  OrvZipItem *item = new OrvZipItem( parent, name, path );
  // The constructor took the item path for the file path; the two can differ, so the real file is
  // set afterwards.
  item->mFilePath = filePath;
  item->mToolTip = filePath;
  return item;
}
