/*
 * Lists a directory and turns its entries into browser items. listDirectory() reads the names
 * first, then sorts out sub-directories, projects, archives and sidecar files, and asks the
 * providers about directories and the remaining files. createChildren() runs it once for all
 * providers; childrenWork() runs it for those that may work on any thread, and moreChildren() adds
 * what the others make. Reaching the Populated state starts a folder watcher, whose signals lead
 * back to refresh().
 */
#include "browser/orvdirectoryitem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <typeinfo>

#include <dirent.h>
#include <sys/stat.h>

#include "runtime/orvcatchall.h"
#include "browser/orvbrowsericons.h"
#include "browser/orvdataitemprovider.h"
#include "browser/orvdirectoryparamwidget.h"
#include "browser/orvprojectitem.h"
#include "browser/orvzipitem.h"

namespace
{
  struct Entry
  {
    QString name;
    bool isDir = false;
  };

  QString joined( const QString &dir, const QString &name )
  {
    // The root already ends in a slash: "/" and "home" give "/home". With a doubled slash the path
    // would miss its entry in hiddenPaths.
    return dir.endsWith( '/' ) ? dir + name : dir + '/' + name;
  }

  /**
   * The entries of \a dirPath (hidden ones left out), in no particular
   * order; an error message instead when it cannot be listed, and error
   * items for names that are no valid text.
   */
  bool listEntries( const QString &dirPath, QVector<Entry> &entries, QVector<OrvDataItem *> &errors, QString &error,
                    const OrvDataItem::Cancel &cancel )
  {
    const QByteArray dir = QFile::encodeName( dirPath );
    DIR *d = opendir( dir.constData() );
    if ( !d )
    {
      error = QString::fromLocal8Bit( strerror( errno ) );
      return false;
    }
    int count = 0;
    while ( dirent *e = readdir( d ) )
    {
      // A cancelled listing still returns true with the entries read so far; listDirectory() looks
      // at cancel again before it makes items of them.
      if ( cancel.isCancelled() )
        break;
      const char *raw = e->d_name;
      if ( raw[0] == '.' )
        continue;  // ".", ".." and hidden files
      // Names are counted before they are checked, so those skipped further down use up the limit
      // as well.
      if ( ++count > OrvBrowserScan::MAX_ENTRIES )
      {
        errors << new OrvErrorItem( nullptr, QCoreApplication::translate( "OrvDataItem", "Only the first %1 entries are shown" )
                                    .arg( OrvBrowserScan::MAX_ENTRIES ), dirPath );
        break;
      }
      const QString name = QFile::decodeName( raw );
      // Decoding and encoding again must give the same bytes; otherwise a path built from the text
      // would name another file or none.
      if ( QFile::encodeName( name ) != QByteArray( raw ) )
      {
        // The name cannot be given to anything that takes text: shown, not opened.
        errors << new OrvErrorItem( nullptr, QCoreApplication::translate( "OrvDataItem", "%1: the name is not valid text" ).arg( name ), dirPath );
        continue;
      }
      Entry entry;
      entry.name = name;
      bool known = false;
#ifdef _DIRENT_HAVE_D_TYPE
      // A type reported with the name saves a stat() call. Links and unknown types go on to
      // stat(), which follows a link, so a link to a directory counts as a directory.
      if ( e->d_type == DT_DIR || e->d_type == DT_REG )
      {
        entry.isDir = e->d_type == DT_DIR;
        known = true;
      }
#endif
      if ( !known )
      {
        struct stat st;
        const QByteArray full = dir + '/' + QByteArray( raw );
        if ( stat( full.constData(), &st ) != 0 )
          continue;  // a link to nothing
        entry.isDir = S_ISDIR( st.st_mode );
        if ( !entry.isDir && !S_ISREG( st.st_mode ) )
          continue;  // devices, pipes and sockets hold no data to browse
      }
      entries << entry;
    }
    closedir( d );
    return true;
  }

  bool wanted( OrvDataItemProvider *provider, OrvDirectoryItem::Providers which )
  {
    if ( !provider )
      return false;
    switch ( which )
    {
      case OrvDirectoryItem::AnyThreadProviders:
        return provider->worksOnAnyThread();
      case OrvDirectoryItem::OtherProviders:
        return !provider->worksOnAnyThread();
      case OrvDirectoryItem::AllProviders:
        break;
    }
    return true;
  }

