/*
 * Works out the core's folders from the place the library was loaded from and answers path queries
 * from static strings that the setters can replace. These strings are filled while the library
 * loads, so the path getters need no application object. The constructor then sets the names and
 * the settings folder, and initOrvo() hands the resulting paths to PROJ, GDAL and the CRS
 * database; a prefix or data path set after that no longer reaches them. Skipped drivers, the
 * theme, the thread limit and waiting file-open requests are kept as static state too.
 */
#include "app/orvapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <exception>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <proj.h>
#include <sqlite3.h>

#include "runtime/orvcpucount.h"
#include "crs/orvcrsdatabase.h"
#include "app/orvlibraryclosers.h"
#include "app/orvmessagelog.h"

// The pointers themselves can be reassigned. The constructor reads them once, as UTF-8, so another
// name counts only if it is set before the object is built.
const char *OrvApplication::ORVO_ORGANIZATION_NAME = "Orvo";
const char *OrvApplication::ORVO_ORGANIZATION_DOMAIN = "orvo.org";
const char *OrvApplication::ORVO_APPLICATION_NAME = "Orvo";

namespace
{
  // The folder holding this library: <prefix>/lib, or <build>/lib in a build tree.
  QString libraryDir()
  {
    Dl_info info;
    // dladdr() finds the binary that contains this very function, so the result is the library's
    // folder even when the running program is a Python interpreter. Symbolic links are resolved,
    // which the comparison for sRunningFromBuildDir relies on.
    if ( dladdr( reinterpret_cast<void *>( &libraryDir ), &info ) && info.dli_fname )
      return QFileInfo( QString::fromLocal8Bit( info.dli_fname ) ).canonicalPath();
    return QString();
  }

  QString buildDir()
  {
    // cleanPath() works on the text alone: "/b/x/y/../.." becomes "/b".
    return QDir::cleanPath( QStringLiteral( ORVO_BUILD_DATA_DIR "/../.." ) );
  }

  QString sourceDir()
  {
    // This file is <source>/core/app/orvapplication.cpp.
    QDir d = QFileInfo( QStringLiteral( __FILE__ ) ).absoluteDir();
    // From <source>/core/app to <source>/core, then to <source>.
    d.cdUp();
    d.cdUp();
    return d.absolutePath();
  }

  QString withSlash( const QString &path )
  {
    // An empty path stays empty, because empty means "not set" to the callers; "/a" becomes "/a/".
    return path.isEmpty() || path.endsWith( '/' ) ? path : path + '/';
  }

  QMap<QString, QString> environmentSnapshot()
  {
    // A copy, so later changes to the environment do not show in it.
    QMap<QString, QString> vars;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for ( const QString &key : env.keys() )
      vars.insert( key, env.value( key ) );
    return vars;
  }

  QString defaultConfigPath()
  {
    // Usually ~/.local/share/orvo/. The final slash is needed, as file names are appended
    // directly.
    return QStandardPaths::writableLocation( QStandardPaths::GenericDataLocation ) + QStringLiteral( "/orvo/" );
  }
}

// Statics of one source file are initialized from top to bottom. sPrefixPath must therefore stay
// above the four paths built from it, and this whole block below the helper functions' constants
// it may use.
QString OrvApplication::sBuildOutputPath = buildDir();
QString OrvApplication::sBuildSourcePath = sourceDir();
// The test for an empty folder is needed: canonicalFilePath() is also empty when the build's lib
// folder does not exist, and two empty strings would compare as equal.
bool OrvApplication::sRunningFromBuildDir = !libraryDir().isEmpty() && libraryDir() == QFileInfo( buildDir() + QStringLiteral( "/lib" ) ).canonicalFilePath();
// The library is expected one level below the prefix: /opt/orvo/lib gives /opt/orvo.
QString OrvApplication::sPrefixPath = QDir::cleanPath( libraryDir() + QStringLiteral( "/.." ) );
QString OrvApplication::sPluginPath = sPrefixPath + QStringLiteral( "/lib/orvo/plugins" );
QString OrvApplication::sPkgDataPath = sPrefixPath + QStringLiteral( "/share/orvo" );
QString OrvApplication::sLibraryPath = sPrefixPath + QStringLiteral( "/lib/" );
QString OrvApplication::sLibexecPath = sPrefixPath + QStringLiteral( "/lib/orvo/" );
QString OrvApplication::sThemeName = QStringLiteral( "default" );
// Empty means the default folder in the user's data location; otherwise absolute and ending in a
// slash.
QString OrvApplication::sConfigPath;
// Empty means that the authentication database lies in the settings folder.
QString OrvApplication::sAuthDbDirPath;
// Holds until a constructor replaces it with its platformName argument.
QString OrvApplication::sPlatformName = QStringLiteral( "external" );
QStringList OrvApplication::sDefaultSvgPaths;
QStringList OrvApplication::sGdalSkipList;
QMap<QString, QString> OrvApplication::sSystemEnvVars = environmentSnapshot();
// -1 stands for no limit of our own; see setMaxThreads().
int OrvApplication::sMaxThreads = -1;
// Becomes null by itself when the receiver is destroyed, after which event() queues files again.
QPointer<QObject> OrvApplication::sFileOpenEventReceiver;
QStringList OrvApplication::sPendingFileOpens;