  //! Asks a provider for an item, turning a native failure into an error item.
  void ask( OrvDataItemProvider *provider, const QString &path, OrvDataItem *parent, QVector<OrvDataItem *> &out )
  {
    OrvDataItem *item = nullptr;
    QString error;
    // A failure for one path becomes one error item, and the listing goes on with the other
    // entries. A null item without a failure means that the provider does not take the path, so
    // nothing is added.
    if ( !orvCatchAll( [&] { item = provider->createDataItem( path, parent ); }, &error ) )
      item = new OrvErrorItem( parent, QStringLiteral( "%1: %2" ).arg( path.section( '/', -1 ), error ), path );
    if ( item )
      out << item;
  }
}

OrvDirectoryItem::OrvDirectoryItem( OrvDataItem *parent, const QString &name, const QString &path )
  : OrvDirectoryItem( parent, name, path, path )
{
}

OrvDirectoryItem::OrvDirectoryItem( OrvDataItem *parent, const QString &name, const QString &dirPath, const QString &path )
  : OrvDataCollectionItem( parent, name, path )
  , mDirPath( dirPath )
{
  mType = Directory;
  mIconName = QStringLiteral( "mIconFolder.svg" );
  mToolTip = dirPath;
}

OrvDirectoryItem::~OrvDirectoryItem() = default;

void OrvDirectoryItem::init()
{
  watch( state() == Populated );
}

void OrvDirectoryItem::watch( bool on )
{
  // Watchers need the event loop of the application's thread.
  const bool possible = QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread()
                        && QThread::currentThread() == thread();
  if ( on && possible && !mWatcher )
  {
    mWatcher = new QFileSystemWatcher( this );
    mRefreshTimer = new QTimer( this );
    mRefreshTimer->setSingleShot( true );
    mRefreshTimer->setInterval( 100 );
    // Each change starts the timer again, so a burst leads to one refresh: changes at 0, 40 and 80
    // ms give a single call at about 180 ms.
    connect( mWatcher, &QFileSystemWatcher::directoryChanged, mRefreshTimer, static_cast<void ( QTimer::* )()>( &QTimer::start ) );
    connect( mRefreshTimer, &QTimer::timeout, this, &OrvDirectoryItem::directoryChanged );
    mWatcher->addPath( mDirPath );
  }
  else if ( !on && mWatcher && QThread::currentThread() == thread() )
  {
    delete mWatcher;
    delete mRefreshTimer;
    // Null pointers let the next watch( true ) build both objects again, since it tests mWatcher.
    mWatcher = nullptr;
    mRefreshTimer = nullptr;
  }
}

void OrvDirectoryItem::setState( State state )
{
  // The base class takes the new state first. Any state other than Populated then drops the
  // watcher, so a directory whose children are not shown causes no refreshes.
  OrvDataCollectionItem::setState( state );
  watch( state == Populated );
}

void OrvDirectoryItem::directoryChanged()
{
  if ( state() == Populated )
    refresh();
}

void OrvDirectoryItem::childrenCreated()
{
  OrvDataCollectionItem::childrenCreated();
}

bool OrvDirectoryItem::equal( const OrvDataItem *other )
{
  // Both paths must agree. The favourite for /data has the item path "favourites:/data", so it
  // does not equal the plain item for /data, although both list the same folder.
  const OrvDirectoryItem *o = qobject_cast<const OrvDirectoryItem *>( other );
  return o && o->mDirPath == mDirPath && o->mPath == mPath;
}

QIcon OrvDirectoryItem::icon()
{
  if ( state() == Populating )
    return OrvDataCollectionItem::icon();
  return OrvBrowserIcons::icon( mIconName );
}

QWidget *OrvDirectoryItem::paramWidget()
{
  // Widgets need a QApplication; a program that runs with a plain QCoreApplication gets null.
  if ( !qobject_cast<QApplication *>( QCoreApplication::instance() ) )
    return nullptr;
  return new OrvDirectoryParamWidget( mDirPath );
}

bool OrvDirectoryItem::hiddenPath( QString path )
{
  QSettings settings;
  return settings.value( QStringLiteral( "browser/hiddenPaths" ) ).toStringList().contains( path );
}