OrvApplication::OrvApplication( int &argc, char **argv, bool GUIenabled, const QString &customConfigPath, const QString &platformName )
  : QApplication( argc, argv, GUIenabled )
{
  // The organization and application names decide which file a QSettings without arguments opens,
  // as in svgPaths() and setUITheme(), so they are set before any of these should be called.
  sPlatformName = platformName;
  QCoreApplication::setOrganizationName( QString::fromUtf8( ORVO_ORGANIZATION_NAME ) );
  QCoreApplication::setOrganizationDomain( QString::fromUtf8( ORVO_ORGANIZATION_DOMAIN ) );
  QCoreApplication::setApplicationName( QString::fromUtf8( ORVO_APPLICATION_NAME ) );
  initPaths( customConfigPath );
}

OrvApplication::~OrvApplication() = default;

void OrvApplication::initPaths( const QString &customConfigPath )
{
  // Taken again here to include variables set between loading the library and building the object.
  sSystemEnvVars = environmentSnapshot();
  if ( !customConfigPath.isEmpty() )
  {
    // Made absolute so that a later change of the working directory does not move the settings.
    sConfigPath = withSlash( QDir( customConfigPath ).absolutePath() );
    // QSettings::setPath() has no effect on QSettings objects that already exist, so this has to
    // run before settings are first opened.
    QSettings::setPath( QSettings::NativeFormat, QSettings::UserScope, sConfigPath );
    QSettings::setPath( QSettings::IniFormat, QSettings::UserScope, sConfigPath );
  }
  else
    sConfigPath.clear();
  // Drops a folder given to setAuthDbDirPath() before the object was built; it has to be set again
  // afterwards.
  sAuthDbDirPath.clear();
}

bool OrvApplication::event( QEvent *event )
{
  if ( !event )
    return false;
  if ( event->type() == QEvent::FileOpen )
  {
    // The receiver's own answer is returned, so it decides whether the event counts as handled.
    if ( sFileOpenEventReceiver )
      return QCoreApplication::sendEvent( sFileOpenEventReceiver, event );
    // Kept until a receiver is set.
    sPendingFileOpens << static_cast<QFileOpenEvent *>( event )->file();
    return true;
  }
  return QApplication::event( event );
}

bool OrvApplication::notify( QObject *receiver, QEvent *event )
{
  // An exception must not unwind through Qt's event loop: report it instead.
  try
  {
    return QApplication::notify( receiver, event );
  }
  catch ( const std::exception &e )
  {
    OrvMessageLog::logMessage( tr( "Caught unhandled exception: %1" ).arg( QString::fromUtf8( e.what() ) ), QString(), OrvMessageLog::CRITICAL );
  }
  catch ( ... )
  {
    OrvMessageLog::logMessage( tr( "Caught unhandled unknown exception" ), QString(), OrvMessageLog::CRITICAL );
  }
  // Reached only after an exception; the event then counts as not handled.
  return false;
}

void OrvApplication::setFileOpenEventReceiver( QObject *receiver )
{
  // A null receiver only turns delivery off: files already waiting stay in the queue for the next
  // receiver.
  sFileOpenEventReceiver = receiver;
  if ( !receiver )
    return;
  // The queue is copied and emptied before anything is sent. A handler that sets a receiver again,
  // or causes another file-open event, then neither gets a file twice nor changes the list being
  // looped over.
  const QStringList pending = sPendingFileOpens;
  sPendingFileOpens.clear();
  for ( const QString &file : pending )
  {
    // The event can live on the stack because sendEvent() delivers it at once and does not take
    // ownership.
    QFileOpenEvent ev( file );
    QCoreApplication::sendEvent( receiver, &ev );
  }
}

void OrvApplication::initOrvo()
{
  // Has to come before PROJ_NETWORK is set below, or the snapshot would show our value instead of
  // the user's environment.
  if ( sSystemEnvVars.isEmpty() )
    sSystemEnvVars = environmentSnapshot();

  // Coordinate operations never download grids.
  qputenv( "PROJ_NETWORK", "OFF" );
  CPLSetConfigOption( "PROJ_NETWORK", "OFF" );
  // A null context means PROJ's default context. Other contexts are not touched by this call,
  // which is why the environment variable is set as well.
  proj_context_set_enable_network( nullptr, 0 );
  const QString projData = pkgDataPath() + QStringLiteral( "/proj" );
  if ( QFileInfo( projData ).isDir() )
  {
    // Our own grids and overrides first, then PROJ's installed database.
    QList<QByteArray> paths { projData.toLocal8Bit() };
    // Read before the search path is replaced, so that PROJ's existing folders can be added behind
    // ours. The folders are separated by colons; empty and repeated ones are left out.
    PJ_INFO info = proj_info();
    if ( info.searchpath )
      for ( const QByteArray &p : QByteArray( info.searchpath ).split( ':' ) )
        if ( !p.isEmpty() && !paths.contains( p ) )
          paths << p;
    // These pointers refer to the buffers of the byte arrays in paths, which must stay alive and
    // unchanged until both calls below are done.
    QVector<const char *> raw;
    for ( const QByteArray &p : paths )
      raw << p.constData();
    proj_context_set_search_paths( nullptr, raw.size(), raw.constData() );
    // PROJ takes a count, while GDAL expects a list that ends in a null pointer. The null is
    // therefore added only after the PROJ call, whose count would otherwise include it.
    raw << nullptr;
    OSRSetPROJSearchPaths( raw.constData() );
  }

  GDALAllRegister();
  applyGdalSkippedDrivers();

  // The CRS databases: the system one (built from PROJ's database on first
  // use unless installed) and the user's, in the settings folder.
  const QString installedSrsDb = pkgDataPath() + QStringLiteral( "/resources/srs.db" );
  // An empty path is passed if no database is installed. srsDbFilePath() makes the same choice and
  // must stay in step with this.
  OrvCrsDatabase::setSrsDbFilePath( QFileInfo::exists( installedSrsDb ) ? installedSrsDb : QString() );
  OrvCrsDatabase::setUserDbFilePath( orvoUserDbFilePath() );
}

void OrvApplication::exitOrvo()
{
  // Whatever Python still holds (a layer in a traceback, say) closes its
  // data sets now. GDAL's, OGR's and PROJ's process-wide state stays as it
  // is: other users in the process (a script's own GDAL data sets and
  // spatial references) still hold on to it.
  OrvLibraryClosers::closeAll();
}

void OrvApplication::registerOgrDrivers()
{
  // Does nothing once drivers are registered, so a list that initOrvo() has set up is left as it
  // is.
  if ( OGRGetDriverCount() == 0 )
    OGRRegisterAll();
}