QVector<OrvDataItem *> OrvDirectoryItem::listDirectory( const QString &dirPath, const OrvBrowserScan &scan, Providers providers,
    OrvDataItem *parent, const Cancel &cancel )
{
  // The file providers read the scan through OrvBrowserScan::current(), not from an argument, so
  // the scope has to be in place before the first of them is asked.
  OrvBrowserScanScope scope( scan );
  QVector<Entry> entries;
  QVector<OrvDataItem *> items;
  QString error;
  if ( !listEntries( dirPath, entries, items, error, cancel ) )
  {
    return { new OrvErrorItem( parent, QCoreApplication::translate( "OrvDataItem", "%1: cannot be listed (%2)" )
                               .arg( dirPath.section( '/', -1 ), error ), dirPath ) };
  }
  for ( OrvDataItem *e : qAsConst( items ) )
    e->setParent( parent );
  if ( providers == OtherProviders )
  {
    qDeleteAll( items );  // the worker showed them already
    items.clear();
  }

  // The names are gathered before the first file is judged, because isSidecar() is given those of
  // the whole directory and the entries come in no set order.
  QSet<QString> names;
  names.reserve( entries.size() );
  for ( const Entry &e : qAsConst( entries ) )
    names.insert( e.name );
  const QList<OrvDataItemProvider *> all = OrvDataItemProviderRegistry::instance()->providers();
  QList<OrvDataItemProvider *> asked;
  for ( OrvDataItemProvider *p : all )
    if ( wanted( p, providers ) )
      asked << p;
  // Plain directories, projects and archives belong to the passes for AnyThreadProviders and
  // AllProviders. The pass for OtherProviders leaves them out, or they would appear a second time.
  const bool own = providers != OtherProviders;

  for ( const Entry &entry : qAsConst( entries ) )
  {
    if ( cancel.isCancelled() )
      break;
    const QString path = joined( dirPath, entry.name );
    if ( scan.hiddenPaths.contains( path ) )
      continue;
    if ( entry.isDir )
    {
      // A directory that a provider reads as data (a file geodatabase) is that data.
      QVector<OrvDataItem *> data;
      for ( OrvDataItemProvider *p : qAsConst( asked ) )
      {
        if ( p->capabilities() & 2 )
          ask( p, path, parent, data );
      }
      if ( !data.isEmpty() )
        items << data;
      else if ( own )
        items << new OrvDirectoryItem( parent, entry.name, path );
      continue;
    }
    if ( OrvBrowserFiles::isProject( entry.name ) )
    {
      if ( own )
        items << new OrvProjectItem( parent, entry.name, path );
      continue;
    }
    if ( OrvBrowserFiles::isArchive( entry.name ) )
    {
      if ( own )
      {
        if ( OrvDataItem *zip = OrvZipItem::itemFromPath( parent, path, entry.name ) )
          items << zip;
      }
      continue;
    }
    if ( OrvBrowserFiles::isSidecar( entry.name, names ) )
      continue;
    for ( OrvDataItemProvider *p : qAsConst( asked ) )
    {
      if ( p->capabilities() & 1 )
        ask( p, path, parent, items );
    }
  }
  return items;
}

QVector<OrvDataItem *> OrvDirectoryItem::createChildren()
{
  return parented( listDirectory( mDirPath, OrvBrowserScan::fromSettings(), AllProviders, this ) );
}

OrvDataItem::ChildrenWork OrvDirectoryItem::childrenWork()
{
  // A subclass may make its children in another way, so only an exact OrvDirectoryItem hands out
  // work; the others return an empty function.
  if ( typeid( *this ) != typeid( OrvDirectoryItem ) )
    return ChildrenWork();
  // The work captures copies of the path and the scan and passes a null parent, so it does not
  // touch this item while it runs.
  const QString dirPath = mDirPath;
  const OrvBrowserScan scan = OrvBrowserScan::fromSettings();
  return [dirPath, scan]( const Cancel &cancel ) { return listDirectory( dirPath, scan, AnyThreadProviders, nullptr, cancel ); };
}

QVector<OrvDataItem *> OrvDirectoryItem::moreChildren( const QVector<OrvDataItem *> & )
{
  // The first such provider is reason enough to list the directory, since that one pass asks all
  // of them. Without one, a second reading of the folder is saved.
  for ( OrvDataItemProvider *p : OrvDataItemProviderRegistry::instance()->providers() )
  {
    if ( p && !p->worksOnAnyThread() )
      return listDirectory( mDirPath, OrvBrowserScan::fromSettings(), OtherProviders, this );
  }
  return QVector<OrvDataItem *>();
}