bool OrvApplication::createDB( QString *errorMessage )
{
  // Returns true when the user's database exists at the end, whether it was there before or is
  // created now. An existing one is never overwritten, and errorMessage is written only on
  // failure.
  const QString settingsDir = orvoSettingsDirPath();
  if ( !QDir().mkpath( settingsDir ) )
  {
    if ( errorMessage )
      *errorMessage = tr( "Could not create the folder %1" ).arg( settingsDir );
    return false;
  }

  const QString userDb = orvoUserDbFilePath();
  if ( QFileInfo::exists( userDb ) )
    return true;

  const QString master = orvoMasterDbFilePath();
  if ( QFileInfo::exists( master ) )
  {
    if ( !QFile::copy( master, userDb ) )
    {
      if ( errorMessage )
        *errorMessage = tr( "Could not copy %1 to %2" ).arg( master, userDb );
      return false;
    }
    // QFile::copy() takes over the permissions of the master file, which may be read-only when
    // installed; the user's copy must be writable, and is kept to its owner.
    QFile::setPermissions( userDb, QFile::ReadOwner | QFile::WriteOwner );
    return true;
  }

  // No master database installed: start with an empty one.
  sqlite3 *db = nullptr;
  // SQLite expects the file name in UTF-8, whatever the locale.
  int rc = sqlite3_open_v2( userDb.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr );
  // Runs only if opening succeeded. Writing the two header values also gives the new file its
  // content, since SQLite does not write an empty database by merely opening it.
  if ( rc == SQLITE_OK )
    rc = sqlite3_exec( db, "PRAGMA application_id = 1869771375; PRAGMA user_version = 1;", nullptr, nullptr, nullptr );
  if ( rc != SQLITE_OK )
  {
    // The message belongs to the connection, so it is read before closing. db is null only if
    // SQLite could not allocate the connection; the text for the bare error code is used then.
    if ( errorMessage )
      *errorMessage = tr( "Could not create the database %1: %2" ).arg( userDb, QString::fromUtf8( db ? sqlite3_errmsg( db ) : sqlite3_errstr( rc ) ) );
    // SQLite usually returns a connection even when opening fails, and it must be closed too;
    // closing null does nothing.
    sqlite3_close( db );
    // A half-made file left behind would pass the exists() test at the next call and be taken for
    // a finished database.
    QFile::remove( userDb );
    return false;
  }
  sqlite3_close( db );
  QFile::setPermissions( userDb, QFile::ReadOwner | QFile::WriteOwner );
  return true;
}

bool OrvApplication::createThemeFolder()
{
  // mkpath() also creates missing parent folders and succeeds if the folder is already there.
  return QDir().mkpath( userThemesFolder() );
}

void OrvApplication::emitSettingsChanged()
{
  emit settingsChanged();
}

QString OrvApplication::prefixPath() { return sPrefixPath; }
QString OrvApplication::pluginPath() { return sPluginPath; }
QString OrvApplication::pkgDataPath() { return sPkgDataPath; }
QString OrvApplication::libraryPath() { return sLibraryPath; }
QString OrvApplication::libexecPath() { return sLibexecPath; }
QString OrvApplication::themeName() { return sThemeName; }
QString OrvApplication::platform() { return sPlatformName; }
QString OrvApplication::osName() { return QStringLiteral( "linux" ); }

QString OrvApplication::defaultThemePath() { return pkgDataPath() + QStringLiteral( "/images/themes/default/" ); }
QString OrvApplication::activeThemePath()
{
  // A theme in the user's folder wins over an installed one of the same name. Its icons lie in an
  // "icons" subfolder, while installed themes keep them directly in the theme folder.
  const QString user = userThemesFolder() + '/' + sThemeName + QStringLiteral( "/icons/" );
  if ( QFileInfo( user ).isDir() )
    return user;
  // Returned without testing that it exists; iconPath() checks each file and falls back to the
  // default theme.
  return pkgDataPath() + QStringLiteral( "/images/themes/" ) + sThemeName + '/';
}
QString OrvApplication::iconsPath() { return pkgDataPath() + QStringLiteral( "/images/icons/" ); }
QString OrvApplication::appIconPath() { return iconsPath() + QStringLiteral( "orvo-icon-60x60.png" ); }
QString OrvApplication::splashPath() { return pkgDataPath() + QStringLiteral( "/images/splash/" ); }
QString OrvApplication::i18nPath() { return pkgDataPath() + QStringLiteral( "/i18n/" ); }
QString OrvApplication::authorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/AUTHORS" ); }
QString OrvApplication::contributorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/CONTRIBUTORS" ); }
QString OrvApplication::developersMapFilePath() { return pkgDataPath() + QStringLiteral( "/doc/developersmap.html" ); }
QString OrvApplication::donorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/DONORS" ); }
QString OrvApplication::sponsorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/SPONSORS" ); }
QString OrvApplication::translatorsFilePath() { return pkgDataPath() + QStringLiteral( "/doc/TRANSLATORS" ); }
QString OrvApplication::licenceFilePath() { return pkgDataPath() + QStringLiteral( "/doc/LICENSE" ); }
QString OrvApplication::helpAppPath() { return libexecPath() + QStringLiteral( "orvo_help" ); }
QString OrvApplication::defaultThemesFolder() { return pkgDataPath() + QStringLiteral( "/resources/themes" ); }
QString OrvApplication::defaultStyleV2Path() { return pkgDataPath() + QStringLiteral( "/resources/symbology-style.db" ); }
QString OrvApplication::srsDbFilePath()
{
  // A database installed under the prefix wins over the one built from PROJ's.
  const QString installed = pkgDataPath() + QStringLiteral( "/resources/srs.db" );
  return QFileInfo::exists( installed ) ? installed : OrvCrsDatabase::srsDbFilePath();
}
QString OrvApplication::orvoMasterDbFilePath() { return pkgDataPath() + QStringLiteral( "/resources/orvo.db" ); }

QString OrvApplication::orvoSettingsDirPath()
{
  // Both choices end in a slash, and the functions below depend on it when they append file names.
  return sConfigPath.isEmpty() ? defaultConfigPath() : sConfigPath;
}
QString OrvApplication::orvoUserDbFilePath() { return orvoSettingsDirPath() + QStringLiteral( "orvo.db" ); }
QString OrvApplication::orvoAuthDbFilePath()
{
  const QString dir = sAuthDbDirPath.isEmpty() ? orvoSettingsDirPath() : sAuthDbDirPath;
  return dir + QStringLiteral( "orvo-auth.db" );
}
QString OrvApplication::userStyleV2Path() { return orvoSettingsDirPath() + QStringLiteral( "symbology-style.db" ); }
QString OrvApplication::userThemesFolder() { return orvoSettingsDirPath() + QStringLiteral( "themes" ); }

QString OrvApplication::userLoginName()
{
  // The entry belongs to the C library: it is not freed, and its text is copied at once because a
  // later lookup may overwrite it. A user id without an entry, as can happen in containers, falls
  // back to the environment.
  if ( const passwd *pw = getpwuid( getuid() ) )
    return QString::fromLocal8Bit( pw->pw_name );
  return qEnvironmentVariable( "USER" );
}

QString OrvApplication::userFullName()
{
  if ( const passwd *pw = getpwuid( getuid() ) )
  {
    // The comment field holds the full name first, then comma separated details.
    const QString gecos = QString::fromLocal8Bit( pw->pw_gecos ? pw->pw_gecos : "" ).section( ',', 0, 0 ).trimmed();
    // "Full Name,Room 5" yields "Full Name"; an empty first part falls through to the login name.
    if ( !gecos.isEmpty() )
      return gecos;
  }
  return userLoginName();
}

QString OrvApplication::reportStyleSheet()
{
  return QStringLiteral(
           "* { font-family: sans-serif; }\n"
           ".overview { font-weight: bold; }\n"
           ".rowHeader { font-weight: bold; text-align: left; }\n"
           ".glossy { color: #ffffff; background-color: #589632; font-weight: bold; }\n"
           "h1 { font-size: 1.4em; }\n"
           "h2 { font-size: 1.2em; }\n"
           "h3 { font-size: 1em; }\n"
           "table { border-collapse: collapse; }\n"
           "th, td { border: 1px solid #b0b0b0; padding: 2px 6px; }\n" );
}

QString OrvApplication::showSettings()
{
  QString out;
  // Appends one "name: value" line to out, which it captures by reference.
  auto line = [&out]( const QString &name, const QString &value ) { out += name + QStringLiteral( ": " ) + value + '\n'; };
  line( tr( "Application state" ), QString() );
  line( QStringLiteral( "Prefix" ), prefixPath() );
  line( QStringLiteral( "Plugin path" ), pluginPath() );
  line( QStringLiteral( "Package data path" ), pkgDataPath() );
  line( QStringLiteral( "Active theme name" ), themeName() );
  line( QStringLiteral( "Active theme path" ), activeThemePath() );
  line( QStringLiteral( "Default theme path" ), defaultThemePath() );
  // Each further path goes on its own line, indented by two spaces.
  line( QStringLiteral( "SVG search paths" ), svgPaths().join( QStringLiteral( "\n  " ) ) );
  line( QStringLiteral( "User database path" ), orvoUserDbFilePath() );
  line( QStringLiteral( "Auth database path" ), orvoAuthDbFilePath() );
  line( QStringLiteral( "Settings folder" ), orvoSettingsDirPath() );
  line( QStringLiteral( "SRS database path" ), srsDbFilePath() );
  line( QStringLiteral( "Maximum threads" ), QString::number( sMaxThreads ) );
  return out;
}

QStringList OrvApplication::composerTemplatePaths()
{
  QSettings settings;
  return settings.value( QStringLiteral( "Composer/searchPathsForTemplates" ) ).toStringList();
}

QStringList OrvApplication::svgPaths()
{
  QSettings settings;
  // The order is the user's configured folders, then those from setDefaultSvgPaths(), then the
  // built-in ones. Repeats are found by comparing text, so "/a" and "/a/" both stay in the list.
  QStringList paths = settings.value( QStringLiteral( "svg/searchPathsForSVG" ) ).toStringList();
  for ( const QString &p : sDefaultSvgPaths )
    if ( !paths.contains( p ) )
      paths << p;
  const QStringList builtIn { pkgDataPath() + QStringLiteral( "/svg/" ), orvoSettingsDirPath() + QStringLiteral( "svg/" ) };
  for ( const QString &p : builtIn )
    if ( !paths.contains( p ) )
      paths << p;
  return paths;
}

QHash<QString, QString> OrvApplication::uiThemes()
{
  QHash<QString, QString> themes;
  // An empty path marks the theme without a style sheet; setUITheme() relies on this entry being
  // present as its fallback.
  themes.insert( QStringLiteral( "default" ), QString() );
  // The user's folder comes second, so a theme there replaces an installed one of the same name.
  // Folders without a style.qss are not themes.
  for ( const QString &folder : { defaultThemesFolder(), userThemesFolder() } )
  {
    QDir dir( folder );
    for ( const QString &name : dir.entryList( QDir::Dirs | QDir::NoDotAndDotDot ) )
      if ( QFileInfo::exists( dir.filePath( name ) + QStringLiteral( "/style.qss" ) ) )
        themes.insert( name, dir.filePath( name ) );
  }
  return themes;
}

QString OrvApplication::absolutePathToRelativePath( const QString &aPath, const QString &targetPath )
{
  const QString clean = QDir::cleanPath( aPath );
  // A path that is already relative is returned exactly as given, not cleaned.
  if ( QFileInfo( clean ).isRelative() )
    return aPath;
  const QString rel = QDir( targetPath ).relativeFilePath( clean );
  // With the target folder /data/project, /data/maps/a.svg becomes "../maps/a.svg" and
  // /data/project/a.svg becomes "./a.svg". The leading "./" marks results below the target as
  // relative paths.
  return rel.startsWith( QStringLiteral( "../" ) ) || rel == QLatin1String( ".." ) ? rel : QStringLiteral( "./" ) + rel;
}

QString OrvApplication::relativePathToAbsolutePath( const QString &rpath, const QString &targetPath )
{
  if ( !QFileInfo( rpath ).isRelative() )
    return rpath;
  // The reverse step: "../maps/a.svg" with /data/project gives /data/maps/a.svg. targetPath is
  // taken as a folder, not as a file in it.
  return QDir::cleanPath( QDir( targetPath ).absoluteFilePath( rpath ) );
}

QString OrvApplication::iconPath( const QString &iconFile )
{
  const QString active = activeThemePath() + iconFile;
  if ( QFileInfo::exists( active ) )
    return active;
  // Not tested for existence, so callers must be ready for a missing file.
  return defaultThemePath() + iconFile;
}

QIcon OrvApplication::getThemeIcon( const QString &name )
{
  const QString path = iconPath( name );
  // A QIcon built from a missing file is not null, so the file is tested first to let callers rely
  // on isNull().
  return QFileInfo::exists( path ) ? QIcon( path ) : QIcon();
}

QPixmap OrvApplication::getThemePixmap( const QString &name )
{
  const QString path = iconPath( name );
  return QFileInfo::exists( path ) ? QPixmap( path ) : QPixmap();
}

QRegExp OrvApplication::shortNameRegExp()
{
  // There is no end anchor: searching "ab c" finds "ab". Checking a whole name takes exactMatch().
  return QRegExp( QStringLiteral( "^[A-Za-z][A-Za-z0-9\\._-]*" ) );
}

OrvApplication::endian_t OrvApplication::endian()
{
  // Fixed when the library is built; a little-endian machine gives NDR, which is 1.
  return QSysInfo::ByteOrder == QSysInfo::BigEndian ? XDR : NDR;
}

void OrvApplication::setMaxThreads( int maxThreads )
{
  // Below 1 means "as many as the machine has".
  sMaxThreads = maxThreads < 1 ? -1 : maxThreads;
  // Qt has no global pool once an application object has been destroyed
  // before the pool was first used; the value is then only recorded.
  if ( QThreadPool *pool = QThreadPool::globalInstance() )
    pool->setMaxThreadCount( maxThreads < 1 ? OrvCpuCount::available() : maxThreads );
}

void OrvApplication::setAuthDbDirPath( const QString &authDbDirPath )
{
  // An empty argument returns to the settings folder. The slash is added because
  // orvoAuthDbFilePath() appends the file name directly.
  sAuthDbDirPath = authDbDirPath.isEmpty() ? QString() : withSlash( authDbDirPath );
}

// Cleaning removes a trailing slash, which fits the getters that append parts starting with "/".
void OrvApplication::setPkgDataPath( const QString &pkgDataPath ) { sPkgDataPath = QDir::cleanPath( pkgDataPath ); }
void OrvApplication::setPluginPath( const QString &pluginPath ) { sPluginPath = QDir::cleanPath( pluginPath ); }
void OrvApplication::setThemeName( const QString &themeName ) { sThemeName = themeName.isEmpty() ? QStringLiteral( "default" ) : themeName; }
void OrvApplication::setDefaultSvgPaths( const QStringList &paths ) { sDefaultSvgPaths = paths; }

void OrvApplication::setUITheme( const QString &themeName )
{
  const QHash<QString, QString> themes = uiThemes();
  // An unknown name falls back to "default", whose empty path leaves the style sheet empty and so
  // clears that of an earlier theme.
  const QString name = themes.contains( themeName ) ? themeName : QStringLiteral( "default" );
  QString styleSheet;
  if ( !themes.value( name ).isEmpty() )
  {
    QFile file( themes.value( name ) + QStringLiteral( "/style.qss" ) );
    if ( file.open( QIODevice::ReadOnly ) )
      styleSheet = QString::fromUtf8( file.readAll() );
  }
  // Style sheets need a QApplication; with a plain QCoreApplication, or none, only the setting is
  // written.
  if ( qobject_cast<QApplication *>( QCoreApplication::instance() ) )
    qApp->setStyleSheet( styleSheet );
  // Stores the theme really chosen, not the name asked for when that was unknown.
  QSettings().setValue( QStringLiteral( "UI/UITheme" ), name );
}

void OrvApplication::setPrefixPath( const QString &prefixPath, bool useDefaultPaths )
{
  sPrefixPath = QDir::cleanPath( prefixPath );
  // Without this flag, plugin and data paths keep their values, while the library paths below
  // follow the prefix in either case. For /opt/orvo the data path becomes /opt/orvo/share/orvo.
  if ( useDefaultPaths )
  {
    sPluginPath = sPrefixPath + QStringLiteral( "/lib/orvo/plugins" );
    sPkgDataPath = sPrefixPath + QStringLiteral( "/share/orvo" );
  }
  sLibraryPath = sPrefixPath + QStringLiteral( "/lib/" );
  sLibexecPath = sPrefixPath + QStringLiteral( "/lib/orvo/" );
}

void OrvApplication::skipGdalDriver( const QString &driver )
{
  if ( !sGdalSkipList.contains( driver ) )
    sGdalSkipList << driver;
  // Applied even if the name was already listed, which takes the driver out again if something has
  // registered it since.
  applyGdalSkippedDrivers();
}

void OrvApplication::restoreGdalDriver( const QString &driver )
{
  // removeAll() returns the number removed, so a driver that was not skipped causes no new
  // registration.
  if ( sGdalSkipList.removeAll( driver ) )
    applyGdalSkippedDrivers();
}

void OrvApplication::applyGdalSkippedDrivers()
{
  // Registering again brings back drivers that are no longer skipped; the
  // skipped ones are then taken out.
  CPLSetConfigOption( "GDAL_SKIP", sGdalSkipList.isEmpty() ? nullptr : sGdalSkipList.join( ' ' ).toUtf8().constData() );
  // GDAL_SKIP has to be set before this call, which reads it; a null value unsets the option.
  GDALAllRegister();
  for ( const QString &name : sGdalSkipList )
  {
    // Null when the driver is not registered, for instance because GDAL_SKIP has already kept it
    // out or the name is unknown.
    if ( GDALDriverH driver = GDALGetDriverByName( name.toUtf8().constData() ) )
    {
      // Deregistering only takes the driver off GDAL's list and leaves the object to the caller,
      // so it is destroyed afterwards. Handles to it are invalid from then on.
      GDALDeregisterDriver( driver );
      GDALDestroyDriver( driver );
    }
  }
}
